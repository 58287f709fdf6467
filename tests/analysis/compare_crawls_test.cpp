/*
 * Drives CompareCrawls with one-URL crawl pairs and with whole crawls, then checks the JSON that
 * ToJson builds. Each table case pairs one URL's baseline node and current node with the delta
 * items expected, in order. The loop also checks that each per-type counter matches how often that
 * type appears in the list. The other tests cover the order of new and missing URLs, and show that
 * identical crawls give zero counts and an empty item array.
 */
#include "analysis/compare_crawls.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel::analysis {
namespace {

// The node is indexable exactly when its status is 200, and its H1 equals its title, so a case
// differs only in what it changes. LinkScore 50 gives the score cases a known start.
db::CrawlNode Page(const std::string& path, int64_t status = 200, const std::string& title = "Page") {
  db::CrawlNode n;
  n.URL = "https://site.test" + path;
  n.NormalizedURL = n.URL;
  n.StatusCode = status;
  n.IsIndexable = status == 200;
  n.Title = title;
  n.H1 = title;
  n.LinkScore = 50;
  return n;
}

struct Transition {
  const char* name;
  db::CrawlNode baseline;
  db::CrawlNode current;
  std::vector<std::string> types;
  std::vector<std::string> summaries;
};

// Takes the node by value and returns the changed copy, so one base node can seed many cases.
db::CrawlNode With(db::CrawlNode n, auto change) {
  change(n);
  return n;
}

TEST(CompareCrawlsTest, OneURLBetweenTwoCrawls) {
  const db::CrawlNode home = Page("/");
  // A status regression or lost indexability is reported alone even when the title also changed,
  // and an error that stays an error is no regression. A drop of exactly 15 points counts, while
  // 14.9 does not, and 45.3 - 30.3 still counts although in doubles it comes out a little under
  // 15. Several metadata changes share one item, with quotes and newlines escaped.
  const Transition cases[] = {
      {"unchanged", home, home, {}, {}},
      {"status regression wins over lost title",
       home,
       With(Page("/", 404, ""), [](auto& n) { n.H1 = ""; }),
       {"status_regression"},
       {"HTTP status regressed from 200 to 404"}},
      {"a redirect that now fails regresses", Page("/", 301), Page("/", 500), {"status_regression"},
       {"HTTP status regressed from 301 to 500"}},
      {"an error that stays an error is no regression", Page("/", 404), Page("/", 410), {}, {}},
      {"lost indexability wins over a changed title",
       home,
       With(home, [](auto& n) { n.IsIndexable = false; n.IndexabilityReason = "Noindex (Meta Robots)"; n.Title = "X"; }),
       {"indexability_change"},
       {"Indexability lost: Noindex (Meta Robots)"}},
      {"a drop of exactly 15 points", With(home, [](auto& n) { n.LinkScore = 80; }),
       With(home, [](auto& n) { n.LinkScore = 65; }), {"authority_drop"},
       {"Internal LinkScore dropped by 15.0 points (80.0 -> 65.0)"}},
      {"a drop just under 15 points", With(home, [](auto& n) { n.LinkScore = 80; }),
       With(home, [](auto& n) { n.LinkScore = 65.1; }), {}, {}},
      {"15 points whose binary difference falls short", With(home, [](auto& n) { n.LinkScore = 45.3; }),
       With(home, [](auto& n) { n.LinkScore = 30.3; }), {"authority_drop"},
       {"Internal LinkScore dropped by 15.0 points (45.3 -> 30.3)"}},
      {"title change quotes both titles", Page("/", 200, "A"), With(Page("/", 200, "B"), [](auto& n) { n.H1 = "A"; }),
       {"metadata_changed"}, {"Title changed from \"A\" to \"B\""}},
      {"every metadata change in one item", home,
       With(home, [](auto& n) { n.Title = "Say \"hi\"\n"; n.H1 = ""; n.Canonical = "https://site.test/other"; }),
       {"metadata_changed"},
       {"Title changed from \"Page\" to \"Say \\\"hi\\\"\\n\"; H1 changed from \"Page\" to \"\"; "
        "Canonical changed from \"\" to \"https://site.test/other\""}},
      {"authority drop and metadata change together", With(home, [](auto& n) { n.LinkScore = 90; }),
       With(home, [](auto& n) { n.LinkScore = 20; n.Canonical = "https://site.test/"; }),
       {"authority_drop", "metadata_changed"},
       {"Internal LinkScore dropped by 70.0 points (90.0 -> 20.0)",
        "Canonical changed from \"\" to \"https://site.test/\""}},
  };
  for (const Transition& c : cases) {
    SCOPED_TRACE(c.name);
    // Each crawl holds the one URL, so no item can be new or missing.
    const auto r = CompareCrawls("b", "c", {c.baseline}, {c.current});
    ASSERT_EQ(r.Items.size(), c.types.size());
    for (size_t i = 0; i < r.Items.size(); ++i) {
      EXPECT_EQ(r.Items[i].DeltaType, c.types[i]);
      EXPECT_EQ(r.Items[i].Summary, c.summaries[i]);
      // Every item carries both statuses and the current score, whatever its type.
      EXPECT_EQ(r.Items[i].BaselineStatus, c.baseline.StatusCode);
      EXPECT_EQ(r.Items[i].CurrentStatus, c.current.StatusCode);
      EXPECT_EQ(r.Items[i].CurrentScore, c.current.LinkScore);
    }
    auto count = [&](const char* type) { return std::count(c.types.begin(), c.types.end(), type); };
    EXPECT_EQ(r.StatusRegressionCount, count("status_regression"));
    EXPECT_EQ(r.IndexabilityDropCount, count("indexability_change"));
    EXPECT_EQ(r.AuthorityDropCount, count("authority_drop"));
    EXPECT_EQ(r.MetadataChangeCount, count("metadata_changed"));
    EXPECT_EQ(r.NewURLsCount + r.MissingURLsCount, 0);
  }
}

TEST(CompareCrawlsTest, NewURLsInCurrentOrderThenMissingInBaselineOrder) {
  const std::vector<db::CrawlNode> baseline = {Page("/"), Page("/gone-1", 200, "Gone"), Page("/gone-2", 301, "")};
  std::vector<db::CrawlNode> current = {Page("/fresh", 200, ""), Page("/"), Page("/fresh-2")};
  // NormalizedURL keeps the form without the query while URL gains one.
  current[0].URL = "https://site.test/fresh?utm=1";  // items name the fetched URL
  const auto r = CompareCrawls("crawl_1", "crawl_2", baseline, current);
  // Both crawls have three nodes: /fresh and /fresh-2 are new, and /gone-1 and /gone-2 are
  // missing.
  EXPECT_EQ(r.BaselineTotalURLs, 3);
  EXPECT_EQ(r.CurrentTotalURLs, 3);
  EXPECT_EQ(r.NewURLsCount, 2);
  EXPECT_EQ(r.MissingURLsCount, 2);
  ASSERT_EQ(r.Items.size(), 4u);
  EXPECT_EQ(r.Items[0].URL, "https://site.test/fresh?utm=1");
  EXPECT_EQ(r.Items[0].Summary, "New URL discovered in current crawl");
  // The side on which a URL is absent reports status 0.
  EXPECT_EQ(r.Items[0].BaselineStatus, 0);
  EXPECT_EQ(r.Items[1].URL, "https://site.test/fresh-2");
  EXPECT_EQ(r.Items[2].DeltaType, "missing");
  EXPECT_EQ(r.Items[2].URL, "https://site.test/gone-1");
  EXPECT_EQ(r.Items[2].BaselineTitle, "Gone");
  EXPECT_EQ(r.Items[2].CurrentStatus, 0);
  EXPECT_EQ(r.Items[3].Summary, "URL present in baseline crawl was not found in current crawl");
  EXPECT_EQ(r.Items[3].BaselineStatus, 301);

  // ToJson uses snake_case keys. Item 0, /fresh, has an empty current title and no baseline, so
  // neither title key appears. Item 3's baseline title is empty and is dropped too.
  const auto json = ToJson(r);
  EXPECT_EQ(json["baseline_crawl_id"], "crawl_1");
  EXPECT_EQ(json["new_urls_count"], 2);
  // Empty titles are left out.
  EXPECT_FALSE(json["items"][0].contains("baseline_title"));
  EXPECT_FALSE(json["items"][0].contains("current_title"));
  EXPECT_EQ(json["items"][1]["current_title"], "Page");
  EXPECT_EQ(json["items"][2]["baseline_title"], "Gone");
  EXPECT_FALSE(json["items"][3].contains("baseline_title"));
}

TEST(CompareCrawlsTest, IdenticalCrawlsGiveAnEmptyItemList) {
  const std::vector<db::CrawlNode> nodes = {Page("/"), Page("/a"), Page("/b", 404)};
  // Comparing a crawl with itself still gives items as a JSON array, empty, with every counter at
  // 0 and the totals filled in.
  const auto json = ToJson(CompareCrawls("b", "c", nodes, nodes));
  EXPECT_TRUE(json["items"].is_array());
  EXPECT_TRUE(json["items"].empty());
  for (const char* key : {"new_urls_count", "missing_urls_count", "status_regression_count", "indexability_drop_count",
                          "metadata_change_count", "authority_drop_count"}) {
    EXPECT_EQ(json[key], 0) << key;
  }
  EXPECT_EQ(json["baseline_total_urls"], 3);
}

}  // namespace
}  // namespace vantrel::analysis
