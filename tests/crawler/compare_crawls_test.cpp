// Two real crawls of the test site, before and after a handful of changes
// to it, compared and verified as the desktop and the agents do.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "analysis/compare_crawls.h"
#include "analysis/feedback_loop.h"
#include "analysis/scorecard.h"
#include "crawler/engine.h"
#include "db/sqlite_store.h"
#include "support/test_site.h"

using namespace vantrel;
using vantrel::testing::FixtureRequest;
using vantrel::testing::FixtureResponse;
using vantrel::testing::TempDir;
using vantrel::testing::TestSite;

namespace {

const core::Context bg = core::Context::Background();

struct StoredCrawl {
  std::vector<db::CrawlNode> nodes;
  std::vector<db::CrawlEdge> edges;
  std::vector<db::AuditIssue> issues;
  analysis::SiteScorecard card;
};

StoredCrawl CrawlInto(db::SQLiteStore& store, const std::string& crawl_id, const std::string& seed) {
  crawler::CrawlerConfig cfg = crawler::DefaultCrawlerConfig();
  cfg.CrawlID = crawl_id;
  cfg.SeedURL = seed;
  cfg.Concurrency = 4;
  cfg.FrontierConfig.RequestsPerSecond = 0;
  auto engine = crawler::NewCrawlerEngine(cfg, &store, nullptr);
  EXPECT_TRUE(engine) << (engine ? "" : engine.error().Message());
  EXPECT_TRUE((*engine)->Start(bg));
  StoredCrawl c;
  c.nodes = *store.GetAllNodes(bg, crawl_id);
  c.edges = *store.GetAllInternalEdges(bg, crawl_id);
  c.issues = store.QueryIssues(bg, {.CrawlID = crawl_id, .Limit = 10000})->items;
  c.card = analysis::ComputeSiteScorecard(crawl_id, c.nodes, c.edges, c.issues);
  return c;
}

// A page in the test site's own layout and prose (the same navigation and
// footer links, the same words), so that changing one thing of a page
// changes nothing else.
std::string Page(const std::string& title, int words, const std::string& head = "") {
  static const char* kWords[] = {"crawler", "audit", "page", "site", "search", "index", "link", "content"};
  std::string text = "<p>";
  for (int i = 0; i < words; ++i) text += std::string(kWords[(i * 7) % 8]) + (i % 12 == 11 ? ". " : " ");
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><meta name=\"description\" content=\"" + title +
         ": a page of the test site with enough words to describe it properly for a search snippet.\">" + head +
         "</head><body><header><nav><a href=\"/\">Home</a> <a href=\"/about\">About</a> "
         "<a href=\"/products/\">Products</a> <a href=\"/blog/\">Blog</a></nav></header><main><h1>" +
         title + "</h1>" + text + "</p></main><footer><a href=\"/contact\">Contact</a> "
         "<a href=\"/legal.pdf\">Legal</a></footer></body></html>";
}

}  // namespace

