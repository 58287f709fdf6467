/*
 * Compares a baseline crawl with a current crawl of the same site. Evaluate clusters each crawl's
 * defects with clusterDefects and builds CurrentPages from the current crawl's statuses and links.
 * VerifyTasks then grades each baseline cluster page by page as resolved, partly resolved, open or
 * gone, and appends clusters seen only in the current crawl as new regressions. Around that it
 * fills the scorecard figures, critical-issue counts, per-dimension deltas, key-page health and a
 * capped score projection; the headline is written last because it reads the finished figures.
 * Both public overloads share the Evaluate template and differ only in the edge form, which
 * CurrentPages walks through its two ForEachInternalLink overloads.
 */
#include "analysis/feedback_loop.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/strings.h"

namespace vantrel::analysis {

namespace {

// Key pages: every page of a small crawl, else the pages with at least this
// link score.
constexpr size_t kSmallCrawlNodes = 16;
constexpr double kKeyPageLinkScore = 30;

// One decimal, half away from zero; a result of -0 becomes 0 so that it
// prints and compares as zero.
double OneDecimal(double v) { return core::RoundTo(v, 1) + 0.0; }

int64_t CountCritical(const std::vector<db::AuditIssue>& issues) {
  return std::count_if(issues.begin(), issues.end(),
                       [](const db::AuditIssue& i) { return i.Severity == db::IssueSeverity::kCritical; });
}

// Percent drop in critical issues, never negative: baseline 8 and current 6 give 25.0, and current
// 10 gives 0. With no baseline criticals, the result is 100 only if the current crawl also has
// none.
double CriticalReduction(int64_t baseline, int64_t current) {
  if (baseline > 0) return OneDecimal(std::max(0.0, double(baseline - current) / double(baseline) * 100));
  return current == 0 ? 100 : 0;
}

// With fewer than 16 nodes every page is a key page. For example, 3 healthy out of 4 key pages
// gives 75.0, and a crawl with no key pages reports 100.
double KeyPagesHealthy(const std::vector<db::CrawlNode>& nodes) {
  const bool all = nodes.size() < kSmallCrawlNodes;
  int64_t key = 0;
  int64_t healthy = 0;
  for (const db::CrawlNode& n : nodes) {
    if (!all && n.LinkScore < kKeyPageLinkScore) continue;
    ++key;
    if (n.StatusCode == 200 && n.IsIndexable) ++healthy;
  }
  return key == 0 ? 100 : OneDecimal(double(healthy) / double(key) * 100);
}

// Copies only the cluster's identity; the caller fills in the status and all counts.
VerifiedTaskItem TaskFrom(const DefectCluster& c) {
  return VerifiedTaskItem{.ClusterKey = c.ClusterKey,
                          .Title = c.Title,
                          .RuleID = c.RuleID,
                          .TargetLayer = c.TargetLayer,
                          .RoutePattern = c.RoutePattern,
                          .DOMLocation = c.DOMLocation};
}

// What the current crawl shows of the pages the baseline's tasks name.
class CurrentPages {
 public:
  // Builds its lookups once, before any Gone or StillLinks call: a status for each crawled URL and
  // the set of internal links aimed at the baseline's broken targets.
  template <typename Edges>
  CurrentPages(const std::vector<db::CrawlNode>& nodes, const Edges& edges, const DefectClusterMap& baseline) {
    for (const db::CrawlNode& n : nodes) {
      // Each node is keyed by both URL forms so that a lookup by either form finds a status. A
      // normalized-URL entry overwrites any earlier entry, while a raw-URL entry is added only
      // when its key is still free.
      status_[n.NormalizedURL] = n.StatusCode;
      status_.try_emplace(n.URL, n.StatusCode);
    }
    // Links that still point at a baseline broken target, which the current
    // crawl may not have fetched (a partial crawl).
    for (const DefectCluster& c : baseline.Clusters()) {
      if (!c.BrokenTarget.empty()) targets_.insert(c.BrokenTarget);
    }
    // With no broken-link task in the baseline, the edge walk is skipped and links_ stays empty.
    if (targets_.empty()) return;
    ForEachInternalLink(edges, [this](std::string_view source, std::string_view target) {
      // Source and target are joined with a newline so that one string set can hold the pairs;
      // StillLinks builds its key the same way.
      if (targets_.contains(std::string(target))) links_.insert(std::string(source) + '\n' + std::string(target));
    });
  }

