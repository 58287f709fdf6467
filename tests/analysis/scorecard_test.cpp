/*
 * Checks the site scorecard. ComputeSiteScorecard takes a crawl ID, the crawl's nodes, an empty
 * third argument and audit issues. It maps each issue's rule to one of six weighted dimensions,
 * deducts points per rule by severity and by the share of the site's pages the rule touches, and
 * grades each dimension and the weighted overall score. Helpers build n blank nodes and n findings
 * of one rule on distinct URLs, and Dim looks a dimension up by ID. Later tests pin the grade,
 * status and build-gate boundaries and the rule-to-dimension and remediation lookups.
 */
#include "analysis/scorecard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vantrel::analysis {
namespace {

// Blank nodes only supply a page count; their URLs are all empty.
std::vector<db::CrawlNode> Nodes(int n) { return std::vector<db::CrawlNode>(static_cast<size_t>(n)); }

// `count` findings of one rule on distinct pages.
void AddRule(std::vector<db::AuditIssue>& issues, const std::string& rule, const char* severity, const char* category,
             int count) {
  for (int i = 0; i < count; ++i) {
    db::AuditIssue issue;
    issue.RuleID = rule;
    issue.Severity = severity;
    issue.Category = category;
    issue.Message = rule + " message " + std::to_string(i);
    // Each finding gets its own URL, so count is the number of affected pages.
    issue.URL = "http://site.test/p" + std::to_string(i);
    issues.push_back(issue);
  }
}

const DimensionScore& Dim(const SiteScorecard& card, const std::string& id) {
  for (const auto& d : card.Dimensions) {
    if (d.ID == id) return d;
  }
  // ADD_FAILURE records the miss but keeps running, so a reference must still be returned. front()
  // needs the card to have at least one dimension.
  ADD_FAILURE() << "no dimension " << id;
  return card.Dimensions.front();
}

TEST(ScorecardTest, CleanCrawlScoresFullMarks) {
  const auto card = ComputeSiteScorecard("c1", Nodes(5), {}, {});
  EXPECT_EQ(card.OverallScore, 100);
  EXPECT_EQ(card.OverallGrade, "A+");
  EXPECT_TRUE(card.BuildGatePassed);
  ASSERT_EQ(card.Dimensions.size(), 6u);
  const char* ids[] = {"indexability", "architecture", "metadata", "performance", "schema", "geo_ai"};
  double weights = 0;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(card.Dimensions[i].ID, ids[i]);
    EXPECT_EQ(card.Dimensions[i].Grade, "A+");
    EXPECT_EQ(card.Dimensions[i].Status, "healthy");
    weights += card.Dimensions[i].Weight;
  }
  EXPECT_DOUBLE_EQ(weights, 1.0);
  const auto json = ToJson(card);
  EXPECT_TRUE(json["quickest_wins"].is_array());
  EXPECT_TRUE(json["dimensions"][0]["top_deductions"].is_array());
  // Empty deduction lists must serialise as [] so that the dump holds no null anywhere.
  EXPECT_EQ(json.dump().find("null"), std::string::npos);
}

TEST(ScorecardTest, OneCriticalRuleOnATenthOfTheSite) {
  std::vector<db::AuditIssue> issues;
  AddRule(issues, "BROKEN_THING", "critical", "indexability", 10);
  // The expected values fit a severity base (45 critical, 15 warning, 4.5 info) times one third
  // plus two thirds of the affected share. Here that is 45 × (1/3 + 2/3 × 0.1) = 18 points,
  // leaving indexability at 82.
  const auto card = ComputeSiteScorecard("c1", Nodes(100), {}, issues);
  const auto& idx = Dim(card, "indexability");
  ASSERT_EQ(idx.TopDeductions.size(), 1u);
  EXPECT_DOUBLE_EQ(idx.TopDeductions[0].PointsLost, 18);
  // PotentialGain is the points lost times the dimension weight, 18 × 0.25 = 4.5. The overall
  // score drops by the same amount: 100 − 4.5 = 95.5.
  EXPECT_DOUBLE_EQ(idx.TopDeductions[0].PotentialGain, 4.5);
  EXPECT_EQ(idx.TopDeductions[0].AffectedCount, 10);
  // The deduction takes its description from the first finding's message.
  EXPECT_EQ(idx.TopDeductions[0].Description, "BROKEN_THING message 0");
  EXPECT_DOUBLE_EQ(idx.Score, 82);
  // 82 grades B yet is needs_attention, while 85 in the boundary test is healthy, so the status
  // cut lies between them.
  EXPECT_EQ(idx.Grade, "B");
  EXPECT_EQ(idx.Status, "needs_attention");
  EXPECT_DOUBLE_EQ(card.OverallScore, 95.5);
  EXPECT_EQ(card.OverallGrade, "A+");
  EXPECT_FALSE(card.BuildGatePassed);  // a critical finding fails the gate whatever the score
}

