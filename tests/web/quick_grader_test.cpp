// The quick grader over HTTP against real sites on 127.0.0.1.
#include <gtest/gtest.h>

#include <future>

#include "web/latch.h"
#include "web/quick_grader.h"
#include "web/web_fixture.h"

namespace vantrel::web {
namespace {

// Lets graded URLs point at the loopback fixture servers, which the default configuration refuses.
void AllowPrivate(WebServerConfig& c) { c.AllowPrivateTargets = true; }

// Four linked pages, one with a missing title, one broken link, and an
// optional link to another site.
void SmallSite(testing::FixtureServer& site, std::string external_link = "") {
  // The link is captured by value because the handler is stored and runs after this function
  // returns. /gone has no handler, so it is the broken link, and /a has no title. Together /, /a,
  // /b and /gone make four site URLs.
  site.Handle("/", [external_link](const testing::FixtureRequest&) {
    return testing::FixtureResponse::Html(
        "<html><head><title>Home of the small site</title></head><body><h1>Home</h1>"
        "<a href=\"/a\">A</a> <a href=\"/b\">B</a> <a href=\"/gone\">Gone</a>" +
        (external_link.empty() ? std::string() : "<a href=\"" + external_link + "\">Elsewhere</a>") + "</body></html>");
  });
  site.Handle("/a", [](const testing::FixtureRequest&) {
    return testing::FixtureResponse::Html("<html><head></head><body><h1>A</h1><a href=\"/\">home</a></body></html>");
  });
  site.Handle("/b", [](const testing::FixtureRequest&) {
    return testing::FixtureResponse::Html(
        "<html><head><title>Page B of the small site</title></head><body><h1>B</h1><a href=\"/a\">A</a></body></html>");
  });
}

TEST(QuickGraderTest, GradesASiteAndStoresTheCrawl) {
  testing::FixtureServer elsewhere;
  elsewhere.Handle("/page", [](const testing::FixtureRequest&) { return testing::FixtureResponse::Html("<h1>x</h1>"); });
  testing::FixtureServer site;
  // Another host name for the loopback server: an external link check.
  const std::string external = "http://localhost:" + elsewhere.URL("/page").substr(std::string("http://127.0.0.1:").size());
  SmallSite(site, external);
  WebService web(AllowPrivate);
  // A bare host and port with white space around it gets the scheme (and
  // reaches nothing here: no server listens there any more).
  std::string host;
  {
    testing::FixtureServer gone;
    host = gone.URL("").substr(std::string("http://").size());
  }
  auto bare = web.Send("POST", "/api/quick-grade", "{\"URL\": \"  " + host + "  \"}");
  EXPECT_EQ(bare.status_code, 422);
  EXPECT_TRUE(bare.body.starts_with("Could not reach https://" + host + ": ")) << bare.body;

  // Unknown fields and any bytes after the JSON object are ignored.
  auto r = web.Send("POST", "/api/quick-grade", "{\"url\":\"" + site.URL("/") + "\",\"extra\":1} trailing bytes");
  ASSERT_EQ(r.status_code, 200) << r.body;
  EXPECT_EQ(r.headers.Get("Content-Type"), "application/json");
  // Unlike the MCP routes, this route sends no CORS header.
  EXPECT_EQ(r.headers.Get("Access-Control-Allow-Origin"), "");
  auto doc = core::ParseJSON(r.body);
  ASSERT_TRUE(doc);
  std::vector<std::string> keys;
  // Collects the keys in the order the parsed document yields them, so the comparison below fixes
  // the answer's field order.
  for (auto it = doc->begin(); it != doc->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"crawl_id", "report_url", "score", "grade", "top_issues", "total_urls",
                                            "scorecard"}));
  const std::string crawl_id = (*doc)["crawl_id"];
  EXPECT_TRUE(crawl_id.starts_with("web_grader_"));
  EXPECT_EQ((*doc)["report_url"], "/report/" + crawl_id);
  // Four URLs: the three pages plus the broken /gone link.
  EXPECT_EQ((*doc)["total_urls"].get<int>(), 4);
  EXPECT_TRUE((*doc)["top_issues"].is_array());
  EXPECT_LE((*doc)["top_issues"].size(), 3u);
  EXPECT_EQ((*doc)["grade"], (*doc)["scorecard"]["overall_grade"]);
  // The external link was checked and stored, but the grade counts the
  // site's own URLs only.
  auto nodes = web.store->GetAllNodes(core::Context::Background(), crawl_id);
  ASSERT_TRUE(nodes);
  // Five stored nodes: the four site URLs and the localhost link.
  EXPECT_EQ(nodes->size(), 5u);
  EXPECT_EQ((*doc)["scorecard"]["total_urls"], (*doc)["total_urls"]);
}

