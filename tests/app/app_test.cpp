// The App against a real store and real sites on 127.0.0.1: crawls started
// and stopped through it, its events, its queries and its shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "db/sqlite_store.h"
#include "support/fixture_server.h"
#include "support/test_site.h"

namespace vantrel::app {
namespace {

using namespace std::chrono_literals;
using vantrel::testing::FixtureRequest;
using vantrel::testing::FixtureResponse;
using vantrel::testing::FixtureServer;
using vantrel::testing::TempDir;
using vantrel::testing::TestSite;

// Records what the App emits and logs.
class Shell {
 public:
  // Hands the App two callbacks that both capture this Shell, so the Shell must outlive any App
  // given the context. In AppTest, shell_ is declared before app_, so app_ is destroyed first, and
  // TearDown has already shut it down.
  ShellContext Context() {
    return {[this](std::string_view event, const core::Json& payload) {
              std::lock_guard lock(mu_);
              events_.push_back({std::string(event), payload});
              // Every event wakes every waiter, and each waiter re-checks its own predicate under
              // mu_. A waiter for one crawl therefore also wakes on another crawl's events and
              // simply waits again.
              cv_.notify_all();
            },
            [this](std::string_view line) {
              std::lock_guard lock(mu_);
              // Log lines wake nobody, since no waiting predicate reads log_. Tests read the log
              // only after a completed event has arrived.
              log_.emplace_back(line);
            }};
  }
  // The "crawl:completed" payloads once `count` have arrived; a safety net
  // of two minutes keeps a broken crawl from hanging the suite.
  std::vector<core::Json> WaitCompleted(size_t count) {
    std::unique_lock lock(mu_);
    // wait_for with a predicate also returns when the two minutes run out. The caller then gets
    // fewer than `count` payloads, which is why tests assert on the returned size instead of
    // trusting the wait.
    cv_.wait_for(lock, 120s, [&] { return Named(kCompletedEvent).size() >= count; });
    return Named(kCompletedEvent);
  }
  // Waits for a progress event of `crawl_id` with at least `crawled` pages.
  void WaitProgress(const std::string& crawl_id, int crawled) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 120s, [&] {
      for (const auto& p : Named(kProgressEvent)) {
        // A payload matches only if both the crawl id and the page count hold, so an earlier event
        // of the same crawl with fewer pages keeps the wait going. get<int> throws if
        // crawled_count is not a number.
        if (p["crawl_id"] == crawl_id && p["crawled_count"].get<int>() >= crawled) return true;
      }
      return false;
    });
  }
  // Returns a copy taken under the lock, so the caller can read it while the crawl keeps emitting
  // on other threads.
  std::vector<core::Json> Events(const std::string& name) {
    std::lock_guard lock(mu_);
    return Named(name);
  }
  std::vector<std::string> Log() {
    std::lock_guard lock(mu_);
    return log_;
  }

 private:
  // Must be called with mu_ held; every caller locks first. Payloads come back in arrival order,
  // so back() is the latest event of that name.
  std::vector<core::Json> Named(const std::string& name) const {
    std::vector<core::Json> out;
    for (const auto& [n, payload] : events_) {
      if (n == name) out.push_back(payload);
    }
    return out;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, core::Json>> events_;
  std::vector<std::string> log_;
};

// A second call on the same TempDir opens the same file, which the shutdown test relies on to read
// what the App wrote.
std::unique_ptr<db::Store> OpenStore(const TempDir& dir) {
  auto store = db::NewSQLiteStore(dir.File("vantrel.db"));
  EXPECT_TRUE(store) << store.error().Message();
  return std::move(*store);
}

// A site whose pages answer slowly: a crawl of it runs long enough to be
// stopped, paused or shut down in the middle.
void ServeSlowSite(FixtureServer& s, int pages) {
  s.Handle("/robots.txt", [](const FixtureRequest&) { return FixtureResponse::Text("User-agent: *\nAllow: /\n"); });
  // Every path answers with the same page of links to /page-0 up to /page-(pages-1), so the site
  // has the root plus `pages` distinct URLs. For example, 40 pages give 41 URLs.
  s.HandlePrefix("/", [pages](const FixtureRequest& req) {
    std::string links;
    for (int i = 0; i < pages; ++i) links += "<a href=\"/page-" + std::to_string(i) + "\">Page " + std::to_string(i) + "</a> ";
    auto r = FixtureResponse::Html("<html><head><title>Slow " + req.path + "</title></head><body>" + links + "</body></html>");
    // At 150 ms per response, two workers need at least about 41 × 0.15 / 2 ≈ 3 s for 41 pages.
    // That leaves time to stop or shut down a crawl in the middle.
    r.delay = 150ms;
    return r;
  });
}

// The error text of a result; empty on success.
template <typename T>
std::string ErrorText(const core::Result<T>& r) {
  // Turns results of different value types into one comparable string, so one table can check many
  // methods.
  return r ? std::string() : r.error().Message();
}

class AppTest : public ::testing::Test {
 protected:
  // Each test gets a fresh directory and store, whose ownership moves into the App.
  void SetUp() override { app_.startup(shell_.Context(), OpenStore(dir_)); }
  // Ends any running crawl while shell_ and dir_ still exist, since members are destroyed only
  // after TearDown.
  void TearDown() override { app_.shutdown(); }

