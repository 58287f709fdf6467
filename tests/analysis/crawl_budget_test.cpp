/*
 * Checks AnalyzeCrawlBudget: how a crawl's URLs split into valuable and wasted ones, the
 * efficiency score, which URLs count at all, and the parameter traps with their robots.txt lines,
 * along with the JSON from ToJson. Pages builds a run of healthy URLs and the cases change the
 * first few, so each share is easy to work out against the crawl size.
 */
#include "analysis/crawl_budget.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/site_scope.h"
#include "graph_fixture.h"

namespace vantrel::analysis {
namespace {

// Adds a byte size, 100 by default, so that wasted-byte sums can be traced.
db::CrawlNode Node(const std::string& url, int64_t status, bool indexable, int64_t size = 100) {
  db::CrawlNode n = testing::Page(url, 0, status, indexable);
  n.SizeBytes = size;
  return n;
}

std::vector<db::CrawlNode> Pages(int count) {
  std::vector<db::CrawlNode> nodes;
  for (int i = 0; i < count; ++i) nodes.push_back(Node("https://example.test/p" + std::to_string(i), 200, true));
  return nodes;
}

TEST(CrawlBudgetTest, CountsValuableAndWastedURLs) {
  // Six valuable pages out of twelve give a score of 50, and the sizes of the other six add up to
  // 10+20+40+80+160+320 = 630 wasted bytes. The 206 page and the status-0 page are wasted without
  // landing in any status bucket. Only the non-indexable 200 page counts as non-indexable, and the
  // 404 is a 4xx error even though it is marked indexable.
  std::vector<db::CrawlNode> nodes = Pages(6);
  nodes.push_back(Node("https://example.test/noindex", 200, false, 10));
  nodes.push_back(Node("https://example.test/moved", 301, false, 20));
  nodes.push_back(Node("https://example.test/missing", 404, true, 40));
  nodes.push_back(Node("https://example.test/broken", 503, false, 80));
  nodes.push_back(Node("https://example.test/failed", 0, false, 160));
  nodes.push_back(Node("https://example.test/partial", 206, true, 320));
  CrawlBudgetReport r = AnalyzeCrawlBudget(nodes);
  EXPECT_EQ(r.TotalCrawledURLs, 12);
  EXPECT_EQ(r.ValuableURLs, 6);
  EXPECT_EQ(r.CrawlEfficiencyScore, 50);
  EXPECT_EQ(r.WastedURLsCount, 6);
  EXPECT_EQ(r.WastedBytes, 630);
  EXPECT_EQ(r.NonIndexableCount, 1);
  EXPECT_EQ(r.Status3xxHops, 1);
  EXPECT_EQ(r.Status4xxErrors, 1);
  EXPECT_EQ(r.Status5xxErrors, 1);

  // Eight valuable URLs out of ten give 80.
  std::vector<db::CrawlNode> ten = Pages(8);
  ten.push_back(Node("https://example.test/a", 404, false));
  ten.push_back(Node("https://example.test/b", 500, false));
  EXPECT_EQ(AnalyzeCrawlBudget(ten).CrawlEfficiencyScore, 80);
}

TEST(CrawlBudgetTest, EmptyCrawl) {
  // An empty crawl scores 0 and keeps traps and recommendations as empty arrays.
  EXPECT_EQ(core::DumpJSON(ToJson(AnalyzeCrawlBudget({}))),
            R"({"total_crawled_urls":0,"valuable_urls":0,"crawl_efficiency_score":0,"wasted_urls_count":0,)"
            R"("wasted_bytes":0,"status_3xx_hops":0,"status_4xx_errors":0,"status_5xx_errors":0,)"
            R"("non_indexable_count":0,"traps":[],"robots_txt_recommendations":[]})");
}

// External link checks are not the site's crawl budget: a clean site with
// many outbound links is fully efficient.
TEST(CrawlBudgetTest, CountsTheSitesOwnURLsOnly) {
  // Only an external URL that answered gets the external-check reason, so other.test/y with status
  // 0 stays unmarked.
  auto node = [](std::string url, int64_t depth, int64_t status, bool indexable) {
    db::CrawlNode n;
    n.URL = n.NormalizedURL = std::move(url);
    n.Depth = depth;
    n.StatusCode = status;
    n.IsIndexable = indexable;
    // What the crawler stores for an external check that answered.
    if (status != 0 && n.URL.find("other.test") != std::string::npos) n.IndexabilityReason = db::kExternalCheckReason;
    return n;
  };
  const std::vector<db::CrawlNode> nodes = {
      node("http://site.test/", 0, 301, false),  // the seed redirects...
      node("https://www.site.test/", 0, 200, true),  // ...to the start page
      node("https://www.site.test/a", 1, 200, true),
      node("https://www.site.test/b", 1, 404, false),
      node("https://other.test/x", 2, 200, false),
      node("https://other.test/y", 2, 0, false),
      node("https://cdn.other.test/z", 2, 404, false),
  };
  const CrawlBudgetReport r = AnalyzeCrawlBudget(nodes);
  // The four site URLs, the redirecting seed among them, make up the total. The three other-host
  // URLs, including the one that never answered, count only in ExternalURLsChecked. Two valuable
  // URLs out of four give 50.
  EXPECT_EQ(r.TotalCrawledURLs, 4);
  EXPECT_EQ(r.ExternalURLsChecked, 3);
  EXPECT_EQ(r.ValuableURLs, 2);
  EXPECT_EQ(r.Status4xxErrors, 1);
  EXPECT_DOUBLE_EQ(r.CrawlEfficiencyScore, 50.0);
}

TEST(CrawlBudgetTest, ParameterTrapsByCountOrShare) {
  struct Case {
    const char* name;
    int crawl_size;
    std::vector<std::string> queries;  // put on the first pages of the crawl
    std::vector<std::string> trap_keys;
  };
  // A parameter is a trap when it appears on three URLs in any crawl, or on 5 percent of a crawl
  // of 20, but not on two URLs out of four. Names are trimmed, decoded and lower-cased, and each
  // is counted once per URL. Traps come most affected first: b on four URLs, then a on three,
  // while c on one URL is left out.
  const Case cases[] = {
      {"one URL of 20 is 5 percent", 20, {"page=2"}, {"page"}},
      {"one URL of 100 is too few", 100, {"page=2"}, {}},
      {"two URLs of 4: crawl too small for a share", 4, {"page=2", "page=3"}, {}},
      {"three URLs qualify on any crawl", 100, {"sort=a", "sort=b", "Sort=c"}, {"sort"}},
      {"a name counts once per URL", 100, {"Sort=a&sort=b", "sort=c", "x=1"}, {}},
      {"names are trimmed and decoded", 100, {"%20Ref%20=1", "ref=2", "REF=3&utm=1"}, {"ref"}},
      {"most affected first", 100, {"a=1&b=1", "b=2", "b=3", "a=2&b=4&c=1", "a=3"}, {"b", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<db::CrawlNode> nodes = Pages(c.crawl_size);
    for (size_t i = 0; i < c.queries.size(); ++i) nodes[i].NormalizedURL += "?" + c.queries[i];
    CrawlBudgetReport r = AnalyzeCrawlBudget(nodes);
    std::vector<std::string> keys;
    for (const ParameterTrap& t : r.Traps) keys.push_back(t.ParameterKey);
    EXPECT_EQ(keys, c.trap_keys);
    ASSERT_EQ(r.RobotsTxtRecommendations.size(), r.Traps.size());
    // The recommendations mirror the traps one for one, in the same order.
    for (size_t i = 0; i < r.Traps.size(); ++i) EXPECT_EQ(r.RobotsTxtRecommendations[i], r.Traps[i].SuggestedDisallow);
  }
}

TEST(CrawlBudgetTest, TrapFigures) {
  std::vector<db::CrawlNode> nodes = Pages(20);
  nodes[0].NormalizedURL += "?page=2";
  nodes[0].SizeBytes = 1234;
  // With NormalizedURL empty, the URL and its query are read instead.
  nodes[1].NormalizedURL = "";  // falls back to the URL
  nodes[1].URL += "?page=3";
  CrawlBudgetReport r = AnalyzeCrawlBudget(nodes);
  ASSERT_EQ(r.Traps.size(), 1u);
  // Two URLs out of twenty give 10 percent, and their sizes add up to 1234 + 100 = 1334 bytes.
  EXPECT_EQ(core::DumpJSON(ToJson(r.Traps[0])),
            R"({"parameter_key":"page","affected_urls_count":2,"percent_of_crawl":10,"wasted_bytes":1334,)"
            R"("suggested_disallow":"Disallow: /*?*page=*"})");
}

}  // namespace
}  // namespace vantrel::analysis
