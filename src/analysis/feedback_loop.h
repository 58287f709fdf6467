// Feedback loop between audit and repair: the baseline crawl's defect
// clusters are the assigned engineering tasks; the current crawl shows
// which were resolved, partly resolved or are still open and which new
// regressions appeared. Adds the scorecard comparison dimension by
// dimension, a projection of the next score and a one-sentence headline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/defect_clusters.h"
#include "analysis/scorecard.h"
#include "core/json.h"
#include "db/edge_table.h"
#include "db/records.h"

namespace vantrel::analysis {

using TaskResolutionStatus = std::string;
namespace TaskStatus {
inline constexpr const char* kResolved = "RESOLVED";
inline constexpr const char* kPartiallyResolved = "PARTIALLY_RESOLVED";
inline constexpr const char* kOpen = "OPEN";
inline constexpr const char* kNewRegression = "NEW_REGRESSION";
// Every page of the task is gone from the current crawl or no longer
// answers 2xx: nothing can be said of the fix.
inline constexpr const char* kGone = "GONE";
}  // namespace TaskStatus

struct VerifiedTaskItem {
  std::string ClusterKey;
  std::string Title;  // a new regression's ends with " (New Regression)"
  std::string RuleID;
  std::string TargetLayer;
  std::string RoutePattern;
  std::string DOMLocation;
  TaskResolutionStatus Status;
  int64_t BaselineURLCount = 0;  // 0 for a new regression
  int64_t CurrentURLCount = 0;   // 0 when resolved
  // Pages fetched (2xx) in the current crawl without the defect; negative
  // (the current count) for a new regression.
  int64_t URLsFixedDelta = 0;
  // Pages of the task missing from the current crawl or answering 3xx, 4xx,
  // 5xx or nothing there: never counted as fixed.
  int64_t URLsGone = 0;
  double ScoreImpactGained = 0;  // 0.25 per URL fixed, one decimal
};

struct DimensionDelta {
  std::string ID;
  std::string Name;
  double Weight = 0;
  double BaselineScore = 0;
  double CurrentScore = 0;  // the baseline's when the current card lacks the dimension
  double Delta = 0;         // one decimal
  std::string BaselineGrade;
  std::string CurrentGrade;
};

struct FeedbackLoopReport {
  std::string Domain;
  std::string BaselineCrawlID;
  std::string CurrentCrawlID;
  std::string ExecutiveHeadline;
  double BaselineScore = 0;
  double CurrentScore = 0;
  double ScoreDelta = 0;  // one decimal
  std::string BaselineGrade;
  std::string CurrentGrade;
  bool BuildGatePassed = false;
  int64_t BaselineCriticalCount = 0;
  int64_t CurrentCriticalCount = 0;
  double CriticalReductionPct = 0;
  int64_t TotalTasksAssigned = 0;
  int64_t TasksResolved = 0;
  int64_t TasksPartiallyResolved = 0;
  int64_t TasksStillOpen = 0;
  int64_t TasksGone = 0;  // tasks whose every page is gone
  int64_t NewRegressions = 0;
  double TaskClosureRatePct = 0;
  int64_t TotalPageDefectsFixed = 0;
  int64_t TotalURLsGone = 0;  // sum of URLsGone over the baseline tasks
  double KeyPagesHealthyPct = 0;
  std::vector<DimensionDelta> DimensionDeltas;        // baseline order; empty without both cards
  std::vector<VerifiedTaskItem> VerifiedWins;         // most URLs fixed first
  std::vector<VerifiedTaskItem> RemainingPriorities;  // most current URLs first
  std::vector<VerifiedTaskItem> GoneTasks;            // in baseline order
  double ProjectedScoreNext = 0;
};

// The projection never passes this score.
inline constexpr double kProjectedScoreCap = 99;
// Points the projection expects from each remaining task.
inline constexpr double kProjectedPointsPerTask = 3.5;
// Score credited per URL fixed.
inline constexpr double kScorePerURLFixed = 0.25;

// A baseline task is judged page by page against the current crawl: a page
// is fixed when the current crawl fetched it (2xx) without the defect (for a
// broken link: no longer linking to a target that still fails or was not
// fetched); gone when it is missing or answers anything but 2xx; else still
// affected. Resolved: some fixed, none left; gone: nothing fixed and nothing
// left; partly resolved: some fixed, some left; open: none fixed. So a
// deleted or redirected page, or one a partial crawl did not reach, is never
// a fix.
//
// Never fails. Either scorecard may be null; its figures then stay zero and
// no dimension deltas are made. Among equal sort keys, baseline tasks keep
// their cluster order and new regressions follow in theirs.
FeedbackLoopReport EvaluateFeedbackLoop(const std::string& domain, const SiteScorecard* baseline_card,
                                        const SiteScorecard* current_card,
                                        const std::vector<db::CrawlNode>& baseline_nodes,
                                        const std::vector<db::CrawlNode>& current_nodes,
                                        const std::vector<db::CrawlEdge>& baseline_edges,
                                        const std::vector<db::CrawlEdge>& current_edges,
                                        const std::vector<db::AuditIssue>& baseline_issues,
                                        const std::vector<db::AuditIssue>& current_issues);
// The same over the compact edge form.
FeedbackLoopReport EvaluateFeedbackLoop(const std::string& domain, const SiteScorecard* baseline_card,
                                        const SiteScorecard* current_card,
                                        const std::vector<db::CrawlNode>& baseline_nodes,
                                        const std::vector<db::CrawlNode>& current_nodes,
                                        const db::EdgeTable& baseline_edges, const db::EdgeTable& current_edges,
                                        const std::vector<db::AuditIssue>& baseline_issues,
                                        const std::vector<db::AuditIssue>& current_issues);

// "Site Health improved +1.5 pts (80.0 B → 81.5 B), ..." for a report whose
// other figures are set; a fall reads "declined 3.2 pts".
std::string FeedbackHeadline(const FeedbackLoopReport& r);

// "dom_location" is left out when empty; the lists are always arrays.
core::Json ToJson(const VerifiedTaskItem& item);
core::Json ToJson(const DimensionDelta& d);
core::Json ToJson(const FeedbackLoopReport& r);

}  // namespace vantrel::analysis