  TempDir dir_;
  Shell shell_;
  App app_;
};

TEST_F(AppTest, CrawlOfTheTestSiteIsQueryableThroughEveryMethod) {
  TestSite site;
  // Per the crawl options tests, a max URLs of 0 keeps the default limit and a rate of 0 means no
  // rate limit, with 4 workers. The two false flags and the empty preset keep subdomains and JS
  // rendering off and the default user agent.
  auto id = app_.StartCrawlWithOptions(site.Seed(), 0, 4, 0, false, false, "");
  ASSERT_TRUE(id) << id.error().Message();
  EXPECT_TRUE(id->starts_with("crawl_"));
  // The id is active as soon as the start returns, long before the crawl completes.
  EXPECT_EQ(app_.ActiveCrawlID(), *id);

  auto completed = shell_.WaitCompleted(1);
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0]["crawl_id"], *id);
  const int64_t total = completed[0]["total_urls"].get<int64_t>();
  // Equal to the reachable path count, so the crawl covered the whole site and nothing beyond it.
  EXPECT_EQ(total, static_cast<int64_t>(TestSite::ReachablePaths().size()));
  auto progress = shell_.Events(kProgressEvent);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back()["crawl_id"], *id);
  EXPECT_EQ(progress.back()["state"], "completed");

  auto crawls = app_.ListCrawls();
  ASSERT_TRUE(crawls);
  ASSERT_EQ(crawls->size(), 1u);
  EXPECT_EQ(crawls->front().CrawlID, *id);

  // Status 0 and an empty text filter match every node; only 5 of them are returned from offset 0.
  auto page = app_.QueryNodes(*id, 0, "", 5, 0);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Nodes.size(), 5u);
  EXPECT_EQ(page->Total, total);  // the count of every match, not the page
  // A filter of 404 selects the whole 4xx class, as the loop checks: 410 / 100 is also 4.
  auto client_errors = app_.QueryNodes(*id, 404, "", 50, 0);  // the status class
  ASSERT_TRUE(client_errors);
  ASSERT_FALSE(client_errors->Nodes.empty());
  for (const auto& n : client_errors->Nodes) EXPECT_EQ(n.StatusCode / 100, 4) << n.URL;

  auto all_edges = app_.GetGraphEdges(*id, 0);
  ASSERT_TRUE(all_edges);
  ASSERT_GT(all_edges->size(), 3u);
  const int n = static_cast<int>(all_edges->size());
  // A limit above the edge count is capped at n, and a negative limit returns every edge, as 0 did
  // above.
  for (auto [limit, want] : {std::pair{3, 3}, {n, n}, {n + 200, n}, {-1, n}}) {
    auto edges = app_.GetGraphEdges(*id, limit);
    ASSERT_TRUE(edges);
    EXPECT_EQ(static_cast<int>(edges->size()), want) << "limit " << limit;
  }
  auto inlinks = app_.GetInlinks(*id, site.URL("/about"), 50);
  ASSERT_TRUE(inlinks);
  EXPECT_FALSE(inlinks->empty());
  auto outlinks = app_.GetOutlinks(*id, site.Seed(), 50);
  ASSERT_TRUE(outlinks);
  EXPECT_FALSE(outlinks->empty());

  auto stats = app_.GetIssueStats(*id);
  ASSERT_TRUE(stats);
  EXPECT_GT(stats->CriticalCount, 0);  // 4xx and 5xx pages
  // Total counts every critical issue even though at most 150 are returned.
  auto critical = app_.QueryIssues(*id, "critical", "", 150, 0);
  ASSERT_TRUE(critical);
  EXPECT_EQ(critical->Total, stats->CriticalCount);
  auto groups = app_.GetIssueGroups(*id, "", "");
  ASSERT_TRUE(groups);
  ASSERT_FALSE(groups->empty());
  // A limit of 0 here falls back to the default cap of 200 rather than returning none.
  auto by_rule = app_.QueryIssuesByRule(*id, groups->front().RuleID, 0);
  ASSERT_TRUE(by_rule);
  EXPECT_EQ(by_rule->Total, groups->front().Count);

  auto card = app_.GetSiteScorecard(*id);
  ASSERT_TRUE(card) << card.error().Message();
  EXPECT_EQ((*card)["crawl_id"], *id);
  EXPECT_EQ((*card)["total_urls"], total);
  EXPECT_EQ((*card)["dimensions"].size(), 6u);
  // "unreachable" is added only when nothing answered; the bare-host test shows it.
  EXPECT_FALSE(card->contains("unreachable"));

  ASSERT_TRUE(app_.DeleteCrawl(*id));
  EXPECT_TRUE(app_.ListCrawls()->empty());
}

