// The stand-alone grader: its two routes called directly, and the whole
// service over HTTP, stopped while a grading runs.
#include "web/standalone_grader.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/http_client.h"
#include "core/strings.h"
#include "db/sqlite_store.h"
#include "support/fixture_server.h"
#include "web/client_limits.h"
#include "web/latch.h"

namespace vantrel::web {
namespace {

// The agency name holds HTML metacharacters so the pages can be checked for escaping, and the
// e-mail and webhook are looked for verbatim in the graded page.
const StandaloneGraderConfig kSite{.AgencyName = "Acme <SEO> & Co", .ContactEmail = "hi@acme.example",
                                   .WebhookURL = "https://hooks.acme.example/lead"};

// Home links to /a and to /gone, which has no handler, so the grading test expects three URLs in
// all: the home page, /a and the missing /gone.
void SmallSite(testing::FixtureServer& site) {
  site.Handle("/", [](const testing::FixtureRequest&) {
    return testing::FixtureResponse::Html(
        "<html><head><title>Home of the small site</title></head><body><h1>Home</h1>"
        "<a href=\"/a\">A</a> <a href=\"/gone\">Gone</a></body></html>");
  });
  site.Handle("/a", [](const testing::FixtureRequest&) {
    return testing::FixtureResponse::Html("<html><head></head><body><h1>A</h1><a href=\"/\">home</a></body></html>");
  });
}

// Each test gets a fresh SQLite store in its own temporary directory, plus a limiter allowing two
// gradings per client key per hour.
class GraderRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::NewSQLiteStore(dir_.File("grader.db"));
    ASSERT_TRUE(opened) << opened.error().Message();
    store_ = std::move(*opened);
  }

  // Builds the request the mux would see without any socket. The target gets "?query" only when a
  // query is given. The address is also the rate-limit key, so passing another address acts as
  // another client.
  WebResponse Get(const ServeMux& mux, const std::string& path, const std::string& query = "",
                  const std::string& client = "192.0.2.1") {
    WebRequest r;
    r.method = "GET";
    r.path = path;
    r.query = query;
    r.target = query.empty() ? path : path + "?" + query;
    r.client_ip = client;
    r.client_key = client;
    WebResponse w;
    mux.Serve(r, w);
    return w;
  }

  testing::TempDir dir_;
  std::unique_ptr<db::Store> store_;
  AdmissionGate gate_{2, 2};
  ClientRateLimiter limit_{std::chrono::hours(1), 2};
};

TEST_F(GraderRoutesTest, LandingPageRedirectsAndNotFound) {
  // The boolean in GraderEnv is the switch that makes the private-targets test refuse 127.0.0.1.
  // The grading test sets it false so the loopback fixture can be fetched.
  const ServeMux mux = BuildGraderMux(kSite, GraderEnv{store_.get(), true, &limit_}, &gate_);
  WebResponse w = Get(mux, "/");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(w.body.find("<title>Acme &lt;SEO&gt; &amp; Co — Website &amp; AI Search Grader</title>"),
            std::string::npos);
  EXPECT_NE(w.body.find("Provided by <strong>Acme &lt;SEO&gt; &amp; Co</strong>"), std::string::npos);
  EXPECT_NE(w.body.find("<form method=\"get\" action=\"/grade\"><input type=\"text\" name=\"url\" required autofocus"),
            std::string::npos);
  // The raw "<SEO>" appears nowhere, so every rendering of the name is escaped, not just the two
  // checked above.
  EXPECT_EQ(w.body.find("<SEO>"), std::string::npos);

  // Only exact routes match: "/grade/" with a trailing slash and "/index.html" both get the
  // plain-text 404.
  for (const char* path : {"/index.html", "/grade/", "/q"}) {
    w = Get(mux, path);
    EXPECT_EQ(w.status, 404) << path;
    EXPECT_EQ(w.body, "404 page not found\n") << path;
  }
  // A missing, empty, whitespace-only ("%20%09") or differently named parameter sends the visitor
  // back to the form instead of grading.
  for (const char* query : {"", "url=", "url=%20%09", "other=x"}) {
    w = Get(mux, "/grade", query);
    EXPECT_EQ(w.status, 302) << query;
    EXPECT_EQ(w.Get("Location"), "/") << query;
  }
}

