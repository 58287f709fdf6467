// The Markdown audit the ci command prints: crawl and status figures, the
// six-dimension scorecard table and the quickest wins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/crawl_budget.h"
#include "analysis/scorecard.h"
#include "audit/geo.h"
#include "db/records.h"

namespace vantrel::exports {

// What the report says of the site's /llms.txt (absent when the audit gave
// no report, for example when the site did not answer in time).
struct LLMsTxtPresence {
  bool found = false;
  int64_t total_links = 0;
};

struct CIReportInput {
  std::string url;
  std::string crawl_id;
  db::CrawlSummary summary;
  analysis::SiteScorecard scorecard;
  audit::SiteGEOScore geo;
  analysis::CrawlBudgetReport budget;
  std::optional<LLMsTxtPresence> llms_txt;
  db::IssueStats issue_stats;
};

// Quick wins listed at most.
inline constexpr size_t kCIReportQuickWins = 8;

std::string FormatCIReport(const CIReportInput& in);

}  // namespace vantrel::exports