  // Gone: not in the crawl, or answering anything but 2xx (deleted,
  // redirected, failing). Its defect cannot have been fixed on it.
  bool Gone(const std::string& url) const {
    auto it = status_.find(url);
    // Anything outside 200–299 counts as gone, including 3xx.
    return it == status_.end() || it->second < 200 || it->second > 299;
  }
  // Whether the page still links to a broken target: the target answers
  // 4xx/5xx or was not fetched at all, and the link is still there.
  bool StillLinks(const std::string& source, const std::string& target) const {
    auto it = status_.find(target);
    // A target the crawl fetched with a status of 399 or below is no longer broken, so the link
    // counts as fixed. A target that is absent from the crawl still counts as broken.
    if (it != status_.end() && it->second <= 399) return false;
    return links_.contains(source + '\n' + target);
  }

 private:
  static void ForEachInternalLink(const std::vector<db::CrawlEdge>& edges, const auto& fn) {
    for (const db::CrawlEdge& e : edges) {
      if (e.IsInternal) fn(e.SourceURL, e.TargetURL);
    }
  }
  static void ForEachInternalLink(const db::EdgeTable& edges, const auto& fn) {
    for (const db::EdgeRef& e : edges.edges) {
      if (e.is_internal()) fn(edges.Source(e), edges.Target(e));
    }
  }