TEST_F(GraderRoutesTest, GradesASiteIntoTheBrandedPage) {
  testing::FixtureServer site;
  SmallSite(site);
  const ServeMux mux = BuildGraderMux(kSite, GraderEnv{store_.get(), false, &limit_}, &gate_);
  // The URL is padded with spaces before escaping, so the route must unescape and trim it.
  WebResponse w = Get(mux, "/grade", "url=" + core::QueryEscape(" " + site.URL("/") + " "));
  ASSERT_EQ(w.status, 200) << w.body;
  EXPECT_EQ(w.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(w.body.find("Acme &lt;SEO&gt; &amp; Co Website &amp; AI Search Grader"), std::string::npos);
  EXPECT_NE(w.body.find("3 Pages Audited"), std::string::npos);
  EXPECT_NE(w.body.find("(hi@acme.example)"), std::string::npos);
  EXPECT_NE(w.body.find("var WEBHOOK_URL = \"https://hooks.acme.example/lead\";"), std::string::npos);

  auto crawls = store_->ListCrawls(core::Context::Background());
  ASSERT_TRUE(crawls);
  ASSERT_EQ(crawls->size(), 1u);
  EXPECT_TRUE(crawls->front().CrawlID.starts_with("live_grader_")) << crawls->front().CrawlID;
  EXPECT_EQ(crawls->front().TotalURLs, 3);

  // A bare host gets "https://" in front; nothing listens there any more,
  // and the page says so.
  std::string host;
  {
    testing::FixtureServer gone;
    host = gone.URL("").substr(std::string("http://").size());
  }
  w = Get(mux, "/grade", "url=" + host);
  EXPECT_EQ(w.status, 422);
  EXPECT_NE(w.body.find("Could not reach https://" + host + ": "), std::string::npos) << w.body;

  w = Get(mux, "/grade", "url=" + site.URL("/"));
  EXPECT_EQ(w.status, 429) << "a burst of two gradings per client address";
  // Retry-After is in whole seconds and is at least 1.
  EXPECT_GE(std::stoi(w.Get("Retry-After")), 1);
  EXPECT_EQ(Get(mux, "/grade", "url=" + site.URL("/"), "192.0.2.2").status, 200) << "another client may grade";
}

TEST_F(GraderRoutesTest, PrivateTargetsAreRefusedWithoutAFetch) {
  testing::FixtureServer site;
  SmallSite(site);
  const ServeMux mux = BuildGraderMux(kSite, GraderEnv{store_.get(), true, &limit_}, &gate_);
  WebResponse w = Get(mux, "/grade", "url=" + site.URL("/"));
  EXPECT_EQ(w.status, 422);
  EXPECT_EQ(w.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(w.body.find("the address of 127.0.0.1 is not public"), std::string::npos) << w.body;
  EXPECT_EQ(site.Requests().size(), 0u) << "nothing was fetched";
}

// Runs the whole service on an ephemeral port and cancels its context while a grading is blocked
// in the fixture. The grading must still answer 200, and the service must return success.
TEST(GraderServiceTest, StopLetsARunningGradingFinish) {
  Latch latch;
  testing::FixtureServer site;
  site.HandlePrefix("/", [&](const testing::FixtureRequest&) {
    latch.Wait();
    return testing::FixtureResponse::Html("<title>A slow home page</title><h1>Slow</h1>");
  });
  testing::TempDir dir;
  auto opened = db::NewSQLiteStore(dir.File("grader.db"));
  ASSERT_TRUE(opened);
  std::unique_ptr<db::Store> store = std::move(*opened);
  WebServerConfig server;
  server.Port = 0;
  server.BindAddress = "127.0.0.1";
  server.AllowPrivateTargets = true;
  server.Limits.job_threads = 2;
  std::promise<int> port;
  auto got = port.get_future();
  // The server reports its chosen port through the promise, and building base blocks on that
  // future until the server is listening.
  server.OnListening = [&port](int p) { port.set_value(p); };
  auto [ctx, stop] = core::WithCancel(core::Context::Background());
  core::Status result;
  // ctx is captured by copy, and result is read only after the thread is joined.
  std::thread service([&, ctx = ctx] { result = StartGraderServer(ctx, server, kSite, store.get()); });
  const std::string base = "http://127.0.0.1:" + std::to_string(got.get());

  core::HttpClient client({.timeout = std::chrono::seconds(60)});
  auto get = [&](const std::string& path) {
    auto r = client.Do(core::Context::Background(), {.method = "GET", .url = base + path});
    EXPECT_TRUE(r) << (r ? "" : r.error().Message());
    return r ? *r : core::HttpResponse{};
  };
  EXPECT_EQ(get("/").status_code, 200);
  EXPECT_EQ(get("/nothing").status_code, 404);

  core::HttpResponse graded;
  std::thread grading([&] { graded = get("/grade?url=" + core::QueryEscape(site.URL("/"))); });
  // Returns once the handler is parked in latch.Wait, so the cancel below lands while the grading
  // is in flight.
  latch.WaitForVisitor();
  // Stopping happens on its own thread and the latch opens right after, so the grading is released
  // regardless of when stop returns.
  std::thread stopping([&, stop = stop] { stop(); });
  latch.Open();
  grading.join();
  stopping.join();
  service.join();
  EXPECT_TRUE(result) << result.error().Message();
  EXPECT_EQ(graded.status_code, 200) << graded.body;
  // The slow page has no links, so only one page is audited.
  EXPECT_NE(graded.body.find("1 Pages Audited"), std::string::npos);
  (void)store->Close();
}

}  // namespace
}  // namespace vantrel::web
