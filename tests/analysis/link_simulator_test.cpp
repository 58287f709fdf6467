/*
 * Tests the internal link recommender on small crawl graphs. Each case builds nodes and edges,
 * computes a PageRank baseline and asks RecommendInternalLinks for pages that should link to a
 * target. The checks cover which sources are left out and the order sources come in. They also
 * cover the cap on recommendations, rebuilding a missing baseline, the error for an unknown
 * target, the report and JSON when no source qualifies, and how anchor text is chosen.
 */
#include "analysis/link_simulator.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/strings.h"
#include "graph_fixture.h"

namespace vantrel::analysis {
namespace {

using testing::Link;
using testing::Page;

// A home page linking to seven section pages that link back; the target sits
// deeper and is reached only from /s1's footer. /moved redirects, /noindex is
// not indexable and /nf links to the target with a nofollow link. Nothing
// links to /lost, the weakest page, so the target's score is above 0.
struct Site {
  std::vector<db::CrawlNode> nodes;
  std::vector<db::CrawlEdge> edges;

  // Home links to every section from main content (position 3), and each section links back from
  // nav (position 2), so score circulates between the home page and the seven sections.
  Site() {
    nodes.push_back(Page("/", 0));
    for (int i = 1; i <= 7; ++i) {
      std::string url = "/s" + std::to_string(i);
      nodes.push_back(Page(url, 1));
      edges.push_back(Link("/", url, 3));
      edges.push_back(Link(url, "/", 2));
    }
    // The target's URL differs from its normalized URL, so the first test can look it up by URL
    // and still expect the normalized one in the report.
    db::CrawlNode target = Page("/target", 2);
    target.URL = "https://example.test/target";
    target.Title = "Target page";
    // The padded H1 checks that the suggested anchor is trimmed.
    target.H1 = "  Target heading  ";
    nodes.push_back(target);
    nodes.push_back(Page("/moved", 1, 301, false));
    nodes.push_back(Page("/noindex", 1, 200, false));
    nodes.push_back(Page("/nf", 1));
    nodes.push_back(Page("/lost", 3));
    edges.push_back(Link("/", "/moved", 3));
    edges.push_back(Link("/", "/noindex", 3));
    edges.push_back(Link("/", "/nf", 3));
    edges.push_back(Link("/s1", "/target", 5));
    // /nf already links to the target, but with nofollow; the first test still expects it never to
    // be offered as a source.
    edges.push_back(Link("/nf", "/target", 3, "nofollow"));
  }

  // Builds a fresh baseline with the same settings on every call, so every test sees identical
  // scores.
  core::Result<LinkSimulationReport> Recommend(const std::string& target, int max_links) const {
    PageRankResult baseline = ComputePageRank(nodes, edges, 30, 0.85, 1e-7);
    return RecommendInternalLinks(target, nodes, edges, baseline.nodes, max_links);
  }
};

TEST(LinkSimulatorTest, RecommendsStrongPagesThatDoNotLinkYet) {
  Site site;
  auto report = site.Recommend("https://example.test/target", 0);  // found by URL, not normalized URL
  ASSERT_TRUE(report.has_value()) << report.error().Message();
  // The target is reported by its normalized URL even though the lookup used the full URL.
  EXPECT_EQ(report->TargetURL, "/target");
  EXPECT_EQ(report->TargetTitle, "Target page");
  ASSERT_EQ(report->Recommendations.size(), 5u);  // 0 means 5
  for (size_t i = 0; i < report->Recommendations.size(); ++i) {
    const LinkCandidate& c = report->Recommendations[i];
    SCOPED_TRACE(c.SourceURL);
    // Never the page that already links, the redirect, the non-indexable page or the nofollow linker.
    for (const char* excluded : {"/s1", "/moved", "/noindex", "/nf", "/target"}) EXPECT_NE(c.SourceURL, excluded);
    EXPECT_EQ(c.SuggestedAnchor, "Target heading");
    EXPECT_GE(c.ProjectedGain, 0);
    // Sources must come in non-increasing order of their own link score.
    if (i > 0) {
      EXPECT_GE(report->Recommendations[i - 1].SourceLinkScore, c.SourceLinkScore);
    }
  }
  // The home page is the strongest page without a link to the target.
  EXPECT_EQ(report->Recommendations[0].SourceURL, "/");
  EXPECT_GT(report->Recommendations[0].ProjectedGain, 0);
  EXPECT_GT(report->CurrentLinkScore, 0);
  // Adding the suggested links must raise the target's projected score above its current one.
  EXPECT_GT(report->ProjectedLinkScore, report->CurrentLinkScore);
  // Both increases are rounded to one decimal. The percentage divides by the current score, which
  // is why that score is checked above zero first.
  EXPECT_EQ(report->ScoreIncrease, core::RoundTo(report->ProjectedLinkScore - report->CurrentLinkScore, 1));
  EXPECT_EQ(report->PercentIncrease,
            core::RoundTo((report->ProjectedLinkScore - report->CurrentLinkScore) / report->CurrentLinkScore * 100, 1));
}

TEST(LinkSimulatorTest, MaximumLimitsRecommendations) {
  Site site;
  auto report = site.Recommend("/target", 2);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->Recommendations.size(), 2u);
}

TEST(LinkSimulatorTest, MissingBaselineIsRecomputed) {
  Site site;
  PageRankResult baseline = ComputePageRank(site.nodes, site.edges, 30, 0.85, 1e-7);
  // An empty baseline map makes the recommender compute its own. Exact equality means the
  // recomputed score must match a baseline built with these settings.
  auto report = RecommendInternalLinks("/target", site.nodes, site.edges, {}, 1);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->CurrentLinkScore, baseline.nodes.at("/target").LinkScore);
}

