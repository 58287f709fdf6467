// The executive Markdown report of one crawl for managers: crawl telemetry
// and link-graph health, the impact-ranked blockers and quick wins, the
// multi-bot parity check and the site's /llms.txt status.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analysis/pagerank.h"
#include "analysis/triage.h"
#include "audit/llms_txt.h"
#include "core/time.h"
#include "db/records.h"

namespace vantrel::exports {

// What the report shows of a bot parity check: the crawler profiles in
// their fixed order, and what each profile received, by profile name.
struct ExecutiveBotProfile {
  std::string Name;
  std::string UserAgent;
};
struct ExecutiveBotResponse {
  std::string BotName;
  int64_t StatusCode = 0;
  int64_t ContentLength = 0;
  std::string XRobotsTag;
};
struct ExecutiveBotParity {
  std::string TargetURL;
  std::vector<ExecutiveBotProfile> Profiles;
  std::map<std::string, ExecutiveBotResponse> Responses;
  std::vector<std::string> Discrepancies;
};

// Every input may be absent (null): its lines are left out or replaced by a
// fixed note. The pointed-to records are only read during the call.
struct ExecutiveReportInput {
  core::Time GeneratedAt;  // the audit date printed, UTC
  const db::CrawlSummary* Summary = nullptr;
  const db::IssueStats* Stats = nullptr;  // accepted, not printed
  const analysis::PrioritizedTriage* Triage = nullptr;
  const analysis::GraphSummary* Graph = nullptr;
  const ExecutiveBotParity* BotParity = nullptr;
  const audit::LLMsTxtReport* LLMsTxt = nullptr;
};

// The Markdown text; never fails. Outside texts are escaped so that no
// title, URL or message can break a line, a table row or a code span.
std::string GenerateExecutiveMarkdownReport(const ExecutiveReportInput& in);

}  // namespace vantrel::exports
