// Issue triage: an impact score from 1 to 100 per finding, weighing its
// severity by the link score and click depth of the page it is on, and three
// action buckets over the findings ordered by impact.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "analysis/pagerank.h"
#include "core/json.h"
#include "db/records.h"

namespace vantrel::analysis {

// One finding shared by the triage lists that hold it.
using IssueRef = std::shared_ptr<const db::AuditIssue>;

struct PrioritizedTriage {
  int64_t TotalIssues = 0;
  std::vector<IssueRef> CriticalBlockers;   // impact 70 or more
  std::vector<IssueRef> QuickWins;          // warnings with impact 30 or more
  std::vector<IssueRef> ArchitectureRisks;  // the rest in indexability or canonicals
  std::vector<IssueRef> AllPrioritized;     // every finding, highest impact first
};

struct TriageResult {
  std::map<int64_t, double> impacts;  // issue ID -> impact
  PrioritizedTriage triage;
};

// Impact of one finding on a page with the given link score and depth.
double IssueImpact(const std::string& severity, double link_score, int64_t depth);

// Scores every issue (also setting its ImpactScore in place) and sorts them
// into the buckets. A URL that is no crawled node counts as a middling page
// (link score 50, depth 1).
TriageResult TriageIssues(std::vector<db::AuditIssue>& issues, const NodeResultMap& graph);

// Empty buckets serialise as null.
core::Json ToJson(const PrioritizedTriage& t);

}  // namespace vantrel::analysis