TEST(ScorecardTest, PointsByShareAndSeverityAndFloorAtZero) {
  std::vector<db::AuditIssue> issues;
  AddRule(issues, "EVERYWHERE_WARNING", "warning", "indexability", 10);
  AddRule(issues, "HALF_INFO", "info", "indexability", 5);
  for (int r = 0; r < 4; ++r) AddRule(issues, "SLOW_" + std::to_string(r), "critical", "performance", 10);
  // On ten pages, the warning touches all of them (15 points) and the info half of them (4.5 × 2/3
  // = 3). The four critical rules each take 45 from performance, 180 in all, and the score floors
  // at 0 rather than going negative.
  const auto card = ComputeSiteScorecard("c1", Nodes(10), {}, issues);
  const auto& idx = Dim(card, "indexability");
  ASSERT_EQ(idx.TopDeductions.size(), 2u);
  EXPECT_DOUBLE_EQ(idx.TopDeductions[0].PointsLost, 15);  // sorted highest first
  EXPECT_DOUBLE_EQ(idx.TopDeductions[1].PointsLost, 3);
  EXPECT_EQ(idx.FailedChecks, 2);
  const auto& perf = Dim(card, "performance");
  EXPECT_DOUBLE_EQ(perf.TopDeductions[0].PointsLost, 45);
  EXPECT_DOUBLE_EQ(perf.Score, 0);
  EXPECT_EQ(perf.Grade, "F");
  EXPECT_EQ(perf.Status, "critical");
  // Six deductions exist across the card, but only five quickest wins are expected, ordered from
  // the highest potential gain down.
  EXPECT_EQ(card.QuickestWins.size(), 5u);
  for (size_t i = 1; i < card.QuickestWins.size(); ++i) {
    EXPECT_GE(card.QuickestWins[i - 1].PotentialGain, card.QuickestWins[i].PotentialGain);
  }
  EXPECT_EQ(perf.TopDeductions.size(), 4u);
}

// Shares are of the site's own URLs: ninety external link checks do not
// thin out a rule that touches every page of a ten-page site, and where the
// crawl stopped costs the site nothing.
TEST(ScorecardTest, SharesCountTheSitesOwnURLs) {
  std::vector<db::CrawlNode> nodes;
  for (int i = 0; i < 100; ++i) {
    db::CrawlNode n;
    // Ten URLs are on the crawled site and ninety are elsewhere. Only the ten count toward
    // TotalURLs and the shares.
    n.URL = n.NormalizedURL = i < 10 ? "https://site.test/p" + std::to_string(i) : "https://other.test/x" + std::to_string(i);
    n.Depth = i == 0 ? 0 : 1;
    nodes.push_back(n);
  }
  std::vector<db::AuditIssue> issues;
  AddRule(issues, "BROKEN_THING", "critical", "indexability", 10);
  // The crawl-budget finding is expected to cost nothing and to stay out of the deductions.
  AddRule(issues, db::kCrawlBudgetRule, "info", "indexability", 1);
  const auto card = ComputeSiteScorecard("c1", nodes, {}, issues);
  EXPECT_EQ(card.TotalURLs, 10);
  const auto& idx = Dim(card, "indexability");
  ASSERT_EQ(idx.TopDeductions.size(), 1u);
  EXPECT_EQ(idx.TopDeductions[0].RuleID, "BROKEN_THING");
  // Ten affected pages out of ten is a full share, worth 45 points. Measured over all hundred
  // nodes it would be a tenth, worth only 18.
  EXPECT_DOUBLE_EQ(idx.TopDeductions[0].PointsLost, 45);
  EXPECT_DOUBLE_EQ(idx.Score, 55);
}

TEST(ScorecardTest, NoNodesMakesEveryShareFull) {
  std::vector<db::AuditIssue> issues;
  AddRule(issues, "X", "info", "indexability", 1);
  // With no nodes the share is taken as full, so one info finding costs the whole 4.5.
  const auto card = ComputeSiteScorecard("c1", {}, {}, issues);
  EXPECT_DOUBLE_EQ(Dim(card, "indexability").TopDeductions[0].PointsLost, 4.5);
}

