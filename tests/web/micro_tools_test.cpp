// The four micro-tool routes over HTTP: their methods and refusals, their
// answers against fixture sites, the shared per-client budget, the crawl
// gate they share with the grader, and the guard a default service keeps.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "web/service_identity.h"
#include "web/web_fixture.h"
#include "web/web_input.h"

namespace vantrel::web {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::FixtureServer;

const char* const kToolRoutes[] = {"/api/tools/ai-bot-check", "/api/tools/redirect-checker", "/api/tools/seo-check",
                                   "/api/tools/llms-txt"};

// Lets the service fetch the loopback fixture sites.
void AllowPrivate(WebServerConfig& c) { c.AllowPrivateTargets = true; }

// Builds the body {"url": url}.
std::string Body(const std::string& url) { return core::Json{{"url", url}}.dump(); }

// Three pages: a home page linking to /docs/a and /old, /docs/a linking back home, and /old
// redirecting with 301 to /docs/a. The home title holds HTML entities for < & >.
void LinkedSite(FixtureServer& site) {
  site.Handle("/", [](const FixtureRequest&) {
    return FixtureResponse::Html(
        "<html><head><title>Tools &lt;&amp;&gt; home page of the site</title>"
        "<meta name=description content=\"The home page\"></head>"
        "<body><h1>Home</h1><a href=\"/docs/a\">A</a> <a href=\"/old\">old</a></body></html>");
  });
  site.Handle("/docs/a", [](const FixtureRequest&) {
    return FixtureResponse::Html("<html><head><title>Doc A</title></head><body><h1>A</h1><a href=\"/\">h</a></body></html>");
  });
  site.Handle("/old", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/docs/a"); });
}

TEST(MicroToolsTest, MethodsAndMissingURLs) {
  WebService web;
  for (const char* route : kToolRoutes) {
    SCOPED_TRACE(route);
    // Every method other than POST gets 405 with a fixed body.
    for (const char* method : {"GET", "PUT", "OPTIONS"}) {
      auto r = web.Send(method, route);
      EXPECT_EQ(r.status_code, 405) << method;
      EXPECT_EQ(r.body, "Method not allowed\n");
    }
    // Empty body, non-JSON, an array, no url key, an empty string, a number and null all give 400
    // "Missing URL".
    for (const char* body : {"", "not json", "[1]", "{}", "{\"url\":\"\"}", "{\"url\":5}", "{\"url\":null}"}) {
      auto r = web.Send("POST", route, body);
      EXPECT_EQ(r.status_code, 400) << body;
      EXPECT_EQ(r.body, "Missing URL\n") << body;
      EXPECT_EQ(r.headers.Get("X-Content-Type-Options"), "nosniff");
    }
  }
}

TEST(MicroToolsTest, AnswersAgainstASite) {
  FixtureServer site;
  LinkedSite(site);
  WebService web(AllowPrivate);

  // The key here is "URL" in capitals, and the call still succeeds.
  auto bots = web.Send("POST", "/api/tools/ai-bot-check", "{\"URL\":\"" + site.URL("/") + "\"}");
  ASSERT_EQ(bots.status_code, 200) << bots.body;
  EXPECT_EQ(bots.headers.Get("Content-Type"), "application/json");
  // Unlike the MCP endpoint, the tool routes send no CORS header.
  EXPECT_EQ(bots.headers.Get("Access-Control-Allow-Origin"), "");
  auto list = core::ParseJSON(bots.body).value();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0]["bot_name"], "Googlebot");
  EXPECT_EQ(list[0]["status_code"], 200);
  EXPECT_EQ(list[0]["block_type"], "none");

  auto trace = web.Send("POST", "/api/tools/redirect-checker", Body(site.URL("/old")));
  ASSERT_EQ(trace.status_code, 200) << trace.body;
  auto report = core::ParseJSON(trace.body).value();
  // /old redirects once, to /docs/a. The report gives 2 hops and that target as the final URL.
  EXPECT_EQ(report["hop_count"], 2);
  EXPECT_EQ(report["final_url"], site.URL("/docs/a"));
  // The service names its listening address when no public URL is set.
  EXPECT_EQ(site.Requests().back().Header("User-Agent"),
            "Vantrel/1.0 (+http://127.0.0.1:" + std::to_string(web.Port()) + ")");

