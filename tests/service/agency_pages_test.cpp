// The agency pages built from a real SQLite store: per-site figures, the
// domain fallbacks and the failure texts.
#include "service/agency_pages.h"

#include <gtest/gtest.h>

#include "db/sqlite_store.h"
#include "support/fixture_server.h"

namespace vantrel::service {
namespace {

// One background context shared by every store call in these tests.
const core::Context bg = core::Context::Background();

// Builds a minimal stored page whose normalized URL equals its URL and which is indexable exactly
// when its status is 200.
db::CrawlNode Node(const std::string& crawl, const std::string& url, int64_t status, int64_t ms = 100) {
  db::CrawlNode n;
  n.CrawlID = crawl;
  n.URL = url;
  n.NormalizedURL = url;
  n.StatusCode = status;
  n.ResponseTimeMs = ms;
  n.Title = "A page";
  n.IsIndexable = status == 200;
  return n;
}

class AgencyPagesTest : public ::testing::Test {
 protected:
  // The store is an SQLite file in a per-test temporary directory. Crawl "you" holds four pages
  // (two 200s, a 301, a 404) and "them" holds two (a 200 and a 500), all at 120 ms.
  void SetUp() override {
    auto s = db::NewSQLiteStore(dir_.File("agency.db"));
    ASSERT_TRUE(s) << s.error().Message();
    store_ = std::move(*s);
    ASSERT_TRUE(store_->SaveNodesBatch(bg, {Node("you", "https://you.example/", 200, 120),
                                            Node("you", "https://you.example/a", 200, 120),
                                            Node("you", "https://you.example/old", 301, 120),
                                            Node("you", "https://you.example/gone", 404, 120)}));
    ASSERT_TRUE(store_->SaveNodesBatch(bg, {Node("them", "https://them.example/", 200, 120),
                                            Node("them", "https://them.example/x", 500, 120)}));
  }

  testing::TempDir dir_;
  std::unique_ptr<db::Store> store_;
};

TEST_F(AgencyPagesTest, ShowdownFromTheStore) {
  // Expected figures: indexable 2 of 4 and 1 of 2 is 50.0% each side; the single 301 is 1 of 4 =
  // 25.0%. Equal 120 ms averages read "Tied", and a field no node sets reads Missing on both
  // sides.
  auto html = GenerateCompetitorShowdownHTMLFromStore(bg, store_.get(), "you", "them", {.AgencyName = "Acme"});
  ASSERT_TRUE(html) << html.error().Message();
  for (const char* part : {"<title>Competitor Showdown — you.example vs them.example</title>",
                           "50.0% <span class=\"sub\">(2 / 4)</span>", "50.0% <span class=\"sub\">(1 / 2)</span>",
                           "25.0% <span class=\"sub\">(1 hops)</span>", "0.0% <span class=\"sub\">(0 hops)</span>",
                           "1 broken links", "120 ms</td><td>120 ms</td><td class=\"adv\">Tied",
                           "<span class=\"missing\">Missing</span></td><td><span class=\"missing\">Missing</span>"
                           "</td><td class=\"adv\">Both Missing"}) {
    EXPECT_NE(html->find(part), std::string::npos) << part;
  }
}

TEST_F(AgencyPagesTest, GraderPageFromTheStore) {
  auto html = GenerateLeadCaptureWidgetHTMLFromStore(bg, store_.get(), "you", "/api/lead-capture", {});
  ASSERT_TRUE(html) << html.error().Message();
  // The "&" in the title is HTML-escaped. The page count covers every stored node whatever its
  // status, and the webhook URL is embedded as a JavaScript string.
  EXPECT_NE(html->find("<title>Website &amp; AI Search Grader — you.example</title>"), std::string::npos);
  EXPECT_NE(html->find("4 Pages Audited"), std::string::npos);
  EXPECT_NE(html->find("var WEBHOOK_URL = \"/api/lead-capture\";"), std::string::npos);

  // A crawl with no stored pages still gives a page, of the placeholder host.
  html = GenerateLeadCaptureWidgetHTMLFromStore(bg, store_.get(), "nothing", "", {});
  ASSERT_TRUE(html) << html.error().Message();
  EXPECT_NE(html->find(std::string(kUnknownSiteDomain)), std::string::npos);
  EXPECT_NE(html->find("0 Pages Audited"), std::string::npos);
}

TEST_F(AgencyPagesTest, FailureTexts) {
  // A null store is rejected with a fixed message before any query runs.
  EXPECT_EQ(GenerateLeadCaptureWidgetHTMLFromStore(bg, nullptr, "you", "", {}).error().Message(),
            "store not initialized");
  EXPECT_EQ(GenerateCompetitorShowdownHTMLFromStore(bg, nullptr, "you", "them", {}).error().Message(),
            "store not initialized");
  // Closing the store makes later reads fail. The grader wraps the failure with "fetch nodes: ",
  // and the showdown names the first crawl it was loading; both carry the same underlying cause.
  ASSERT_TRUE(store_->Close());
  auto grader = GenerateLeadCaptureWidgetHTMLFromStore(bg, store_.get(), "you", "", {});
  ASSERT_FALSE(grader);
  EXPECT_TRUE(grader.error().Message().starts_with("fetch nodes: ")) << grader.error().Message();
  auto showdown = GenerateCompetitorShowdownHTMLFromStore(bg, store_.get(), "you", "them", {});
  ASSERT_FALSE(showdown);
  EXPECT_TRUE(showdown.error().Message().starts_with("load nodes for you: ")) << showdown.error().Message();
  ASSERT_NE(showdown.error().Cause(), nullptr);
  EXPECT_EQ(showdown.error().Cause()->Message(), grader.error().Cause()->Message());
}

}  // namespace
}  // namespace vantrel::service