TEST(ScorecardTest, GradeStatusAndGateBoundaries) {
  // On 20 pages a warning everywhere loses 15, one on half of them 10.
  struct Case {
    std::vector<int> warning_pages;
    double score;
    const char* grade;
    const char* status;
  } cases[] = {
      {{20}, 85, "B", "healthy"},
      {{20, 10, 10}, 65, "C", "needs_attention"},
      {{20, 20, 10}, 60, "D", "critical"},
  };
  for (const auto& c : cases) {
    std::vector<db::AuditIssue> issues;
    for (size_t i = 0; i < c.warning_pages.size(); ++i) {
      AddRule(issues, "RULE_" + std::to_string(i), "warning", "indexability", c.warning_pages[i]);
    }
    // Each case scores 100 minus its warning deductions. 15 + 10 + 10 = 35 gives 65 and grade C;
    // 15 + 15 + 10 = 40 gives 60, grade D and status critical.
    const auto card = ComputeSiteScorecard("c", Nodes(20), {}, issues);
    const auto& idx = Dim(card, "indexability");
    EXPECT_DOUBLE_EQ(idx.Score, c.score);
    EXPECT_EQ(idx.Grade, c.grade);
    EXPECT_EQ(idx.Status, c.status);
  }

  // Seven warnings everywhere take indexability (weight 0.25) to 0: overall
  // exactly 75 passes; one info finding on a tenth of the site in another
  // dimension drops it below 75 and fails the gate.
  std::vector<db::AuditIssue> gate;
  for (int r = 0; r < 7; ++r) AddRule(gate, "RULE_" + std::to_string(r), "warning", "indexability", 10);
  auto card = ComputeSiteScorecard("c", Nodes(10), {}, gate);
  EXPECT_DOUBLE_EQ(card.OverallScore, 75);
  EXPECT_TRUE(card.BuildGatePassed);
  // One info finding on one of ten pages costs 4.5 × 0.4 = 1.8 performance points, which lowers
  // the overall score by 0.3.
  AddRule(gate, "SLOW_ONE", "info", "performance", 1);
  card = ComputeSiteScorecard("c", Nodes(10), {}, gate);
  EXPECT_DOUBLE_EQ(card.OverallScore, 74.7);
  EXPECT_FALSE(card.BuildGatePassed);
}

TEST(ScorecardTest, RuleIDsLandInTheirDimension) {
  struct Case {
    const char* rule;
    const char* category;
    const char* dimension;
  } cases[] = {
      {"geo_thin_ssr", "indexability", "geo_ai"},
      {"GEO_THIN_SSR", "indexability", "geo_ai"},
      {"LLMS_TXT_MISSING", "indexability", "geo_ai"},
      {"JS_MUTATED_TITLE", "metadata", "geo_ai"},
      {"SCHEMA_INVALID_JSON", "schema", "schema"},
      {"ANYTHING", "schema", "schema"},
      {"ANYTHING", "Schema", "indexability"},  // categories match exactly
      {"INTERNAL_LINK_TO_4XX", "links", "architecture"},
      {"ROBOTS_NOFOLLOW", "links", "architecture"},
      {"SITEMAP_ORPHAN_URL", "indexability", "architecture"},
      {"SECURITY_XCONTENT_MISSING", "indexability", "metadata"},
      {"IMAGE_ALT_MISSING", "metadata", "metadata"},
      {"OVERSIZED_PAGE", "performance", "performance"},
      {"SLOW_RESPONSE", "indexability", "performance"},
      {"CANONICAL_LOOP", "canonicals", "indexability"},
      {"URL_UPPERCASE", "indexability", "indexability"},
  };
  // Rule IDs are matched regardless of case and take precedence over the category, as geo_thin_ssr
  // and GEO_THIN_SSR both show. An unrecognised rule falls back to its exact category, and the
  // cases show an unknown category landing in indexability.
  for (const auto& c : cases) EXPECT_EQ(mapRuleToDimension(c.rule, c.category), c.dimension) << c.rule;
}

TEST(ScorecardTest, RemediationByFirstMatchingPart) {
  struct Case {
    const char* rule;
    const char* starts;
  } cases[] = {
      {"STATUS_5XX", "Check web server"},
      {"INTERNAL_LINK_TO_4XX", "Add a permanent 301"},
      {"INTERNAL_LINK_TO_3XX", "Review the affected URLs"},
      {"REDIRECT_CHAIN", "Update source links"},
      {"REDIRECT_LOOP", "Remove circular"},
      {"DUPLICATE_TITLE", "Add dynamic"},
      {"DUPLICATE_H1", "Ensure each template"},
      {"NEAR_DUPLICATE_CONTENT", "Consolidate"},
      {"geo_empty_shell_ssr", "Enable server-side"},
      {"SCHEMA_VALIDATION_ERROR", "Validate JSON-LD"},
      {"ORPHAN_PAGE", "Add internal contextual"},
  };
  // Only the opening of the advice is checked. Close IDs get different advice: the 4XX and 3XX
  // link rules, REDIRECT_CHAIN and REDIRECT_LOOP, DUPLICATE_TITLE and DUPLICATE_H1. The lowercase
  // geo ID is matched too.
  for (const auto& c : cases) EXPECT_TRUE(suggestRemediation(c.rule).starts_with(c.starts)) << c.rule;
}

}  // namespace
}  // namespace vantrel::analysis
