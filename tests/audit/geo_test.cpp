/*
 * Checks ScoreSiteGEO, which grades every crawl node that answered 200 and is indexable by visible
 * word count, byte size, H1 count, title and description. Each page gets a score, an SSR status, a
 * text-to-HTML ratio and issue texts, and the pages are averaged into a site score with per-status
 * counts and findings. Each test passes its nodes in one call and reads the page scores back in
 * input order. ToJson is checked on the resulting summary.
 */
#include "audit/geo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vantrel::audit {
namespace {

// Every page starts with one H1, a title and a description and counts toward the site totals, so a
// case loses points only for what it switches off.
db::CrawlNode Page(const std::string& path, int64_t words, int64_t bytes, int64_t h1s = 1, bool title = true,
                   bool description = true) {
  db::CrawlNode n;
  n.NormalizedURL = "http://site.test" + path;
  n.StatusCode = 200;
  n.IsIndexable = true;
  n.VisibleWordCount = words;
  n.SizeBytes = bytes;
  n.H1Count = h1s;
  if (title) n.Title = "Title";
  if (description) n.MetaDescription = "Description";
  return n;
}

TEST(GEOTest, PageGrades) {
  // Each row's ratio is words × 6 / bytes, as 40 × 6 / 20000 = 0.012. A ratio of exactly 0.1 costs
  // nothing, and zero bytes gives ratio 0 with no boilerplate cut, as the /bare total of 20 shows.
  struct Case {
    db::CrawlNode node;
    double score;
    const char* status;
    double ratio;
    size_t issue_texts;
  } cases[] = {
      {Page("/shell", 40, 20000), 40, "empty_shell", 0.012, 2},        // shell 60, boilerplate -20
      {Page("/low", 200, 16000), 90, "healthy", 0.075, 0},             // low ratio -10, no text
      {Page("/edge", 200, 12000), 100, "healthy", 0.1, 0},             // ratio exactly 0.1
      {Page("/bare", 10, 0, 0, false, false), 20, "empty_shell", 0, 4},  // 60 -15 -15 -10
      {Page("/thin", 100, 3000, 2), 80, "thin", 0.2, 2},               // thin 85, two H1 -5
      {Page("/floor", 1, 900000, 0, false, false), 0, "empty_shell", 0, 5},
  };
  for (const auto& c : cases) {
    const auto [site, findings] = ScoreSiteGEO("c1", {c.node});
    ASSERT_EQ(site.PageScores.size(), 1u) << c.node.NormalizedURL;
    const auto& p = site.PageScores[0];
    EXPECT_DOUBLE_EQ(p.Score, c.score) << p.URL;
    EXPECT_EQ(p.SSRStatus, c.status) << p.URL;
    EXPECT_DOUBLE_EQ(p.TextToHTMLRatio, c.ratio) << p.URL;
    EXPECT_EQ(p.Issues.size(), c.issue_texts) << p.URL;
    // With one page, the site score is that page's score.
    EXPECT_DOUBLE_EQ(site.OverallScore, c.score);
  }
}

TEST(GEOTest, ShellWithBoilerplateGivesTwoFindingsWithImpacts) {
  const auto [site, findings] = ScoreSiteGEO("c1", {Page("/shell", 40, 20000)});
  EXPECT_EQ(site.LowRatioPages, 1);
  ASSERT_EQ(site.PageScores[0].Issues.size(), 2u);
  EXPECT_EQ(site.PageScores[0].Issues[1], "High DOM boilerplate: Text is only 1.2% of raw HTML");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].RuleID, "geo_empty_shell_ssr");
  EXPECT_EQ(findings[0].Severity, "critical");
  EXPECT_EQ(findings[0].ImpactScore, 90);
  EXPECT_EQ(findings[0].URL, "http://site.test/shell");
  EXPECT_NE(findings[0].Details.find("(40 words)"), std::string::npos);
  EXPECT_EQ(findings[1].RuleID, "geo_heavy_boilerplate");
  EXPECT_EQ(findings[1].Category, "performance");
  EXPECT_EQ(findings[1].ImpactScore, 40);
  EXPECT_EQ(findings[1].Details,
            "Raw HTML is 20000 bytes but contains only 40 words (ratio 1.20%). AI crawlers penalize dense markup "
            "noise.");
}

TEST(GEOTest, SiteCountsOnlyIndexable200Pages) {
  auto redirect = Page("/moved", 500, 5000);
  redirect.StatusCode = 301;
  auto noindex = Page("/hidden", 500, 5000);
  noindex.IsIndexable = false;
  const auto [empty, none] = ScoreSiteGEO("c1", {redirect, noindex});
  EXPECT_EQ(empty.EvaluatedPages, 0);
  EXPECT_EQ(empty.OverallScore, 0);
  EXPECT_TRUE(ToJson(empty)["page_scores"].is_array());

  // The 10-word /c has the same 0.012 ratio as /shell but only 5000 bytes, and the expected mean
  // counts it at 60 with no boilerplate cut.
  const auto [site, findings] =
      ScoreSiteGEO("c1", {Page("/a", 500, 5000), redirect, Page("/b", 100, 5000), Page("/c", 10, 5000)});
  EXPECT_EQ(site.EvaluatedPages, 3);
  EXPECT_EQ(site.HealthyPages, 1);
  EXPECT_EQ(site.ThinSSRPages, 1);
  EXPECT_EQ(site.EmptyShellPages, 1);
  // The mean 81.666… is expected as 81.7.
  EXPECT_DOUBLE_EQ(site.OverallScore, 81.7);  // (100 + 85 + 60) / 3
  EXPECT_EQ(findings.size(), 2u);
  const auto json = ToJson(site);
  // A page without issues serialises its issues as null, while page_scores stays an array even
  // when no page was evaluated.
  EXPECT_TRUE(json["page_scores"][0]["issues"].is_null());
  EXPECT_EQ(json["page_scores"][1]["ssr_status"], "thin");
}

}  // namespace
}  // namespace vantrel::audit
