/*
 * Checks issue triage. IssueImpact scores one finding from its severity, its page's link score and
 * its depth. TriageIssues applies it to each issue using the link graph and writes the score back
 * onto the issue. It then sorts references to the issues into a prioritised list and three
 * disjoint buckets.
 */
#include "analysis/triage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

namespace vantrel::analysis {
namespace {

TEST(TriageTest, ImpactWeighsSeverityByLinkScoreAndDepth) {
  struct Case {
    const char* severity;
    double link_score;
    int64_t depth;
    double impact;
  };
  const Case cases[] = {
      {"critical", 100, 0, 100},  {"critical", 20, 3, 33.1}, {"warning", 100, 0, 40},
      {"warning", 50, 1, 23.5},   {"info", 0, 10, 1.4},      {"info", 0, 30, 1.0},
      {"unknown", 100, 0, 10},    {"critical", 50, 1, 58.7},
  };
  // At full link score and depth 0, critical scores 100, warning 40 and an unknown severity 10. A
  // lower link score and greater depth scale the score down.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.severity << " " << c.link_score << " " << c.depth);
    EXPECT_DOUBLE_EQ(IssueImpact(c.severity, c.link_score, c.depth), c.impact);
  }
}

db::AuditIssue Issue(int64_t id, const std::string& url, const std::string& severity, const std::string& category) {
  db::AuditIssue i;
  i.ID = id;
  i.URL = url;
  i.Severity = severity;
  i.Category = category;
  return i;
}

TEST(TriageTest, SortsIntoDisjointBuckets) {
  NodeResultMap graph;
  graph["/"] = {.URL = "/", .LinkScore = 100, .Depth = 0};
  graph["/deep"] = {.URL = "/deep", .LinkScore = 20, .Depth = 3};
  // /elsewhere has no graph node. Issues 4 and 6 score exactly as a warning and a critical at link
  // score 50 and depth 1 (23.5 and 58.7), so a page with no node is treated like that page.
  std::vector<db::AuditIssue> issues = {
      Issue(1, "/deep", "critical", "canonicals"),      // 33.1: architecture risk
      Issue(2, "/", "critical", "metadata"),            // 100: blocker
      Issue(3, "/", "warning", "links"),                // 40: quick win
      Issue(4, "/elsewhere", "warning", "indexability"),  // 23.5, no node: architecture risk
      Issue(5, "/elsewhere", "info", "metadata"),       // 5.9: no bucket
      Issue(6, "/elsewhere", "critical", "links"),      // 58.7: no bucket
  };
  // issues is passed as a mutable vector because the references in r point into these records, not
  // at copies.
  TriageResult r = TriageIssues(issues, graph);

  EXPECT_EQ(r.impacts, (std::map<int64_t, double>{{1, 33.1}, {2, 100}, {3, 40}, {4, 23.5}, {5, 5.9}, {6, 58.7}}));
  EXPECT_EQ(issues[0].ImpactScore, 33.1);  // written back in place

  auto ids = [](const std::vector<IssueRef>& list) {
    std::vector<int64_t> out;
    for (const IssueRef& i : list) out.push_back(i->ID);
    return out;
  };
  EXPECT_EQ(r.triage.TotalIssues, 6);
  // AllPrioritized holds all six issues by impact, highest first: 100, 58.7, 40, 33.1, 23.5, 5.9.
  EXPECT_EQ(ids(r.triage.AllPrioritized), (std::vector<int64_t>{2, 6, 3, 1, 4, 5}));
  EXPECT_EQ(ids(r.triage.CriticalBlockers), (std::vector<int64_t>{2}));
  EXPECT_EQ(ids(r.triage.QuickWins), (std::vector<int64_t>{3}));
  EXPECT_EQ(ids(r.triage.ArchitectureRisks), (std::vector<int64_t>{1, 4}));
  EXPECT_EQ(r.triage.CriticalBlockers[0], r.triage.AllPrioritized[0]);  // the same record, not a copy
}

TEST(TriageTest, EmptyInputGivesNullBuckets) {
  std::vector<db::AuditIssue> none;
  TriageResult r = TriageIssues(none, {});
  EXPECT_TRUE(r.impacts.empty());
  // With no issues, the three buckets serialise as null but the prioritised list as an empty
  // array.
  EXPECT_EQ(core::DumpJSON(ToJson(r.triage)),
            R"({"total_issues":0,"critical_blockers":null,"quick_wins":null,"architecture_risks":null,)"
            R"("all_prioritized":[]})");
}

}  // namespace
}  // namespace vantrel::analysis
