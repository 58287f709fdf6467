/*
 * Checks how redirect edges are assembled into chains. BuildRedirectChains takes crawled nodes,
 * which supply a status code for each hop, and edges whose rel marks them as redirects. It returns
 * ordered chains with loop and truncation flags, plus summary counts. Describe flattens each chain
 * into a short string, so a whole result can be compared in one assertion.
 */
#include "analysis/redirect_chains.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::analysis {
namespace {

db::CrawlEdge Redirect(const std::string& from, const std::string& to, const std::string& rel = "redirect") {
  return {.SourceURL = from, .TargetURL = to, .Rel = rel};
}

db::CrawlNode Node(const std::string& url, int64_t status) { return {.URL = url, .StatusCode = status}; }

// "a>b>c" per chain, a hop's status after ":" when crawled, "!" for a loop.
std::vector<std::string> Describe(const RedirectChainSummary& s) {
  std::vector<std::string> out;
  for (const auto& c : s.Chains) {
    std::string d;
    for (const auto& h : c.Hops) {
      if (!d.empty()) d += ">";
      // A hop with no crawled node has Crawled false and shows no status, as y does in the first
      // case.
      d += h.URL + (h.Crawled ? ":" + std::to_string(h.StatusCode) : "");
    }
    out.push_back(d + (c.IsLoop ? "!" : "") + (c.Truncated ? "..." : ""));
  }
  return out;
}

TEST(RedirectChainsTest, ChainsStartWhereNoRedirectPointsAndEndAtTheFirstNonRedirect) {
  // x, l1, l2 and m are all 301s, so every case shares one node set and only the edges change. y
  // is never crawled.
  const std::vector<db::CrawlNode> nodes = {Node("a", 301), Node("b", 302), Node("c", 200), Node("x", 301),
                                            Node("l1", 301), Node("l2", 301), Node("m", 301)};
  struct Case {
    const char* name;
    std::vector<db::CrawlEdge> edges;
    std::vector<std::string> want;
  };
  // In the ordering case, a>b>c has two redirects and leads. The two one-redirect chains then sort
  // by start URL, m before x.
  const Case cases[] = {
      {"one chain, statuses per hop, uncrawled end", {Redirect("a", "b"), Redirect("b", "c"), Redirect("x", "y")},
       {"a:301>b:302>c:200", "x:301>y"}},
      {"links that are not redirects are ignored", {Redirect("a", "b", "nofollow"), Redirect("x", "c")}, {"x:301>c:200"}},
      {"a later edge from a source replaces the earlier", {Redirect("a", "b"), Redirect("a", "c")}, {"a:301>c:200"}},
      {"a loop with no way in starts from its smallest URL", {Redirect("l2", "l1"), Redirect("l1", "l2")},
       {"l1:301>l2:301>l1:301!"}},
      {"a chain into a loop covers the loop", {Redirect("m", "l1"), Redirect("l1", "l2"), Redirect("l2", "l1")},
       {"m:301>l1:301>l2:301>l1:301!"}},
      {"most redirects first, then by start URL", {Redirect("x", "c"), Redirect("m", "c"), Redirect("a", "b"), Redirect("b", "c")},
       {"a:301>b:302>c:200", "m:301>c:200", "x:301>c:200"}},
      {"no redirects", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(BuildRedirectChains(nodes, c.edges)), c.want);
  }
}

TEST(RedirectChainsTest, CountsLoopsAndLongChainsAndStopsAtTheStepLimit) {
  std::vector<db::CrawlEdge> edges = {Redirect("l1", "l2"), Redirect("l2", "l1"), Redirect("a", "b"),
                                      Redirect("b", "c"), Redirect("d", "c")};
  // A straight run of kMaxChainSteps + 5 redirects from s0 forces the step limit.
  for (int i = 0; i < kMaxChainSteps + 5; ++i) edges.push_back(Redirect("s" + std::to_string(i), "s" + std::to_string(i + 1)));
  const auto s = BuildRedirectChains({}, edges);
  // Five chains are expected: the cut run, its rest, a>b>c, d>c and the loop. The cut run has the
  // most redirects, so it sorts first.
  ASSERT_EQ(s.Chains.size(), 5u);
  EXPECT_TRUE(s.Chains[0].Truncated);
  EXPECT_EQ(s.Chains[0].Redirects, kMaxChainSteps);
  EXPECT_EQ(s.Chains[0].Hops.front().URL, "s0");
  // The rest of a cut chain is a chain of its own, from where it stopped.
  EXPECT_EQ(s.Chains[0].Hops.back().URL, "s" + std::to_string(kMaxChainSteps));
  EXPECT_EQ(s.Chains[1].Hops.front().URL, "s" + std::to_string(kMaxChainSteps + 1));
  EXPECT_EQ(s.Chains[1].Hops.back().URL, "s" + std::to_string(kMaxChainSteps + 5));
  // Only the l1/l2 cycle is a loop. c is a shared end rather than a cycle, so a>b>c and d>c stay
  // separate chains, and d>c, with one redirect, is the only chain MultiHop leaves out.
  EXPECT_EQ(s.Loops, 1);
  EXPECT_EQ(s.MultiHop, 4);  // the long one and its rest, a>b>c and the loop
  EXPECT_EQ(s.MaxRedirects, kMaxChainSteps);
}

}  // namespace
}  // namespace vantrel::analysis