TEST(QuickGraderTest, RefusedAndUnreachableSitesGetAClearError) {
  testing::FixtureServer site;
  site.HandlePrefix("/", [](const testing::FixtureRequest&) { return testing::FixtureResponse::Html("<h1>x</h1>"); });
  {
    WebService guarded;  // the default: visitors' URLs reach public addresses only
    auto r = guarded.Send("POST", "/api/quick-grade", "{\"url\":\"" + site.URL("/") + "\"}");
    EXPECT_EQ(r.status_code, 422);
    EXPECT_NE(r.body.find("the address of 127.0.0.1 is not public"), std::string::npos) << r.body;
    EXPECT_EQ(site.Requests().size(), 0u) << "nothing was fetched";
  }
  WebService web(AllowPrivate);
  std::string dead;
  {
    testing::FixtureServer gone;  // its port refuses once it is gone
    dead = gone.URL("/");
  }
  auto r = web.Send("POST", "/api/quick-grade", "{\"url\":\"" + dead + "\"}");
  EXPECT_EQ(r.status_code, 422);
  // The message names the URL exactly as it was sent, scheme included.
  EXPECT_TRUE(r.body.starts_with("Could not reach " + dead + ": ")) << r.body;
}

TEST(QuickGraderTest, BadRequests) {
  WebService web;
  // A body that isn't a JSON object, or whose url is not a string, is invalid. An absent, blank or
  // null url is reported as missing.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Invalid JSON payload"},           {"not json", "Invalid JSON payload"},
      {"[1]", "Invalid JSON payload"},        {"{\"url\": 5}", "Invalid JSON payload"},
      {"{}", "Missing target URL"},           {"{\"url\": \"  \\t \"}", "Missing target URL"},
      {"{\"url\": null}", "Missing target URL"},
  };
  for (const auto& [body, message] : cases) {
    auto r = web.Send("POST", "/api/quick-grade", body);
    EXPECT_EQ(r.status_code, 400) << body;
    // Error bodies are the message followed by a line feed.
    EXPECT_EQ(r.body, std::string(message) + "\n") << body;
  }
}

TEST(QuickGraderTest, SchemeAndTopIssues) {
  EXPECT_EQ(WithDefaultScheme("example.com"), "https://example.com");
  EXPECT_EQ(WithDefaultScheme("http://a.b"), "http://a.b");
  EXPECT_EQ(WithDefaultScheme("HTTP://a.b"), "https://HTTP://a.b") << "the scheme check is case-sensitive";

  analysis::SiteScorecard none;
  EXPECT_TRUE(TopIssues(none).empty());  // nothing made up
  analysis::SiteScorecard five;
  // Five wins are added, and only the first three are kept, in their original order.
  for (int i = 0; i < 5; ++i) five.QuickestWins.push_back({.Description = "win " + std::to_string(i)});
  EXPECT_EQ(TopIssues(five), (std::vector<std::string>{"win 0", "win 1", "win 2"}));
}

TEST(QuickGraderTest, LimitsPerClientAndCrawlsAtOnce) {
  // The fixture handler blocks on the latch, which holds the first grading inside its crawl until
  // Open is called.
  Latch latch;
  testing::FixtureServer site;
  site.HandlePrefix("/", [&](const testing::FixtureRequest&) {
    latch.Wait();
    return testing::FixtureResponse::Html("<title>slow</title><h1>slow</h1>");
  });
  // One grading may run and none may wait. Each client gets two requests, refilled only after an
  // hour, so no refill happens during the test.
  WebService web([](WebServerConfig& c) {
    c.AllowPrivateTargets = true;
    c.Limits.grader_running = 1;
    c.Limits.grader_queued = 0;
    c.Limits.grader_burst = 2;
    c.Limits.grader_interval = std::chrono::hours(1);
  });
  const std::string body = "{\"url\":\"" + site.URL("/") + "\"}";
  core::HttpResponse first;
  std::thread running([&] { first = web.Send("POST", "/api/quick-grade", body); });
  // The second request is sent only after the handler has been entered, so the first grading is
  // already holding the single running slot.
  latch.WaitForVisitor();
  auto busy = web.Send("POST", "/api/quick-grade", body);
  EXPECT_EQ(busy.status_code, 429) << "one crawl at a time, no queue";
  EXPECT_FALSE(busy.headers.Get("Retry-After").empty());
  latch.Open();
  running.join();
  EXPECT_EQ(first.status_code, 200) << first.body;
  // The refused request above also spent a token. The first and busy requests used up both, so
  // this third one exceeds the burst.
  auto limited = web.Send("POST", "/api/quick-grade", body);
  EXPECT_EQ(limited.status_code, 429) << "a burst of two per client address";
  EXPECT_GE(std::stoi(limited.headers.Get("Retry-After")), 1);
}