TEST_F(AppTest, QueryIssuesByRuleReturnsAtMost200WithoutALimit) {
  // 230 pages with the same finding.
  FixtureServer s;
  // Only the root carries links, and no page has a title. TITLE_MISSING therefore fires on the
  // root and on all 230 linked pages, 231 in all.
  s.HandlePrefix("/", [](const FixtureRequest& req) {
    std::string links;
    if (req.path == "/") {
      for (int i = 0; i < 230; ++i) links += "<a href=\"/p" + std::to_string(i) + "\">p</a>";
    }
    return FixtureResponse::Html("<html><body><p>" + links + "</p></body></html>");
  });
  auto id = app_.StartCrawl(s.URL("/"), 0, 8, 0);
  ASSERT_TRUE(id);
  shell_.WaitCompleted(1);
  // A limit far above the total returns everything and gives the true Total to compare with.
  auto all = app_.QueryIssuesByRule(*id, "TITLE_MISSING", 1000);
  ASSERT_TRUE(all);
  ASSERT_GT(all->Total, 200);
  // Both zero and negative limits fall back to 200 issues, while Total still counts all matches.
  for (int limit : {0, -4}) {
    auto page = app_.QueryIssuesByRule(*id, "TITLE_MISSING", limit);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Issues.size(), 200u) << limit;
    EXPECT_EQ(page->Total, all->Total);
  }
  // A positive limit below the cap is used as given.
  EXPECT_EQ(app_.QueryIssuesByRule(*id, "TITLE_MISSING", 7)->Issues.size(), 7u);
}