TEST(CompareStoredCrawlsTest, RealCrawlsBeforeAndAfterASiteChange) {
  TestSite site;
  TempDir dir;
  auto store = std::move(*db::SQLiteStore::Open(dir.File("crawls.db")));
  const StoredCrawl before = CrawlInto(*store, "crawl_before", site.Seed());

  // A page removed, a title changed, a redirect added, a page set to noindex.
  auto& s = site.Server();
  s.Handle("/products/gadget", [](const FixtureRequest&) { return FixtureResponse::Html("<h1>Not found</h1>", 404); });
  s.Handle("/about", [](const FixtureRequest&) { return FixtureResponse::Html(Page("About Our Team", 320)); });
  s.Handle("/blog/first-post", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/blog/"); });
  s.Handle("/contact", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page("Contact", 40, "<meta name=\"robots\" content=\"noindex\">"));
  });
  const StoredCrawl after = CrawlInto(*store, "crawl_after", site.Seed());
  const std::string gadget = site.URL("/products/gadget");
  const std::set<std::string> changed = {gadget, site.URL("/about"), site.URL("/blog/first-post"),
                                         site.URL("/contact")};

  const auto diff = analysis::CompareCrawls("crawl_before", "crawl_after", before.nodes, after.nodes);
  std::map<std::string, std::pair<std::string, std::string>> changes;  // URL -> type, summary
  for (const auto& item : diff.Items) {
    EXPECT_TRUE(changes.emplace(item.URL, std::pair{item.DeltaType, item.Summary}).second) << item.URL;
  }
  EXPECT_EQ(changes, (std::map<std::string, std::pair<std::string, std::string>>{
                         {gadget, {"status_regression", "HTTP status regressed from 200 to 404"}},
                         {site.URL("/about"),
                          {"metadata_changed",
                           "Title changed from \"About Us\" to \"About Our Team\"; H1 changed from \"About Us\" to "
                           "\"About Our Team\""}},
                         {site.URL("/blog/first-post"),
                          {"indexability_change", "Indexability lost: Redirect (301 -> /blog/)"}},
                         {site.URL("/contact"), {"indexability_change", "Indexability lost: Meta Noindex"}},
                     }));
  EXPECT_EQ(diff.BaselineTotalURLs, diff.CurrentTotalURLs);
  EXPECT_EQ(diff.NewURLsCount + diff.MissingURLsCount + diff.AuthorityDropCount, 0);

  const auto loop = analysis::EvaluateFeedbackLoop("127.0.0.1", &before.card, &after.card, before.nodes, after.nodes,
                                                   before.edges, after.edges, before.issues, after.issues);
  const auto base_clusters = analysis::clusterDefects(before.nodes, before.edges, before.issues);
  const auto cur_clusters = analysis::clusterDefects(after.nodes, after.edges, after.issues);
  // A task concerns a changed page when its title or key names one, or when
  // the pages it lost (a win) or has (a regression) are changed pages.
  auto names_changed = [&](const analysis::VerifiedTaskItem& task) {
    for (const std::string& url : changed) {
      if (task.Title.find(url) != std::string::npos || task.ClusterKey.find(url) != std::string::npos) return true;
    }
    const analysis::DefectCluster* b = base_clusters.Find(task.ClusterKey);
    const analysis::DefectCluster* c = cur_clusters.Find(task.ClusterKey);
    std::set<std::string> pages;
    if (task.Status == analysis::TaskStatus::kNewRegression) {
      pages.insert(c->SampleURLs.begin(), c->SampleURLs.end());
    } else {
      pages.insert(b->SampleURLs.begin(), b->SampleURLs.end());
      if (c) {
        for (const auto& u : c->SampleURLs) pages.erase(u);
      }
    }
    return !pages.empty() && std::includes(changed.begin(), changed.end(), pages.begin(), pages.end());
  };
  std::set<std::string> regressed_pages;
  for (const auto* list : {&loop.VerifiedWins, &loop.RemainingPriorities, &loop.GoneTasks}) {
    for (const auto& task : *list) {
      if (task.Status == analysis::TaskStatus::kOpen) continue;
      EXPECT_TRUE(names_changed(task)) << task.Status << " " << task.ClusterKey << ": " << task.Title;
      if (task.Status != analysis::TaskStatus::kNewRegression) continue;
      for (const auto& u : cur_clusters.Find(task.ClusterKey)->SampleURLs) regressed_pages.insert(u);
    }
  }
  for (const char* path : {"/products/gadget", "/contact"}) EXPECT_TRUE(regressed_pages.count(site.URL(path))) << path;
  const auto broken = std::find_if(loop.RemainingPriorities.begin(), loop.RemainingPriorities.end(),
                                   [](const auto& t) { return t.Status == analysis::TaskStatus::kNewRegression && t.RuleID == "broken_nav_link"; });
  ASSERT_NE(broken, loop.RemainingPriorities.end());
  EXPECT_EQ(broken->ClusterKey, "broken_nav_link|shared_nav_component|/* (Sitewide Component)|<main>|" + gadget);
  EXPECT_EQ(broken->Title, "Broken <main> link to " + gadget + " (Gadget) (New Regression)");
  EXPECT_EQ(broken->CurrentURLCount, 1) << "linked once, from the products page";
  EXPECT_GT(loop.NewRegressions, 1);
  // The findings of the removed and the redirected page are gone with
  // their pages, not fixed.
  EXPECT_GT(loop.TasksGone, 0);
  EXPECT_GE(loop.TotalURLsGone, loop.TasksGone);
  for (const auto& task : loop.GoneTasks) EXPECT_EQ(task.URLsFixedDelta, 0) << task.ClusterKey;
  EXPECT_EQ(loop.TasksStillOpen + loop.TasksResolved + loop.TasksPartiallyResolved + loop.TasksGone,
            loop.TotalTasksAssigned);
  EXPECT_EQ(loop.BaselineCrawlID, "crawl_before");
  EXPECT_EQ(loop.DimensionDeltas.size(), 6u);
}