  std::unordered_map<std::string, int64_t> status_;
  std::unordered_set<std::string> targets_;
  std::unordered_set<std::string> links_;
};

// Grades every baseline cluster, then appends the current-only clusters as regressions. Both maps
// must come from clusterDefects, and pages must be built from the current crawl with this same
// baseline.
void VerifyTasks(FeedbackLoopReport& r, const DefectClusterMap& baseline, const DefectClusterMap& current,
                 const CurrentPages& pages) {
  r.TotalTasksAssigned = static_cast<int64_t>(baseline.size());
  for (const DefectCluster& b : baseline.Clusters()) {
    // The same key in the current crawl; null when that exact task no longer shows up.
    const DefectCluster* c = current.Find(b.ClusterKey);
    // Page by page: a page is fixed only when the current crawl fetched it
    // (2xx) without the defect; a page that is gone counts apart.
    int64_t fixed = 0, gone = 0, still = 0;
    for (const std::string& url : b.MemberURLs) {
      if (pages.Gone(url)) {
        ++gone;
      } else if (b.BrokenTarget.empty() ? c && c->Members.contains(url) : pages.StillLinks(url, b.BrokenTarget)) {
        ++still;
      } else {
        ++fixed;
      }
    }
    const int64_t before = b.AffectedURLCount;
    // Without a matching current cluster (for example, a broken target the current crawl did not
    // fetch), the count is the pages still linking.
    const int64_t now = c ? c->AffectedURLCount : still;
    VerifiedTaskItem item = TaskFrom(b);
    // now can exceed still when the current cluster has gained new pages. So 3 fixed, 2 gone, none
    // still and now 0 is resolved, but the same task with now 2 is only partly resolved.
    if (fixed == 0 && still == 0 && now == 0) {
      item.Status = TaskStatus::kGone;
      ++r.TasksGone;
    } else if (fixed > 0 && still == 0 && now == 0) {
      item.Status = TaskStatus::kResolved;
      ++r.TasksResolved;
    } else if (fixed > 0) {
      item.Status = TaskStatus::kPartiallyResolved;
      ++r.TasksPartiallyResolved;
    } else {
      item.Status = TaskStatus::kOpen;
      ++r.TasksStillOpen;
    }
    r.TotalPageDefectsFixed += fixed;
    r.TotalURLsGone += gone;
    item.BaselineURLCount = before;
    item.CurrentURLCount = now;
    item.URLsFixedDelta = fixed;
    item.URLsGone = gone;
    // For example, 6 pages fixed give 1.5 points.
    item.ScoreImpactGained = OneDecimal(kScorePerURLFixed * double(fixed));
    if (item.Status == TaskStatus::kOpen) {
      r.RemainingPriorities.push_back(std::move(item));
    } else if (item.Status == TaskStatus::kGone) {
      r.GoneTasks.push_back(std::move(item));
    } else {
      r.VerifiedWins.push_back(std::move(item));
    }
  }

  for (const DefectCluster& c : current.Clusters()) {
    if (baseline.Find(c.ClusterKey)) continue;
    ++r.NewRegressions;
    VerifiedTaskItem item = TaskFrom(c);
    item.Title += " (New Regression)";
    item.Status = TaskStatus::kNewRegression;
    item.CurrentURLCount = c.AffectedURLCount;
    // A regression's delta is the negative of its page count, so it sorts as a loss.
    item.URLsFixedDelta = -c.AffectedURLCount;
    r.RemainingPriorities.push_back(std::move(item));
  }

  // Only fully resolved tasks count toward closure. With no baseline tasks, the rate is 100 if the
  // current crawl also has none, else 0.
  if (r.TotalTasksAssigned > 0) {
    r.TaskClosureRatePct = OneDecimal(double(r.TasksResolved) / double(r.TotalTasksAssigned) * 100);
  } else {
    r.TaskClosureRatePct = current.size() == 0 ? 100 : 0;
  }
  // Stable sorts keep baseline cluster order on ties. Because regressions were appended after the
  // open tasks, among equal counts they follow the open tasks.
  std::stable_sort(r.VerifiedWins.begin(), r.VerifiedWins.end(),
                   [](const auto& a, const auto& b) { return a.URLsFixedDelta > b.URLsFixedDelta; });
  std::stable_sort(r.RemainingPriorities.begin(), r.RemainingPriorities.end(),
                   [](const auto& a, const auto& b) { return a.CurrentURLCount > b.CurrentURLCount; });
}

// Each baseline dimension is found by a linear search on ID. A dimension missing from the current
// card keeps its baseline score and grade, so its delta is 0; dimensions found only in the current
// card are not reported.
std::vector<DimensionDelta> CompareDimensions(const SiteScorecard& baseline, const SiteScorecard& current) {
  std::vector<DimensionDelta> out;
  out.reserve(baseline.Dimensions.size());
  for (const DimensionScore& b : baseline.Dimensions) {
    auto c = std::find_if(current.Dimensions.begin(), current.Dimensions.end(),
                          [&](const DimensionScore& d) { return d.ID == b.ID; });
    const bool found = c != current.Dimensions.end();
    const double score = found ? c->Score : b.Score;
    out.push_back(DimensionDelta{.ID = b.ID,
                                 .Name = b.Name,
                                 .Weight = b.Weight,
                                 .BaselineScore = b.Score,
                                 .CurrentScore = score,
                                 .Delta = OneDecimal(score - b.Score),
                                 .BaselineGrade = b.Grade,
                                 .CurrentGrade = found ? c->Grade : b.Grade});
  }
  return out;
}

// The whole report over either form of the links.
template <typename Edges>
FeedbackLoopReport Evaluate(const std::string& domain, const SiteScorecard* baseline_card,
                            const SiteScorecard* current_card, const std::vector<db::CrawlNode>& baseline_nodes,
                            const std::vector<db::CrawlNode>& current_nodes, const Edges& baseline_edges,
                            const Edges& current_edges, const std::vector<db::AuditIssue>& baseline_issues,
                            const std::vector<db::AuditIssue>& current_issues) {
  FeedbackLoopReport r;
  r.Domain = domain;
  // A null card leaves its crawl ID, score and grade at their defaults, so ScoreDelta then
  // measures from or to zero.
  if (baseline_card) {
    r.BaselineCrawlID = baseline_card->CrawlID;
    r.BaselineScore = baseline_card->OverallScore;
    r.BaselineGrade = baseline_card->OverallGrade;
  }
  if (current_card) {
    r.CurrentCrawlID = current_card->CrawlID;
    r.CurrentScore = current_card->OverallScore;
    r.CurrentGrade = current_card->OverallGrade;
    r.BuildGatePassed = current_card->BuildGatePassed;
  }
  r.ScoreDelta = OneDecimal(r.CurrentScore - r.BaselineScore);

  r.BaselineCriticalCount = CountCritical(baseline_issues);
  r.CurrentCriticalCount = CountCritical(current_issues);
  r.CriticalReductionPct = CriticalReduction(r.BaselineCriticalCount, r.CurrentCriticalCount);

  // The baseline clusters are a named local because both CurrentPages and VerifyTasks read them.
  // The current clusters and CurrentPages are temporaries that live until the end of the call.
  const DefectClusterMap baseline_tasks = clusterDefects(baseline_nodes, baseline_edges, baseline_issues);
  VerifyTasks(r, baseline_tasks, clusterDefects(current_nodes, current_edges, current_issues),
              CurrentPages(current_nodes, current_edges, baseline_tasks));
  if (baseline_card && current_card) r.DimensionDeltas = CompareDimensions(*baseline_card, *current_card);
  r.KeyPagesHealthyPct = KeyPagesHealthy(current_nodes);
  // Regressions count as remaining tasks too. For example, a current score of 80 with 4 remaining
  // gives 94, while 30 remaining is capped at 99. The max keeps the projection from falling below
  // a current score that is already above the cap.
  const double projected = r.CurrentScore + kProjectedPointsPerTask * double(r.RemainingPriorities.size());
  r.ProjectedScoreNext = OneDecimal(std::max(r.CurrentScore, std::min(kProjectedScoreCap, projected)));
  // Must come last, since the headline reads the score, grades, closure rate and pages fixed.
  r.ExecutiveHeadline = FeedbackHeadline(r);
  return r;
}

}  // namespace

FeedbackLoopReport EvaluateFeedbackLoop(const std::string& domain, const SiteScorecard* baseline_card,
                                        const SiteScorecard* current_card,
                                        const std::vector<db::CrawlNode>& baseline_nodes,
                                        const std::vector<db::CrawlNode>& current_nodes,
                                        const std::vector<db::CrawlEdge>& baseline_edges,
                                        const std::vector<db::CrawlEdge>& current_edges,
                                        const std::vector<db::AuditIssue>& baseline_issues,
                                        const std::vector<db::AuditIssue>& current_issues) {
  return Evaluate(domain, baseline_card, current_card, baseline_nodes, current_nodes, baseline_edges, current_edges,
                  baseline_issues, current_issues);
}

FeedbackLoopReport EvaluateFeedbackLoop(const std::string& domain, const SiteScorecard* baseline_card,
                                        const SiteScorecard* current_card,
                                        const std::vector<db::CrawlNode>& baseline_nodes,
                                        const std::vector<db::CrawlNode>& current_nodes,
                                        const db::EdgeTable& baseline_edges, const db::EdgeTable& current_edges,
                                        const std::vector<db::AuditIssue>& baseline_issues,
                                        const std::vector<db::AuditIssue>& current_issues) {
  return Evaluate(domain, baseline_card, current_card, baseline_nodes, current_nodes, baseline_edges, current_edges,
                  baseline_issues, current_issues);
}

// The closure rate is rounded to a whole percent; the scores are shown with one decimal.
std::string FeedbackHeadline(const FeedbackLoopReport& r) {
  // A fall is written as a decline of its size, not as an improvement by a
  // negative number.
  const std::string change = r.ScoreDelta < 0 ? fmt::format("declined {:.1f}", std::fabs(r.ScoreDelta))
                                              : fmt::format("improved +{:.1f}", r.ScoreDelta);
  return fmt::format(
      "Site Health {} pts ({:.1f} {} → {:.1f} {}), resolving {:.0f}% of engineering tasks and eliminating {} "
      "page-level defects.",
      change, r.BaselineScore, r.BaselineGrade, r.CurrentScore, r.CurrentGrade, r.TaskClosureRatePct,
      r.TotalPageDefectsFixed);
}

core::Json ToJson(const VerifiedTaskItem& item) {
  core::Json j{{"cluster_key", item.ClusterKey},
               {"title", item.Title},
               {"rule_id", item.RuleID},
               {"target_layer", item.TargetLayer},
               {"route_pattern", item.RoutePattern}};
  if (!item.DOMLocation.empty()) j["dom_location"] = item.DOMLocation;
  j["status"] = item.Status;
  j["baseline_url_count"] = item.BaselineURLCount;
  j["current_url_count"] = item.CurrentURLCount;
  j["urls_fixed_delta"] = item.URLsFixedDelta;
  j["urls_gone"] = item.URLsGone;
  j["score_impact_gained"] = item.ScoreImpactGained;
  return j;
}

core::Json ToJson(const DimensionDelta& d) {
  return core::Json{{"id", d.ID},
                    {"name", d.Name},
                    {"weight", d.Weight},
                    {"baseline_score", d.BaselineScore},
                    {"current_score", d.CurrentScore},
                    {"delta", d.Delta},
                    {"baseline_grade", d.BaselineGrade},
                    {"current_grade", d.CurrentGrade}};
}

namespace {
// An empty vector still produces an empty JSON array rather than null.
template <typename T>
core::Json ArrayOf(const std::vector<T>& items) {
  core::Json out = core::Json::array();
  for (const T& item : items) out.push_back(ToJson(item));
  return out;
}
}  // namespace

core::Json ToJson(const FeedbackLoopReport& r) {
  return core::Json{{"domain", r.Domain},
                    {"baseline_crawl_id", r.BaselineCrawlID},
                    {"current_crawl_id", r.CurrentCrawlID},
                    {"executive_headline", r.ExecutiveHeadline},
                    {"baseline_score", r.BaselineScore},
                    {"current_score", r.CurrentScore},
                    {"score_delta", r.ScoreDelta},
                    {"baseline_grade", r.BaselineGrade},
                    {"current_grade", r.CurrentGrade},
                    {"build_gate_passed", r.BuildGatePassed},
                    {"baseline_critical_count", r.BaselineCriticalCount},
                    {"current_critical_count", r.CurrentCriticalCount},
                    {"critical_reduction_pct", r.CriticalReductionPct},
                    {"total_tasks_assigned", r.TotalTasksAssigned},
                    {"tasks_resolved", r.TasksResolved},
                    {"tasks_partially_resolved", r.TasksPartiallyResolved},
                    {"tasks_still_open", r.TasksStillOpen},
                    {"tasks_gone", r.TasksGone},
                    {"new_regressions", r.NewRegressions},
                    {"task_closure_rate_pct", r.TaskClosureRatePct},
                    {"total_page_defects_fixed", r.TotalPageDefectsFixed},
                    {"total_urls_gone", r.TotalURLsGone},
                    {"key_pages_healthy_pct", r.KeyPagesHealthyPct},
                    {"dimension_deltas", ArrayOf(r.DimensionDeltas)},
                    {"verified_wins", ArrayOf(r.VerifiedWins)},
                    {"remaining_priorities", ArrayOf(r.RemainingPriorities)},
                    {"gone_tasks", ArrayOf(r.GoneTasks)},
                    {"projected_score_next", r.ProjectedScoreNext}};
}

}  // namespace vantrel::analysis