TEST_F(AppTest, SecondStartStopsTheFirstAndBothComplete) {
  FixtureServer slow;
  ServeSlowSite(slow, 40);
  auto first = app_.StartCrawl(slow.URL("/"), 0, 2, 0);
  ASSERT_TRUE(first);
  // Waiting for the first page makes sure the first crawl is mid-way when the second start
  // arrives.
  shell_.WaitProgress(*first, 1);
  TestSite site;
  // Starting while a crawl runs stops that crawl; both still emit a completed event.
  auto second = app_.StartCrawl(site.Seed(), 0, 4, 0);
  ASSERT_TRUE(second);
  ASSERT_NE(*first, *second);
  EXPECT_EQ(app_.ActiveCrawlID(), *second);

  auto completed = shell_.WaitCompleted(2);
  ASSERT_EQ(completed.size(), 2u);
  std::set<std::string> ids;
  for (const auto& c : completed) ids.insert(c["crawl_id"].get<std::string>());
  EXPECT_EQ(ids, (std::set<std::string>{*first, *second}));
  for (const auto& c : completed) {
    if (c["crawl_id"] == *first) {
      // The slow site has 41 URLs, so any count below that means the crawl was stopped early.
      EXPECT_LT(c["total_urls"].get<int>(), 41);  // stopped early
    } else {
      EXPECT_EQ(c["total_urls"].get<size_t>(), TestSite::ReachablePaths().size());
    }
  }
  // The two crawls compared: the site named after the current crawl's seed,
  // and the documentation domain when neither crawl has a seed.
  auto report = app_.GetFeedbackLoopReport(*first, *second);
  ASSERT_TRUE(report) << report.error().Message();
  // The domain is the test site's host and port, without the scheme.
  EXPECT_EQ((*report)["domain"], site.Server().Origin().substr(std::string("http://").size()));
  EXPECT_EQ((*report)["baseline_crawl_id"], *first);
  EXPECT_EQ((*report)["current_crawl_id"], *second);
  EXPECT_EQ((*report)["dimension_deltas"].size(), 6u);
  auto unknown = app_.GetFeedbackLoopReport(*first, "crawl_none");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Message(), "crawl not found: crawl_none");

  // The stopped crawl ended with the context's error in the shell's log.
  auto log = shell_.Log();
  ASSERT_EQ(log.size(), 1u);
  // Exactly one line: the cancelled first crawl logs its context error, and the completed second
  // crawl logs nothing.
  EXPECT_EQ(log[0], "crawl engine stopped with: context canceled");
}

TEST_F(AppTest, CredentialsReachEveryRequestOfTheSite) {
  struct Case {
    std::string name;
    std::function<core::Result<std::string>(const std::string& url_without_scheme)> start;
  } cases[] = {
      {"credentials in the URL",
       [&](const std::string& rest) {
         return app_.StartCrawl("http://" + std::string(TestSite::kUser) + ":" + TestSite::kPassword + "@" + rest, 0,
                                2, 0);
       }},
      {"staging crawl",
       [&](const std::string& rest) {
         return app_.StartStagingCrawl("http://" + rest, 0, 2, 0, TestSite::kUser, TestSite::kPassword);
       }},
  };
  // shell_ keeps events from both cases within this one test, so the expected count grows by one
  // per case.
  size_t done = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh site per case means its request log holds only this case's requests.
    TestSite site;
    auto id = c.start(site.Seed().substr(std::string("http://").size()));
    ASSERT_TRUE(id);
    shell_.WaitCompleted(++done);
    auto requests = site.Server().Requests();
    ASSERT_FALSE(requests.empty());
    // Every request, including robots.txt, carried Basic credentials.
    for (const auto& r : requests) EXPECT_TRUE(r.Header("Authorization").starts_with("Basic ")) << r.path;
    // The protected page was read with the credentials, and none is stored.
    auto nodes = app_.QueryNodes(*id, 200, "/private/", 5, 0);
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->Nodes.size(), 1u);
    EXPECT_EQ(nodes->Nodes[0].URL.find(TestSite::kPassword), std::string::npos);
  }
}

TEST_F(AppTest, BareHostIsCrawledOverHTTPS) {
  std::string host;
  {
    // When this block ends, the server closes and its port is left with no listener.
    FixtureServer closed;  // a port where nothing listens once it is gone: the fetch fails at once
    host = closed.Origin().substr(std::string("http://").size());
  }
  // The surrounding spaces are trimmed, the bare host gets https and a trailing slash, and the
  // crawl is limited to one URL and one worker.
  auto id = app_.StartCrawl("  " + host + "  ", 1, 1, 0);
  ASSERT_TRUE(id);
  auto completed = shell_.WaitCompleted(1);
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0]["seed_url"], "https://" + host + "/");
  // Nothing answered: no grade, the gate failed, the seed's error first.
  auto card = app_.GetSiteScorecard(*id);
  ASSERT_TRUE(card) << card.error().Message();
  // begin() is the object's first key, so this checks that the seed's error leads the scorecard.
  EXPECT_EQ(card->begin().key(), "unreachable");
  EXPECT_FALSE((*card)["unreachable"].get<std::string>().empty());
  EXPECT_EQ((*card)["overall_grade"], "not graded");
  EXPECT_TRUE((*card)["overall_score"].is_null());
  EXPECT_EQ((*card)["build_gate_passed"], false);
}