TEST(LinkSimulatorTest, UnknownTargetFails) {
  Site site;
  auto report = site.Recommend("/nowhere", 5);
  ASSERT_FALSE(report.has_value());
  // The error message names the URL that was looked up.
  EXPECT_EQ(report.error().Message(), "target url not found in crawled nodes: /nowhere");
}

TEST(LinkSimulatorTest, NoCandidateLeavesScoreUnchanged) {
  // / already links to /t, and /gone is a 404 marked not indexable, so no page qualifies as a
  // source.
  std::vector<db::CrawlNode> nodes = {Page("/", 0), Page("/t", 1), Page("/gone", 1, 404, false)};
  std::vector<db::CrawlEdge> edges = {Link("/", "/t")};
  PageRankResult baseline = ComputePageRank(nodes, edges, 30, 0.85, 1e-7);
  auto report = RecommendInternalLinks("/t", nodes, edges, baseline.nodes, 5);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->CurrentLinkScore, baseline.nodes.at("/t").LinkScore);
  EXPECT_EQ(report->ProjectedLinkScore, report->CurrentLinkScore);
  EXPECT_EQ(report->ScoreIncrease, 0);
  EXPECT_EQ(report->PercentIncrease, 0);
  // Even with no recommendations, every field is serialized, with zero increases and an empty
  // recommendations array.
  EXPECT_EQ(core::DumpJSON(ToJson(*report)),
            R"({"target_url":"/t","target_title":"","current_link_score":100,"projected_link_score":100,)"
            R"("score_increase":0,"percent_increase":0,"recommendations":[]})");
}

TEST(LinkSimulatorTest, SuggestedAnchor) {
  struct Case {
    const char* h1;
    const char* title;
    std::string anchor;
  };
  // The H1 is used when it has text after trimming, otherwise the trimmed title, otherwise the
  // fixed fallback. A 70-character H1 is cut to its first 60 characters followed by "...".
  const Case cases[] = {
      {" Heading ", "Title", "Heading"},
      {"   ", " Title\t", "Title"},
      {"", " ", "Learn more"},
      {"0123456789012345678901234567890123456789012345678901234567890123456789", "",
       "012345678901234567890123456789012345678901234567890123456789..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h1);
    db::CrawlNode target = Page("/t", 1);
    target.H1 = c.h1;
    target.Title = c.title;
    std::vector<db::CrawlNode> nodes = {Page("/", 0), target};
    // With no edges, / is the only other page and nothing links to the target yet, so exactly one
    // recommendation is expected.
    auto report = RecommendInternalLinks("/t", nodes, {}, {}, 5);
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->Recommendations.size(), 1u);
    EXPECT_EQ(report->Recommendations[0].SuggestedAnchor, c.anchor);
  }
}

}  // namespace
}  // namespace vantrel::analysis
