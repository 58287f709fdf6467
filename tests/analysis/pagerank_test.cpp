/*
 * Checks the link-graph ranking against small hand-built crawls. Each test builds pages and links
 * with the fixture helpers, ranks them, and inspects the per-URL results and the summary. Rank
 * fixes the iteration count, damping and tolerance at the library defaults, so most tests differ
 * only in graph shape; two tests pass their own settings or use the edge-table overload. The cases
 * cover which links count as edges, how parallel links and dangling pages move rank, how raw rank
 * maps to a 0-100 link score, orphan detection, repeated URLs and the JSON layout of results.
 */
#include "analysis/pagerank.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <numeric>

#include "graph_fixture.h"

namespace vantrel::analysis {
namespace {

using testing::Link;
using testing::Page;

PageRankResult Rank(const std::vector<db::CrawlNode>& nodes, const std::vector<db::CrawlEdge>& edges) {
  return ComputePageRank(nodes, edges, kPageRankIterations, kPageRankDamping, kPageRankTolerance);
}

TEST(PageRankTest, EmptyCrawlGivesEmptyResult) {
  // The only link has no known page at either end, so it is dropped. The summary then reports zero
  // edges as well as zero nodes, and the empty depth map serialises as {}.
  PageRankResult r = Rank({}, {Link("/a", "/b")});
  EXPECT_TRUE(r.nodes.empty());
  EXPECT_EQ(r.summary.TotalNodes, 0);
  EXPECT_EQ(r.summary.TotalEdges, 0);
  EXPECT_EQ(r.summary.MaxLinkScoreURL, "");
  EXPECT_EQ(core::DumpJSON(ToJson(r.summary)),
            R"({"total_nodes":0,"total_edges":0,"orphan_pages":0,"max_link_score_url":"","depth_distribution":{}})");
}

TEST(PageRankTest, SingleNodeAndSymmetricPairScoreFull) {
  PageRankResult one = Rank({Page("/", 0)}, {});
  const NodeResult& home = one.nodes.at("/");
  // With one page the whole rank mass sits on it, and a lone page scores the full 100.
  EXPECT_DOUBLE_EQ(home.RawPageRank, 1.0);
  EXPECT_EQ(home.LinkScore, 100);
  EXPECT_FALSE(home.IsOrphan);
  EXPECT_EQ(one.summary.MaxLinkScoreURL, "/");

  PageRankResult pair = Rank({Page("/a", 0), Page("/b", 1)}, {Link("/a", "/b"), Link("/b", "/a")});
  EXPECT_EQ(pair.nodes.at("/a").RawPageRank, pair.nodes.at("/b").RawPageRank);
  EXPECT_EQ(pair.nodes.at("/a").LinkScore, 100);
  EXPECT_EQ(pair.nodes.at("/b").LinkScore, 100);
  EXPECT_EQ(pair.summary.MaxLinkScoreURL, "/a");  // first in input order on a tie
}

// A -> B from main content (1.0), A -> C from the footer (0.1), B -> A from
// the nav (0.35); C has no outlinks, so its rank is spread over every page.
// Expected values from a straightforward dense evaluation of 30 iterations.
TEST(PageRankTest, WeightsByPositionAndSpreadsDanglingRank) {
  PageRankResult r = Rank({Page("/a", 0), Page("/b", 1), Page("/c", 1)},
                          {Link("/a", "/b", 3), Link("/a", "/c", 5), Link("/b", "/a", 2)});
  EXPECT_NEAR(r.nodes.at("/a").RawPageRank, 0.45023596806284594, 1e-12);
  EXPECT_NEAR(r.nodes.at("/b").RawPageRank, 0.4314492468084, 1e-12);
  EXPECT_NEAR(r.nodes.at("/c").RawPageRank, 0.11831478512875367, 1e-12);
  // The link scores fit a min-max scale of the logarithm of raw rank, rounded to one decimal. For
  // /b: (ln 0.4314 − ln 0.1183) / (ln 0.4502 − ln 0.1183) = 1.2938 / 1.3364 ≈ 0.968, giving 96.8.
  // The lowest page gets 0 and the highest 100.
  EXPECT_EQ(r.nodes.at("/a").LinkScore, 100);
  EXPECT_EQ(r.nodes.at("/b").LinkScore, 96.8);
  EXPECT_EQ(r.nodes.at("/c").LinkScore, 0);
  // Dangling rank is spread over the pages rather than lost, so the raw ranks still sum to one.
  double sum = 0;
  for (const auto& [url, n] : r.nodes) sum += n.RawPageRank;
  EXPECT_NEAR(sum, 1.0, 1e-9);
  EXPECT_EQ(r.summary.MaxLinkScoreURL, "/a");
}

TEST(PageRankTest, NoIterationsLeavesEqualRanks) {
  // Zero iterations leave the uniform start of 1/N per page. Since the two ranks are equal, both
  // map to the top score of 100.
  PageRankResult r = ComputePageRank({Page("/a", 0), Page("/b", 1)}, {Link("/a", "/b")}, 0, 0.85, 1e-7);
  EXPECT_DOUBLE_EQ(r.nodes.at("/a").RawPageRank, 0.5);
  EXPECT_EQ(r.nodes.at("/a").LinkScore, 100);
  EXPECT_EQ(r.nodes.at("/b").LinkScore, 100);
}

TEST(PageRankTest, OnlyCountedLinksBecomeEdges) {
  struct Case {
    const char* name;
    std::vector<db::CrawlEdge> edges;
    int64_t total_edges;
    int64_t a_outlinks;
    int64_t b_inlinks;
  };
  // All cases run on the same three pages /a, /b and /c. Going by how the cases use it, Link's
  // third argument is a position code, the fourth a rel string and the fifth whether the link is
  // internal. Only followed internal links between two distinct known pages become edges. A
  // repeated source-target pair counts once, both in the edge total and in the per-page counts.
  // The nofollow token is matched in any letter case among several rel tokens, and a redirect rel
  // with position 0 still counts.
  const Case cases[] = {
      {"footer and main collapse into one", {Link("/a", "/b", 5), Link("/a", "/b", 3)}, 1, 1, 1},
      {"nofollow in any case", {Link("/a", "/b", 3, "NoFollow noopener")}, 0, 0, 0},
      {"external", {Link("/a", "/b", 3, "", false)}, 0, 0, 0},
      {"unknown source or target", {Link("/x", "/b"), Link("/a", "/x")}, 0, 0, 0},
      {"self-link", {Link("/a", "/a")}, 0, 0, 0},
      {"redirect counts", {Link("/a", "/b", 0, "redirect")}, 1, 1, 1},
      {"two targets", {Link("/a", "/b"), Link("/a", "/c"), Link("/c", "/b")}, 3, 2, 2},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failure with the case name, because all cases share one loop.
    SCOPED_TRACE(c.name);
    PageRankResult r = Rank({Page("/a", 0), Page("/b", 1), Page("/c", 1)}, c.edges);
    EXPECT_EQ(r.summary.TotalEdges, c.total_edges);
    EXPECT_EQ(r.nodes.at("/a").OutlinksCount, c.a_outlinks);
    EXPECT_EQ(r.nodes.at("/b").InlinksCount, c.b_inlinks);
  }
}

// The largest weight of parallel links is the one ranked: a footer link next
// to a main-content link to the same page weighs as much as the main link alone.
TEST(PageRankTest, ParallelLinksKeepLargestWeight) {
  std::vector<db::CrawlNode> nodes = {Page("/a", 0), Page("/b", 1), Page("/c", 1)};
  // The footer (5) and main (3) links to /b collapse to the main weight, so /b ranks exactly as
  // with the main link alone. The /a -> /c link gives /a a second outlink, so /b's share of /a's
  // rank depends on which weight is kept.
  PageRankResult both = Rank(nodes, {Link("/a", "/b", 5), Link("/a", "/b", 3), Link("/a", "/c", 0)});
  PageRankResult main_only = Rank(nodes, {Link("/a", "/b", 3), Link("/a", "/c", 0)});
  EXPECT_DOUBLE_EQ(both.nodes.at("/b").RawPageRank, main_only.nodes.at("/b").RawPageRank);
}

TEST(PageRankTest, OrphansAndDepthDistribution) {
  std::vector<db::CrawlNode> nodes = {Page("/", 0), Page("/linked", 1), Page("/hidden", 2), Page("/deep", 2)};
  // The two depth-2 pages differ only in the rel of their one inlink: /hidden is reached through a
  // nofollow link, /deep through a followed one.
  std::vector<db::CrawlEdge> edges = {Link("/", "/linked"), Link("/linked", "/hidden", 3, "nofollow"),
                                      Link("/linked", "/deep")};
  PageRankResult r = Rank(nodes, edges);
  EXPECT_FALSE(r.nodes.at("/").IsOrphan);  // the seed needs no inlinks
  EXPECT_FALSE(r.nodes.at("/linked").IsOrphan);
  EXPECT_TRUE(r.nodes.at("/hidden").IsOrphan);  // only a nofollow link reaches it
  EXPECT_FALSE(r.nodes.at("/deep").IsOrphan);
  EXPECT_EQ(r.summary.OrphanPages, 1);
  EXPECT_EQ(r.summary.TotalNodes, 4);
  // Only two of the three links count. The depth_distribution keys are depths written as strings,
  // counted over all four pages. /deep is expected to hold the highest link score.
  EXPECT_EQ(core::DumpJSON(ToJson(r.summary)),
            R"({"total_nodes":4,"total_edges":2,"orphan_pages":1,"max_link_score_url":"/deep",)"
            R"("depth_distribution":{"0":1,"1":1,"2":2}})");
}

TEST(PageRankTest, RepeatedURLResolvesToLastNode) {
  db::CrawlNode first = Page("/a", 3);
  db::CrawlNode second = Page("/a", 1);
  // /a appears twice. The summary counts both input records, but the result map keys by URL and
  // keeps the later record. Its depth is therefore 1 rather than 3, and the /b -> /a link lands on
  // that entry.
  PageRankResult r = Rank({first, Page("/b", 0), second}, {Link("/b", "/a")});
  EXPECT_EQ(r.summary.TotalNodes, 3);
  EXPECT_EQ(r.nodes.size(), 2u);
  EXPECT_EQ(r.nodes.at("/a").Depth, 1);
  EXPECT_EQ(r.nodes.at("/a").InlinksCount, 1);
}

// The record overload and the compact table rank alike over links of every
// kind that counts or does not.
TEST(PageRankTest, RecordsAndEdgeTableRankAlike) {
  const std::vector<db::CrawlNode> nodes = {Page("/", 0), Page("/a", 1), Page("/b", 1), Page("/c", 2),
                                            Page("/d", 3)};
  // The list mixes main, nav and footer positions, a duplicate pair, nofollow, external, a
  // self-link, links to and from the uncrawled /x, and a position value that needs more than 32
  // bits.
  const std::vector<db::CrawlEdge> edges = {
      Link("/", "/a", 2),  Link("/", "/b", 3),         Link("/", "/b", 5),
      Link("/a", "/c", 4), Link("/a", "/d", 3, "nofollow"), Link("/b", "/c", 0, "", false),
      Link("/c", "/c"),    Link("/c", "/x"),            Link("/x", "/d"),
      Link("/b", "/", 1),  Link("/c", "/", (int64_t{1} << 32) + 3),
  };
  const PageRankResult records = Rank(nodes, edges);
  const PageRankResult table =
      ComputePageRank(nodes, db::EdgeTable::From(edges), kPageRankIterations, kPageRankDamping, kPageRankTolerance);
  // Both results are compared through their JSON dumps. Every serialised field, not only rank,
  // must match between the record overload and EdgeTable::From.
  EXPECT_EQ(core::DumpJSON(ToJson(table.summary)), core::DumpJSON(ToJson(records.summary)));
  ASSERT_EQ(table.nodes.size(), records.nodes.size());
  for (const auto& [url, want] : records.nodes) {
    SCOPED_TRACE(url);
    EXPECT_EQ(core::DumpJSON(ToJson(table.nodes.at(url))), core::DumpJSON(ToJson(want)));
  }
  // /d is reached only by a nofollow link and by /x, which is not a crawled page, so it is an
  // orphan. /c's only counted inlink comes from /a; its external and self links are dropped.
  EXPECT_TRUE(records.nodes.at("/d").IsOrphan);
  EXPECT_EQ(records.nodes.at("/c").InlinksCount, 1);
}

TEST(PageRankTest, NodeResultJSON) {
  PageRankResult r = Rank({Page("/", 0)}, {});
  // The keys of a node result appear in this fixed order.
  EXPECT_EQ(core::DumpJSON(ToJson(r.nodes.at("/"))),
            R"({"url":"/","raw_pagerank":1,"link_score":100,"inlinks_count":0,"outlinks_count":0,"depth":0,)"
            R"("is_orphan":false})");
  // ToNodeMetrics turns the result map into metrics keyed by the same URLs, carrying LinkScore
  // over.
  auto metrics = ToNodeMetrics(r.nodes);
  EXPECT_EQ(metrics.at("/").LinkScore, 100);
}

}  // namespace
}  // namespace vantrel::analysis