TEST_F(AppTest, OtherSchemesAreRefusedBeforeCrawling) {
  // NormalizeStartURL keeps any typed scheme, so each of these reaches the crawler, which refuses
  // it by name.
  for (const std::string url : {"htp://example.com", "ftp://example.com/", "mailto:team@example.com"}) {
    auto id = app_.StartCrawlWithOptions(url, 0, 0, 0, false, false, "");
    ASSERT_FALSE(id) << url;
    EXPECT_TRUE(id.error().Message().starts_with("create crawler: unsupported URL scheme \""))
        << id.error().Message();
  }
  // A refused start leaves no crawl record and emits no completed event.
  EXPECT_TRUE(app_.ListCrawls()->empty());
  EXPECT_TRUE(shell_.Events(kCompletedEvent).empty());
}

TEST_F(AppTest, ScopedCrawlKeepsToItsScopeAndABadPatternStartsNothing) {
  TestSite site;
  auto id = app_.StartCrawlWithScope(site.Seed(), 0, 4, 0, false, false, "",
                                     {{"excludePatterns", {"/about"}}, {"checkExternalLinks", false}});
  ASSERT_TRUE(id) << id.error().Message();
  ASSERT_EQ(shell_.WaitCompleted(1).size(), 1u);
  auto nodes = app_.QueryNodes(*id, 0, "", 10'000, 0);
  ASSERT_TRUE(nodes);
  ASSERT_FALSE(nodes->Nodes.empty());
  for (const auto& n : nodes->Nodes) EXPECT_EQ(n.URL.find("/about"), std::string::npos) << n.URL;
  auto crawled = app_.GetCrawlSummary(*id);
  ASSERT_TRUE(crawled);

  // The refused start leaves the last crawl as it was: still the active one, no new crawl, no event.
  auto bad = app_.StartCrawlWithScope(site.Seed(), 0, 4, 0, false, false, "", {{"includePatterns", {"(docs"}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(),
            "scope: include pattern \"(docs\" is not a valid regular expression: missing ): (docs");
  EXPECT_EQ(app_.ActiveCrawlID(), *id);
  EXPECT_EQ(app_.ListCrawls()->size(), 1u);
  EXPECT_EQ(shell_.Events(kCompletedEvent).size(), 1u);
}

TEST_F(AppTest, AnUnknownCrawlIsAnErrorInEveryMethodThatReadsOne) {
  const std::string nope = "crawl_nope";
  // Each method is called right here, and only its error text is kept, empty on success.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"GetCrawlSummary", ErrorText(app_.GetCrawlSummary(nope))},
      {"GetIssueStats", ErrorText(app_.GetIssueStats(nope))},
      {"QueryNodes", ErrorText(app_.QueryNodes(nope, 0, "", 10, 0))},
      {"GetInlinks", ErrorText(app_.GetInlinks(nope, "https://a.test/", 10))},
      {"GetOutlinks", ErrorText(app_.GetOutlinks(nope, "https://a.test/", 10))},
      {"GetGraphEdges", ErrorText(app_.GetGraphEdges(nope, 10))},
      {"QueryIssues", ErrorText(app_.QueryIssues(nope, "", "", 10, 0))},
      {"QueryIssuesByRule", ErrorText(app_.QueryIssuesByRule(nope, "TITLE_MISSING", 0))},
      {"GetIssueGroups", ErrorText(app_.GetIssueGroups(nope, "", ""))},
      {"GetSiteScorecard", ErrorText(app_.GetSiteScorecard(nope))},
      {"GetFeedbackLoopReport", ErrorText(app_.GetFeedbackLoopReport(nope, nope))},
      {"ExportIssuesCSV", ErrorText(app_.ExportIssuesCSV(nope))},
  };
  for (const auto& [name, error] : calls) EXPECT_EQ(error, "crawl not found: crawl_nope") << name;
}

TEST_F(AppTest, EngineCreationFailureIsWrapped) {
  // An empty seed fails no scheme check but fails frontier set-up. The App wraps that error with
  // the "create crawler" prefix and keeps it as the cause.
  auto id = app_.StartCrawlWithOptions("", 0, 0, 0, false, false, "");
  ASSERT_FALSE(id);
  EXPECT_TRUE(id.error().Message().starts_with("create crawler: init frontier: ")) << id.error().Message();
  ASSERT_NE(id.error().Cause(), nullptr);
}

// Runs without the fixture so the App's scope can end after shutdown, while the shell and
// directory live on.
TEST(AppShutdownTest, StoppedCrawlKeepsItsLastPages) {
  TempDir dir;
  Shell shell;
  FixtureServer slow;
  ServeSlowSite(slow, 60);
  std::string id;
  {
    App app;
    app.startup(shell.Context(), OpenStore(dir));
    auto started = app.StartCrawl(slow.URL("/"), 0, 4, 0);
    ASSERT_TRUE(started);
    id = *started;
    // Three pages ensure the crawl has written pages before the shutdown interrupts it.
    shell.WaitProgress(id, 3);
    // Shutdown returns only after the stopped crawl has stored its pages and emitted its completed
    // event, which the checks below rely on.
    app.shutdown();
    // The crawl had written its pages and announced itself before the store
    // was closed.
    auto completed = shell.Events(kCompletedEvent);
    ASSERT_EQ(completed.size(), 1u);
    ASSERT_TRUE(completed[0].is_object());
    EXPECT_GE(completed[0]["total_urls"].get<int>(), 3);
    auto after = app.ListCrawls();
    // The store is closed by shutdown, so queries through the App fail.
    ASSERT_FALSE(after);  // closed
    auto reopened = OpenStore(dir);
    // Reopening the same file shows that what the stopped crawl counted was persisted.
    auto summary = reopened->GetSummary(core::Context::Background(), id);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->TotalURLs, completed[0]["total_urls"].get<int64_t>());
    ASSERT_TRUE(reopened->Close());
    // A start after shut-down has no store to write to.
    auto late = app.StartCrawl(slow.URL("/"), 0, 1, 0);
    ASSERT_FALSE(late);
    // Start methods report "database store is not initialized", while reading methods say "store
    // not initialized", as the next test also shows.
    EXPECT_EQ(late.error().Message(), "database store is not initialized");
  }
}

TEST(AppWithoutStoreTest, EveryStoreMethodSaysSo) {
  App app;
  Shell shell;
  // A null store: the App starts, but every store-backed method must refuse.
  app.startup(shell.Context(), nullptr);
  MethodTable table;
  // Each method is reached by name, with its arguments as a positional JSON array.
  RegisterAppMethods(app, table);
  struct Case {
    std::string method;
    core::Json args;
    std::string error;
  } cases[] = {
      {"StartCrawl", {"a.test", 0, 0, 0}, "database store is not initialized"},
      {"StartCrawlWithOptions", {"a.test", 0, 0, 0, false, false, ""}, "database store is not initialized"},
      {"StartStagingCrawl", {"a.test", 0, 0, 0, "u", "p"}, "database store is not initialized"},
      {"ListCrawls", core::Json::array(), "store not initialized"},
      {"GetCrawlSummary", {"c"}, "store not initialized"},
      {"DeleteCrawl", {"c"}, "store not initialized"},
      {"GetIssueStats", {"c"}, "store not initialized"},
      {"QueryNodes", {"c", 0, "", 10, 0}, "store not initialized"},
      {"GetInlinks", {"c", "u", 10}, "store not initialized"},
      {"GetOutlinks", {"c", "u", 10}, "store not initialized"},
      {"GetGraphEdges", {"c", 10}, "store not initialized"},
      {"QueryIssues", {"c", "", "", 10, 0}, "store not initialized"},
      {"QueryIssuesByRule", {"c", "R", 0}, "store not initialized"},
      {"GetIssueGroups", {"c", "", ""}, "store not initialized"},
      {"GetSiteScorecard", {"c"}, "store not initialized"},
      {"GetFeedbackLoopReport", {"a", "b"}, "store not initialized"},
      {"ExportIssuesCSV", {"c"}, "store not initialized"},
  };
  for (const auto& c : cases) {
    auto r = table.Call(c.method, c.args);
    ASSERT_FALSE(r) << c.method;
    EXPECT_EQ(r.error().Message(), c.error) << c.method;
  }
  // Crawl control without an engine does nothing, and the keyword report
  // needs no store.
  for (const char* method : {"StopCrawl", "PauseCrawl", "ResumeCrawl"}) {
    // With no crawl running, stopping, pausing and resuming each succeed and do nothing.
    EXPECT_TRUE(table.Call(method, core::Json::array())) << method;
  }
  // "red shoes" is the most frequent word pair in the text and also appears in the title, so it
  // leads top_bigrams with in_title true.
  auto report = table.Call("GetKeywordAlignment", {"https://a.test/red-shoes", "Red shoes", "Buy red shoes", "Red shoes",
                                                   {"Sizes"}, "red shoes for every day red shoes"});
  ASSERT_TRUE(report) << report.error().Message();
  EXPECT_EQ((*report)["url"], "https://a.test/red-shoes");
  EXPECT_EQ((*report)["top_bigrams"][0]["term"], "red shoes");
  EXPECT_TRUE((*report)["top_bigrams"][0]["in_title"].get<bool>());
  app.shutdown();
}

TEST_F(AppTest, URLChangesOfTwoCrawlsOfOneSite) {
  // The first crawl sees /, /kept, /retitled and /gone; the second sees /,
  // /kept, /retitled (new title and description), /broken (now a 404 and
  // linked from home) and /new, while /gone is no longer linked.
  std::atomic<int> version{1};
  FixtureServer s;
  s.Handle("/robots.txt", [](const FixtureRequest&) { return FixtureResponse::Text("User-agent: *\nAllow: /\n"); });
  auto page = [](const std::string& title, const std::string& desc, const std::string& body) {
    return FixtureResponse::Html("<html><head><title>" + title + "</title><meta name=\"description\" content=\"" +
                                 desc + "\"></head><body><h1>" + title + "</h1>" + body + "</body></html>");
  };
  s.HandlePrefix("/", [&](const FixtureRequest& req) {
    const bool v1 = version.load() == 1;
    if (req.path == "/") {
      return page("Home", "Home page",
                  v1 ? "<a href=\"/kept\">k</a><a href=\"/retitled\">r</a><a href=\"/gone\">g</a><a href=\"/broken\">b</a>"
                     : "<a href=\"/kept\">k</a><a href=\"/retitled\">r</a><a href=\"/new\">n</a><a href=\"/broken\">b</a>");
    }
    // A title starting with "=" checks that the CSV export guards formula-like cells.
    if (req.path == "/retitled") return v1 ? page("Old", "Old words", "") : page("=New", "New words", "");
    // /broken becomes a 404 only in the second version.
    if (req.path == "/broken" && !v1) return FixtureResponse::Html("<html><body>gone</body></html>", 404);
    // Every other path, such as /kept, /gone and /new, serves the same page in both versions, so
    // /kept shows no change.
    return page("Page " + req.path, "About " + req.path, "");
  });
  auto first = app_.StartCrawl(s.URL("/"), 0, 2, 0);
  ASSERT_TRUE(first) << first.error().Message();
  ASSERT_EQ(shell_.WaitCompleted(1).size(), 1u);
  // Switched only after the first crawl completed, so the first crawl saw version 1 alone.
  version = 2;
  auto second = app_.StartCrawl(s.URL("/"), 0, 2, 0);
  ASSERT_TRUE(second) << second.error().Message();
  ASSERT_EQ(shell_.WaitCompleted(2).size(), 2u);

  auto all = app_.QueryURLChanges(*first, *second, "", "", 0, 0);
  ASSERT_TRUE(all) << all.error().Message();
  // /new was added, /gone removed, and /retitled and /broken changed; /kept is unchanged and not
  // listed.
  EXPECT_EQ((*all)["counts"], (core::Json{{"added", 1}, {"removed", 1}, {"changed", 2}}));
  EXPECT_EQ((*all)["total"], 4);
  std::map<std::string, core::Json> by_url;
  for (const auto& item : (*all)["items"]) by_url[item["url"].get<std::string>()] = item;
  ASSERT_TRUE(by_url.contains(s.URL("/new")));
  EXPECT_EQ(by_url[s.URL("/new")]["kind"], "added");
  EXPECT_TRUE(by_url[s.URL("/new")]["before"].is_null());
  EXPECT_EQ(by_url[s.URL("/gone")]["kind"], "removed");
  EXPECT_EQ(by_url[s.URL("/gone")]["before"]["title"], "Page /gone");
  const core::Json& retitled = by_url[s.URL("/retitled")];
  // The fields are listed in a fixed order, which this comparison depends on.
  EXPECT_EQ(retitled["fields"], (core::Json{"title", "description", "h1"}));
  EXPECT_EQ(retitled["before"]["description"], "Old words");
  EXPECT_EQ(retitled["after"]["description"], "New words");
  const core::Json& broken = by_url[s.URL("/broken")];
  EXPECT_EQ(broken["before"]["status"], 200);
  EXPECT_EQ(broken["after"]["status"], 404);
  // A 404 page is not indexable.
  EXPECT_EQ(broken["after"]["indexable"], false);

  // Filters and paging: the counts stay those of the whole comparison.
  auto status = app_.QueryURLChanges(*first, *second, "changed", "status", 0, 0);
  ASSERT_TRUE(status);
  ASSERT_EQ((*status)["total"], 1);
  EXPECT_EQ((*status)["items"][0]["url"], s.URL("/broken"));
  EXPECT_EQ((*status)["counts"]["changed"], 2);
  // The only added row, /new, has no title change, so the title field filter leaves nothing.
  EXPECT_EQ((*app_.QueryURLChanges(*first, *second, "added", "title", 0, 0))["total"], 0);
  // With 4 items in all, this window holds only the last one, while total stays 4.
  auto second_page = app_.QueryURLChanges(*first, *second, "", "", 3, 3);
  ASSERT_TRUE(second_page);
  EXPECT_EQ((*second_page)["items"].size(), 1u);
  EXPECT_EQ((*second_page)["total"], 4);
  EXPECT_TRUE((*app_.QueryURLChanges(*first, *second, "", "", 10, 99))["items"].empty());

  using Bad = std::tuple<std::string, std::string, std::string, std::string, std::string>;
  // Query and export validate the same way and give the same message for each bad argument.
  for (const auto& [baseline, current, kind, field, want] :
       std::vector<Bad>{{"crawl_nope", *second, "", "", "crawl not found: crawl_nope"},
        {*first, "crawl_nope", "", "", "crawl not found: crawl_nope"},
        {*first, *second, "moved", "", "unknown kind: moved"},
        {*first, *second, "", "body", "unknown field: body"}}) {
    EXPECT_EQ(ErrorText(app_.QueryURLChanges(baseline, current, kind, field, 0, 0)), want);
    EXPECT_EQ(ErrorText(app_.ExportURLChangesCSV(baseline, current, kind, field)), want);
  }

  // The export holds the filtered rows (the 404 lost its title too), a
  // title that reads as a formula guarded.
  auto csv = app_.ExportURLChangesCSV(*first, *second, "changed", "title");
  ASSERT_TRUE(csv) << csv.error().Message();
  // Rows come in the crawl's order, which two fetchers at once leave open.
  std::set<std::string> lines;
  // Each line must end with '\n'; a final line without one fails the assertion.
  for (size_t at = 0, end; at < csv->size(); at = end + 1) {
    end = csv->find('\n', at);
    ASSERT_NE(end, std::string::npos);
    lines.insert(csv->substr(at, end - at));
  }
  // The header and two rows. The 404 row has empty after-values because the error page had no
  // title, description or h1, and "=New" comes out as "'=New".
  EXPECT_EQ(lines, (std::set<std::string>{
                       "url,kind,changed_fields,status_before,status_after,title_before,title_after,"
                       "description_before,description_after,h1_before,h1_after,canonical_before,canonical_after,"
                       "indexable_before,indexable_after,indexability_reason_before,indexability_reason_after",
                       s.URL("/retitled") + ",changed,title description h1,200,200,Old,'=New,Old words,New words,Old,"
                                            "'=New,,,true,true,Indexable,Indexable",
                       s.URL("/broken") + ",changed,status title description h1 indexability,200,404,Page /broken,,"
                                          "About /broken,,Page /broken,,,,true,false,Indexable,"}));
  // The set ignores order, so this checks separately that the header comes first.
  EXPECT_TRUE(csv->starts_with("url,kind,"));
}

}  // namespace
}  // namespace vantrel::app
