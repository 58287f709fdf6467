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
  // Set when no page of the site could be fetched (every node failed at the
  // transport level): the error of the first of them. Such a site is not
  // graded.
  std::optional<std::string> unreachable;
};

// Quick wins listed at most.
inline constexpr size_t kCIReportQuickWins = 8;

// The report. An unreachable site gets a note at the top and "not graded"
// instead of a score, and no scorecard or quick wins. A crawl that stopped
// at a budget says so under its first line; the summary's figures count the
// site's own URLs, and the external link checks get a line of their own.
std::string FormatCIReport(const CIReportInput& in);

}  // namespace vantrel::exports
