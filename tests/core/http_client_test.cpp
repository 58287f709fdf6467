/*
 * Exercises HttpClient against a local FixtureServer whose handlers are registered in SetUp. They
 * serve a page with extra headers, a large gzip body, a two-hop redirect chain, a slow answer, a
 * dropped connection and an echo of what the client sent. Each test builds clients with different
 * options and checks status, headers and body. It also covers body caps, redirect limits,
 * connection reuse, timeouts and cancellation, and error message prefixes. The last tests cover
 * the public-address guard, proxy use from the environment and the want_body hook. gtest builds a
 * new fixture, and so a new server, for every test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/http_client.h"
#include "support/fixture_server.h"

using namespace vantrel::core;
using vantrel::testing::FixtureRequest;
using vantrel::testing::FixtureResponse;
using vantrel::testing::FixtureServer;
using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Serves HTML plus two headers that ReadsStatusHeadersAndBody reads back by lower-case name.
    server.Handle("/page", [](const FixtureRequest&) {
      auto r = FixtureResponse::Html("<h1>hi</h1>");
      r.headers.emplace_back("X-Robots-Tag", "noindex");
      r.headers.emplace_back("Link", "<https://a/>; rel=canonical");
      return r;
    });
    // 100000 identical bytes compress to a small body, so it is the decoded size, not the wire
    // size, that meets the cap.
    server.Handle("/gz", [](const FixtureRequest&) {
      auto r = FixtureResponse::Text(std::string(100000, 'z'));
      r.gzip = true;
      return r;
    });
    // /r1 redirects to /r2, which redirects to /page: two hops end at a 200.
    server.Handle("/r1", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/r2"); });
    server.Handle("/r2", [](const FixtureRequest&) { return FixtureResponse::Redirect(302, "/page"); });
    // The 3 s delay outlasts every timeout and cancel used below (200 ms, 100 ms and 150 ms).
    server.Handle("/slow", [](const FixtureRequest&) {
      auto r = FixtureResponse::Text("late");
      r.delay = 3s;
      return r;
    });
    // reset drops the connection without any answer, so the client sees a transport error instead
    // of a status.
    server.Handle("/reset", [](const FixtureRequest&) {
      FixtureResponse r;
      r.reset = true;
      return r;
    });
    // Joins method, User-Agent, Authorization and body with '|', so one string shows all four as
    // the client sent them.
    server.Handle("/echo", [](const FixtureRequest& req) {
      return FixtureResponse::Text(req.method + "|" + req.Header("User-Agent") + "|" + req.Header("Authorization") +
                                   "|" + req.body);
    });
  }
  FixtureServer server;
};

// Header lookup ignores case, and Content-Type comes from the Html helper. A 404 still arrives as
// a value with status_code set.
TEST_F(HttpClientTest, ReadsStatusHeadersAndBody) {
  HttpClient client;
  auto r = client.Get(Context::Background(), server.URL("/page"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->status_code, 200);
  EXPECT_EQ(r->status, "200 OK");
  EXPECT_EQ(r->body, "<h1>hi</h1>");
  EXPECT_EQ(r->headers.Get("x-robots-tag"), "noindex");
  EXPECT_EQ(r->headers.Get("content-type"), "text/html; charset=utf-8");
  EXPECT_FALSE(r->truncated);

  auto missing = client.Get(Context::Background(), server.URL("/nope"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status_code, 404) << "an HTTP error status is a response, not an error";
}

// The default client inflates the whole body. With max_body_bytes 4096 the body is cut at exactly
// 4096 decoded bytes and marked truncated, and the call still succeeds.
TEST_F(HttpClientTest, DecodesGzipAndCapsTheDecodedBody) {
  HttpClient client;
  auto r = client.Get(Context::Background(), server.URL("/gz"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.size(), 100000u);
  // A small compressed answer that inflates past the cap stops at the cap.
  HttpClient capped({.max_body_bytes = 4096});
  auto c = capped.Get(Context::Background(), server.URL("/gz"));
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_TRUE(c->truncated);
  EXPECT_EQ(c->body.size(), 4096u);
}

// The default client follows no redirects and returns the 301 with its Location. With
// max_redirects 5 it takes both hops, reports 2 redirects, the final URL and only the final
// headers. With a limit of 1 the second hop is over the limit, so the call fails.
TEST_F(HttpClientTest, RedirectPolicies) {
  HttpClient none;
  auto r = none.Get(Context::Background(), server.URL("/r1"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status_code, 301);
  EXPECT_EQ(r->headers.Get("Location"), "/r2");

  HttpClient follow({.max_redirects = 5});
  auto f = follow.Get(Context::Background(), server.URL("/r1"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->status_code, 200);
  EXPECT_EQ(f->redirects_followed, 2);
  EXPECT_EQ(f->effective_url, server.URL("/page"));
  EXPECT_FALSE(f->headers.Has("Location")) << "headers are those of the final answer";

  HttpClient one({.max_redirects = 1});
  auto e = one.Get(Context::Background(), server.URL("/r1"));
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().Message().find("stopped after 1 redirects"), std::string::npos);
}

// Do sends the method and body from HttpRequest. The options add the user agent and a Basic
// Authorization header built from the user and password.
TEST_F(HttpClientTest, SendsAgentAuthMethodAndBody) {
  HttpClient client({.user_agent = "Vantrel-Test/1.0", .use_basic_auth = true, .basic_user = "user",
                     .basic_password = "secret"});
  HttpRequest req;
  req.method = "POST";
  req.url = server.URL("/echo");
  req.body = "payload";
  auto r = client.Do(Context::Background(), req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "POST|Vantrel-Test/1.0|Basic dXNlcjpzZWNyZXQ=|payload");
}

// Five sequential gets through one client use a single accepted connection, so the connection is
// kept and reused.
TEST_F(HttpClientTest, ReusesConnections) {
  HttpClient client;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(client.Get(Context::Background(), server.URL("/page")));
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

// Three ways stop the slow request. The client timeout and a context deadline both give a
// deadline-exceeded error. Cancelling the context from another thread gives a canceled error well
// before the 3 s delay ends.
TEST_F(HttpClientTest, TimeoutsAndCancellation) {
  HttpClient quick({.timeout = 200ms});
  auto t = quick.Get(Context::Background(), server.URL("/slow"));
  ASSERT_FALSE(t);
  EXPECT_TRUE(IsDeadlineExceeded(t.error())) << t.error().Message();

  HttpClient client;
  // The lambda takes its own copy of cancel, so the thread can call it while the main thread is
  // blocked in Get.
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(100ms);
    c();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = client.Get(ctx, server.URL("/slow"));
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsCanceled(r.error()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << "cancellation ends the wait for the slow answer";

  auto [dl, c2] = WithTimeout(Context::Background(), 150ms);
  auto d = client.Get(dl, server.URL("/slow"));
  ASSERT_FALSE(d);
  EXPECT_TRUE(IsDeadlineExceeded(d.error()));
}

// Transport failures, a dropped connection or a refused port, start their message with the method
// and the quoted URL. A scheme other than http or https also fails.
TEST_F(HttpClientTest, TransportFailuresNameTheRequest) {
  HttpClient client;
  auto reset = client.Get(Context::Background(), server.URL("/reset"));
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().Message().rfind("Get \"" + server.URL("/reset") + "\": ", 0), 0u);

  auto refused = client.Get(Context::Background(), "http://127.0.0.1:1/");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message().rfind("Get \"http://127.0.0.1:1/\": ", 0), 0u);

  auto scheme = client.Get(Context::Background(), "file:///etc/passwd");
  EXPECT_FALSE(scheme) << "only http and https are fetched";
}

// public_only refuses a loopback target before connecting, so the server records no hit. For a
// host name, the message names the host as given and leaves out the addresses it resolved to. The
// table then checks IsPublicAddress on private, loopback, link-local, shared, unspecified,
// multicast, IPv4-mapped and public addresses, and on text that is not an address.
TEST_F(HttpClientTest, PublicAddressGuard) {
  HttpClient guarded({.public_only = true});
  auto r = guarded.Get(Context::Background(), server.URL("/page"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("the address of 127.0.0.1 is not public"), std::string::npos);
  EXPECT_EQ(server.Hits("/page"), 0);
  // A name is refused by its name: what it resolved to stays unsaid.
  auto named = guarded.Get(Context::Background(), "http://localhost:" + std::to_string(server.Port()) + "/page");
  ASSERT_FALSE(named);
  EXPECT_NE(named.error().Message().find("the address of localhost is not public"), std::string::npos)
      << named.error().Message();
  EXPECT_EQ(named.error().Message().find("127.0.0.1"), std::string::npos) << named.error().Message();
  EXPECT_EQ(named.error().Message().find("::1"), std::string::npos) << named.error().Message();

  struct Case {
    const char* ip;
    bool pub;
  } cases[] = {{"8.8.8.8", true},     {"127.0.0.1", false}, {"10.1.2.3", false},  {"172.16.0.1", false},
               {"172.32.0.1", true},  {"192.168.1.1", false}, {"169.254.169.254", false}, {"100.64.0.1", false},
               {"0.0.0.0", false},    {"224.0.0.1", false}, {"::1", false},       {"fe80::1", false},
               {"fd00::1", false},    {"::ffff:127.0.0.1", false}, {"2606:4700::1", true}, {"not an ip", false}};
  for (const auto& c : cases) EXPECT_EQ(IsPublicAddress(c.ip), c.pub) << c.ip;
}

// http_proxy is set before the client is built and cleared right after the request, before any
// assertion can end the test. The proxy gets the absolute URL as the request target, which its
// catch-all handler echoes back.
TEST_F(HttpClientTest, ProxyFromEnvironment) {
  FixtureServer proxy;
  proxy.HandlePrefix("", [](const FixtureRequest& req) { return FixtureResponse::Text("via proxy " + req.target); });
  setenv("http_proxy", proxy.Origin().c_str(), 1);
  HttpClient client;
  auto r = client.Get(Context::Background(), "http://site.invalid/x");
  unsetenv("http_proxy");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->body, "via proxy http://site.invalid/x");
}

// want_body runs once per response with the headers already read. Returning false leaves body
// empty and sets body_skipped, while the status stays 200. /gz is served by the Text helper and is
// declined, while /page is HTML and is read normally.
TEST_F(HttpClientTest, DeclinedBodiesAreNotRead) {
  HttpClient client;
  HttpRequest req;
  req.url = server.URL("/gz");
  int asked = 0;
  req.want_body = [&](const HttpResponse& r) {
    ++asked;
    return r.headers.Get("Content-Type").starts_with("text/html");
  };
  auto r = client.Do(Context::Background(), req);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(r->status_code, 200);
  EXPECT_TRUE(r->body_skipped);
  EXPECT_TRUE(r->body.empty());
  req.url = server.URL("/page");
  auto page = client.Do(Context::Background(), req);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<h1>hi</h1>");
  EXPECT_FALSE(page->body_skipped);
}