  auto seo = web.Send("POST", "/api/tools/seo-check", Body(site.URL("/")));
  ASSERT_EQ(seo.status_code, 200) << seo.body;
  EXPECT_NE(seo.body.find("Tools \\u003c\\u0026\\u003e home"), std::string::npos) << "page texts are escaped";
  auto page = core::ParseJSON(seo.body).value();
  EXPECT_EQ(page["title"], "Tools <&> home page of the site");
  EXPECT_EQ(page["schema_types"], core::Json::array());

  auto pack = web.Send("POST", "/api/tools/llms-txt", Body(site.URL("/")));
  ASSERT_EQ(pack.status_code, 200) << pack.body;
  auto doc = core::ParseJSON(pack.body).value();
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  // The keys come back in this order, not sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{"domain", "base_url", "llms_txt", "llms_full_txt", "entity_grounding_html"}));
  EXPECT_NE(doc["llms_full_txt"].get<std::string>().find(site.URL("/docs/a")), std::string::npos);
  // The llms-txt tool keeps its crawl in the store under an id starting "tool_llms_".
  auto ids = web.store->ListCrawls(core::Context::Background());
  ASSERT_TRUE(ids);
  bool stored = false;
  for (const auto& c : *ids) stored = stored || c.CrawlID.starts_with("tool_llms_");
  EXPECT_TRUE(stored) << "the crawl stays in the store";

  // Nothing listens on port 1, so the fetch fails. The answer is 500 in plain text.
  auto dead = web.Send("POST", "/api/tools/seo-check", Body("http://127.0.0.1:1/"));
  EXPECT_EQ(dead.status_code, 500);
  EXPECT_EQ(dead.headers.Get("Content-Type"), "text/plain; charset=utf-8");
}

TEST(MicroToolsTest, AGuardedServiceFetchesNothingLocal) {
  FixtureServer inside;
  LinkedSite(inside);
  // The default guard: visitors' URLs reach public addresses only.
  WebService web([](WebServerConfig& c) { c.Limits.tools_burst = 100; });
  const std::string url = inside.URL("/");
  auto bots = web.Send("POST", "/api/tools/ai-bot-check", Body(url));
  ASSERT_EQ(bots.status_code, 200);
  const core::Json answers = core::ParseJSON(bots.body).value();
  // Each bot check reports connection_error, with "is not public" in its error.
  for (const auto& r : answers) {
    EXPECT_EQ(r["block_type"], "connection_error");
    EXPECT_NE(r["error"].get<std::string>().find("is not public"), std::string::npos);
  }
  auto trace = web.Send("POST", "/api/tools/redirect-checker", Body(url));
  ASSERT_EQ(trace.status_code, 200);
  EXPECT_NE(trace.body.find("is not public"), std::string::npos) << trace.body;
  auto seo = web.Send("POST", "/api/tools/seo-check", Body(url));
  EXPECT_EQ(seo.status_code, 500);
  EXPECT_NE(seo.body.find("is not public"), std::string::npos) << seo.body;
  const std::string port = std::to_string(inside.Port());
  // The loopback address written as a name, as IPv6, as a decimal integer, in octal, in hex and as
  // IPv4-mapped IPv6, plus a link-local address and two private ones. llms-txt refuses every one
  // with 422.
  for (const std::string& target :
       {url, "http://localhost:" + port + "/", "http://[::1]:" + port + "/", "http://2130706433:" + port + "/",
        "http://0177.0.0.1:" + port + "/", "http://0x7f.0.0.1:" + port + "/", "http://[::ffff:127.0.0.1]:" + port + "/",
        std::string("http://169.254.169.254/"), std::string("http://10.0.0.1/"), std::string("http://192.168.1.1/")}) {
    auto pack = web.Send("POST", "/api/tools/llms-txt", Body(target));
    EXPECT_EQ(pack.status_code, 422) << target;
    EXPECT_NE(pack.body.find("is not public"), std::string::npos) << pack.body;
  }
  // The fixture counted no requests, so every target was refused before any fetch.
  EXPECT_EQ(inside.Requests().size(), 0u) << "nothing was fetched";
}

TEST(MicroToolsTest, OneBudgetPerClientForAllFourTools) {
  FixtureServer site;
  LinkedSite(site);
  WebService web([](WebServerConfig& c) {
    c.AllowPrivateTargets = true;
    // All four routes draw on one bucket of 2 tokens that refills one per hour.
    c.Limits.tools_burst = 2;
    c.Limits.tools_interval = std::chrono::hours(1);
  });
  EXPECT_EQ(web.Send("POST", "/api/tools/redirect-checker", Body(site.URL("/"))).status_code, 200);
  EXPECT_EQ(web.Send("POST", "/api/tools/seo-check", Body(site.URL("/"))).status_code, 200);
  for (const char* route : kToolRoutes) {
    auto r = web.Send("POST", route, Body(site.URL("/")));
    EXPECT_EQ(r.status_code, 429) << route;
    // Retry-After is a whole number of at least 1.
    EXPECT_GE(std::stoi(r.headers.Get("Retry-After")), 1);
  }
  EXPECT_EQ(web.Send("POST", "/api/quick-grade", Body(site.URL("/"))).status_code, 200) << "the grader's budget is its own";
}

