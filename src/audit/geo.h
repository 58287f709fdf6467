// GEO content scoring: how much of each indexable page an answer engine's
// crawler sees when it does not run scripts. Every page gets a 0..100 grade
// from its server-rendered word count, text share of the HTML, headings,
// title and description; the site score is their mean.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "db/records.h"

namespace vantrel::audit {

struct PageGEOScore {
  std::string URL;
  double Score = 0;
  std::string SSRStatus;  // "empty_shell", "thin" or "healthy"
  int64_t VisibleWordCount = 0;
  int64_t SizeBytes = 0;
  double TextToHTMLRatio = 0;
  bool HasH1 = false;
  std::vector<std::string> Issues;  // serialised as null when empty
};

struct SiteGEOScore {
  double OverallScore = 0;
  int64_t EvaluatedPages = 0;
  int64_t HealthyPages = 0;
  int64_t EmptyShellPages = 0;
  int64_t ThinSSRPages = 0;
  int64_t LowRatioPages = 0;
  std::vector<PageGEOScore> PageScores;  // node order
};

// Grades the indexable 200 pages; the findings carry their own impact score.
std::pair<SiteGEOScore, std::vector<db::AuditIssue>> ScoreSiteGEO(const std::string& crawl_id,
                                                                  const std::vector<db::CrawlNode>& nodes);

core::Json ToJson(const PageGEOScore& p);
core::Json ToJson(const SiteGEOScore& s);

}  // namespace vantrel::audit