TEST(QuickGraderTest, QueuedGradingsHoldNoThreadAndGet503WhenTheServiceStops) {
  Latch latch;
  testing::FixtureServer site;
  site.HandlePrefix("/", [&](const testing::FixtureRequest&) {
    latch.Wait();
    return testing::FixtureResponse::Html("<title>slow</title><h1>slow</h1>");
  });
  // The size of the queue of waiting gradings. The stop below must answer exactly this many with
  // 503.
  constexpr int kQueue = 3;
  // Two pool threads, one running grading and three queued. The burst and per-client long-running
  // limits are raised so they never turn a request away here.
  WebService web([](WebServerConfig& c) {
    c.AllowPrivateTargets = true;
    c.Limits.job_threads = 2;
    c.Limits.grader_running = 1;
    c.Limits.grader_queued = kQueue;
    c.Limits.grader_burst = 20;
    c.Limits.client_long_running = 16;
  });
  const std::string body = "{\"url\":\"" + site.URL("/") + "\"}";
  auto grade = [&] { return std::async(std::launch::async, [&] { return web.Send("POST", "/api/quick-grade", body); }); };
  auto running = grade();
  latch.WaitForVisitor();
  // Gradings until one is turned away at once: the queue is then full.
  std::vector<std::future<core::HttpResponse>> waiting;
  // Each grading that gets queued blocks. The first one that returns within 300 ms was refused
  // because the queue was full, and twenty attempts bound the loop.
  for (int i = 0; i < 20; ++i) {
    waiting.push_back(grade());
    if (waiting.back().wait_for(std::chrono::milliseconds(300)) == std::future_status::ready) break;
  }
  ASSERT_EQ(waiting.back().wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the queue never filled";
  // One of the two pool threads runs the crawl; the waiting gradings hold
  // none, so a tool call still finds the other (long before the crawl,
  // held for up to a minute, could free one).
  core::HttpClient impatient({.timeout = std::chrono::seconds(20)});
  core::HttpRequest tool_call{.method = "POST", .url = web.URL("/api/mcp")};
  tool_call.body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_site_scorecard","arguments":{"crawl_id":"x"}}})";
  auto call = impatient.Do(core::Context::Background(), tool_call);
  ASSERT_TRUE(call) << call.error().Message();
  EXPECT_EQ(call->status_code, 200) << call->body;
  // A stop answers the waiting ones at once; the running one finishes.
  std::thread stopping([&] { (void)web.Stop(); });
  int stopped = 0, busy = 0;
  for (auto& f : waiting) {
    core::HttpResponse r = f.get();
    // Each waiting future is either a queued grading answered 503 by the stop or the grading
    // refused with 429 when the queue filled. Both kinds carry Retry-After.
    EXPECT_TRUE(r.status_code == 503 || r.status_code == 429) << r.status_code << " " << r.body;
    EXPECT_FALSE(r.headers.Get("Retry-After").empty());
    (r.status_code == 503 ? stopped : busy)++;
  }
  EXPECT_EQ(stopped, kQueue) << "every grading still waiting was answered 503";
  EXPECT_GE(busy, 1);
  latch.Open();
  // The running grading, released only now, still completes with 200.
  EXPECT_EQ(running.get().status_code, 200);
  stopping.join();
}

TEST(QuickGraderTest, ShutdownLetsARunningGradingFinishAndKeepsItsCrawl) {
  Latch latch;
  testing::FixtureServer site;
  site.HandlePrefix("/", [&](const testing::FixtureRequest&) {
    latch.Wait();
    return testing::FixtureResponse::Html("<title>t</title><h1>h</h1>");
  });
  testing::TempDir keep;
  // The database is copied into a directory that outlives the service, so the crawl can be read
  // after shutdown.
  const std::string db_path = keep.File("kept.db");
  std::string crawl_id;
  {
    WebService web(AllowPrivate);
    core::HttpResponse answer;
    std::thread running([&] { answer = web.Send("POST", "/api/quick-grade", "{\"url\":\"" + site.URL("/") + "\"}"); });
    latch.WaitForVisitor();
    // Stop begins while the grading is held in the fixture, and opening the latch then lets the
    // grading finish during shutdown.
    std::thread stopping([&] { (void)web.Stop(); });
    latch.Open();
    running.join();
    stopping.join();
    ASSERT_EQ(answer.status_code, 200) << answer.body;
    crawl_id = core::ParseJSON(answer.body).value()["crawl_id"];
    // The copy is made after both threads have joined, so the stop has completed. It happens
    // before the service and its directory are destroyed at the end of the block.
    std::filesystem::copy_file(web.dir.File("web.db"), db_path);
  }
  // A fresh store opened on the copy is queried with the crawl id taken from the answer.
  auto reopened = db::NewSQLiteStore(db_path);
  ASSERT_TRUE(reopened);
  auto nodes = (*reopened)->GetAllNodes(core::Context::Background(), crawl_id);
  ASSERT_TRUE(nodes);
  EXPECT_FALSE(nodes->empty()) << "the crawl's records were written before the store closed";
}

}  // namespace
}  // namespace vantrel::web
