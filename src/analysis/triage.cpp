/*
 * Scores each audit issue from its severity and from the link score and depth of its page, writes
 * the score back into the issue, and files shared copies into action buckets. TriageIssues calls
 * IssueImpact for every issue, stable-sorts the copies by impact so that equal scores keep their
 * input order, then puts each issue into the first bucket whose test it passes. ToJson writes
 * empty buckets as null, except the full list.
 */
#include "analysis/triage.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/strings.h"

namespace vantrel::analysis {

namespace {

// These two values stand in for any issue URL that is missing from the graph.
constexpr double kUnknownPageLinkScore = 50;
constexpr int64_t kUnknownPageDepth = 1;
constexpr double kBlockerImpact = 70;
constexpr double kQuickWinImpact = 30;

// Any other severity, including an empty one, gets the lowest base.
double severityBase(const std::string& severity) {
  if (severity == db::IssueSeverity::kCritical) return 100;
  if (severity == db::IssueSeverity::kWarning) return 40;
  return 10;
}

core::Json issueList(const std::vector<IssueRef>& issues, bool null_when_empty) {
  if (issues.empty() && null_when_empty) return nullptr;
  core::Json list = core::Json::array();
  for (const IssueRef& issue : issues) list.push_back(db::ToJson(*issue));
  return list;
}

}  // namespace

double IssueImpact(const std::string& severity, double link_score, int64_t depth) {
  // Example: a critical issue with link score 50 at depth 2 gives 100 × 0.675 × (1 / 1.3), about
  // 51.9. A warning with link score 100 at depth 0 gives exactly 40.
  double link_factor = 0.35 + 0.65 * link_score / 100;
  double depth_factor = 1 / (1 + 0.15 * static_cast<double>(depth));
  double raw = severityBase(severity) * link_factor * depth_factor;
  return core::RoundTo(std::clamp(raw, 1.0, 100.0), 1);
}

TriageResult TriageIssues(std::vector<db::AuditIssue>& issues, const NodeResultMap& graph) {
  TriageResult result;
  PrioritizedTriage& triage = result.triage;
  triage.AllPrioritized.reserve(issues.size());
  for (db::AuditIssue& issue : issues) {
    double link_score = kUnknownPageLinkScore;
    int64_t depth = kUnknownPageDepth;
    if (auto it = graph.find(issue.URL); it != graph.end()) {
      link_score = it->second.LinkScore;
      depth = it->second.Depth;
    }
    issue.ImpactScore = IssueImpact(issue.Severity, link_score, depth);
    // Issues that share an ID leave only the last impact in the map.
    result.impacts[issue.ID] = issue.ImpactScore;
    // The copy is taken after ImpactScore is set, so the shared issue carries its score.
    triage.AllPrioritized.push_back(std::make_shared<const db::AuditIssue>(issue));
  }
  std::stable_sort(triage.AllPrioritized.begin(), triage.AllPrioritized.end(),
                   [](const IssueRef& a, const IssueRef& b) { return a->ImpactScore > b->ImpactScore; });
  triage.TotalIssues = static_cast<int64_t>(triage.AllPrioritized.size());

  // The tests run in order, so each issue lands in at most one bucket. A critical issue below 70
  // that is outside indexability and canonicals lands in none.
  for (const IssueRef& issue : triage.AllPrioritized) {
    if (issue->ImpactScore >= kBlockerImpact) {
      triage.CriticalBlockers.push_back(issue);
    } else if (issue->Severity == db::IssueSeverity::kWarning && issue->ImpactScore >= kQuickWinImpact) {
      triage.QuickWins.push_back(issue);
    } else if (issue->Category == db::IssueCategory::kIndexability ||
               issue->Category == db::IssueCategory::kCanonicals) {
      triage.ArchitectureRisks.push_back(issue);
    }
  }
  return result;
}

core::Json ToJson(const PrioritizedTriage& t) {
  return core::Json{{"total_issues", t.TotalIssues},
                    {"critical_blockers", issueList(t.CriticalBlockers, true)},
                    {"quick_wins", issueList(t.QuickWins, true)},
                    {"architecture_risks", issueList(t.ArchitectureRisks, true)},
                    {"all_prioritized", issueList(t.AllPrioritized, false)}};
}

}  // namespace vantrel::analysis