TEST(MicroToolsTest, TheGroundingCrawlWaitsAtTheGradersGate) {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  FixtureServer site;
  // Each request blocks until open is set. The handler counts waiters so the test knows the
  // grader's crawl has reached the site.
  site.HandlePrefix("/", [&](const FixtureRequest&) {
    std::unique_lock lock(mu);
    ++waiting;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
    return FixtureResponse::Html("<title>slow</title><h1>slow</h1>");
  });
  WebService web([](WebServerConfig& c) {
    c.AllowPrivateTargets = true;
    // The grader's gate allows one run and no queue.
    c.Limits.grader_running = 1;
    c.Limits.grader_queued = 0;
  });
  core::HttpResponse grade;
  std::thread running([&] { grade = web.Send("POST", "/api/quick-grade", Body(site.URL("/"))); });
  {
    std::unique_lock lock(mu);
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return waiting > 0; });
  }
  // The llms-txt crawl uses the same gate. With the one slot held and no queue, it gets 429 and
  // Retry-After.
  auto busy = web.Send("POST", "/api/tools/llms-txt", Body(site.URL("/")));
  EXPECT_EQ(busy.status_code, 429);
  EXPECT_FALSE(busy.headers.Get("Retry-After").empty());
  {
    // open is set under the lock and waiters are woken after it. The join then makes grade safe to
    // read.
    std::lock_guard lock(mu);
    open = true;
  }
  cv.notify_all();
  running.join();
  EXPECT_EQ(grade.status_code, 200);
  // Once the grade is done the slot is free, so the same call now succeeds.
  EXPECT_EQ(web.Send("POST", "/api/tools/llms-txt", Body(site.URL("/"))).status_code, 200);
}

TEST(MicroToolsTest, InputURLsAndTheServicesName) {
  EXPECT_EQ(normalizeWebInputURL("  example.com "), "https://example.com");
  EXPECT_EQ(normalizeWebInputURL("HTTPS://Example.com"), "HTTPS://Example.com") << "any letter case counts";
  EXPECT_EQ(normalizeWebInputURL(" \t"), "");
  // Keeps the port and lowercases the host.
  EXPECT_EQ(extractDomain("example.com:8443/path"), "example.com:8443");
  EXPECT_EQ(extractDomain("https://Sub.Example.com/x"), "sub.example.com");
  EXPECT_EQ(extractDomain("http://[bad"), "http://[bad") << "unparsable text comes back as given";

  // With no bind address the URL names localhost. An IPv6 bind address is put in brackets. A
  // PublicURL overrides both and loses its trailing slash.
  WebServerConfig c;
  c.Port = 8080;
  EXPECT_EQ(ServicePublicURL(c), "http://localhost:8080");
  c.BindAddress = "::1";
  EXPECT_EQ(ServicePublicURL(c), "http://[::1]:8080");
  c.PublicURL = "https://seo.example.com/";
  EXPECT_EQ(ServicePublicURL(c), "https://seo.example.com");

  EXPECT_EQ(CheckPublicURL("https://seo.example.com/").value(), "https://seo.example.com");
  // Rejected: no scheme, an ftp scheme, embedded CR LF, a space in the host, and an empty host.
  for (const char* bad : {"seo.example.com", "ftp://seo.example.com", "https://seo.example.com/\r\nX-Evil: 1",
                          "https://seo example.com", "https://"}) {
    EXPECT_FALSE(CheckPublicURL(bad)) << bad;
  }
  EXPECT_EQ(CheckContactEmail("hello@seo.example.com").value(), "hello@seo.example.com");
  // Rejected: no @, an empty local part, two @, embedded CR LF, angle brackets, a space, and an
  // empty domain.
  for (const char* bad : {"hello", "@example.com", "a@b@c", "a@b\r\nBcc: x", "<a@b.c>", "a b@c.d", "hello@"}) {
    EXPECT_FALSE(CheckContactEmail(bad)) << bad;
  }
}

}  // namespace
}  // namespace vantrel::web
