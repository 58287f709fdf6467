// The route table and the conventions every route follows, over HTTP.
#include <gtest/gtest.h>

#include "web/web_fixture.h"

namespace vantrel::web {
namespace {

// One row of the route table: the request line, the expected status, and optional checks on the
// raw response. An empty string skips a check.
struct RouteCase {
  const char* method;
  const char* path;
  int status;
  const char* content_type;  // expected prefix; "" when not checked
  const char* body_part;     // must appear in the body; "" when not checked
  const char* header;        // a header that must be present with `value`; "" when none
  const char* value;
};

TEST(RouteTableTest, MethodsStatusesAndHeaders) {
  WebService web;
  // Some routes accept any method, so PATCH on the MCP tools list and POST on robots.txt still get
  // 200. Repeated slashes and dot segments are cleaned by a 301 that keeps the query.
  const RouteCase cases[] = {
      {"GET", "/", 200, "text/html; charset=utf-8", "High-Speed Technical SEO &amp; AI Search Crawler", "", ""},
      {"GET", "/missing.html", 404, "text/plain; charset=utf-8", "404 page not found", "X-Content-Type-Options", "nosniff"},
      {"GET", "/api/not-a-route", 404, "text/plain", "404 page not found", "", ""},
      {"GET", "/tools", 302, "", "", "Location", "/"},
      {"GET", "/tools/anything/below", 302, "", "", "Location", "/"},
      {"GET", "/favicon.svg", 200, "image/svg+xml; charset=utf-8", "#0071e3", "Cache-Control", "public, max-age=86400"},
      {"GET", "/favicon.ico", 200, "image/svg+xml; charset=utf-8", "<svg", "", ""},
      {"GET", "/api/quick-grade", 405, "text/plain", "Method not allowed", "", ""},
      {"PUT", "/api/quick-grade", 405, "text/plain", "Method not allowed", "", ""},
      {"POST", "/api/quick-grade", 400, "text/plain", "Invalid JSON payload", "", ""},
      {"DELETE", "/api/mcp", 405, "text/plain", "Method not allowed", "Access-Control-Allow-Origin", "*"},
      {"OPTIONS", "/api/mcp", 200, "", "", "Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
      {"OPTIONS", "/api/mcp", 200, "", "", "Access-Control-Allow-Headers", "Content-Type, Authorization"},
      {"PATCH", "/api/mcp/tools", 200, "application/json", "\"start_crawl\"", "Access-Control-Allow-Origin", "*"},
      {"GET", "/downloads/releases.json", 200, "application/json", "\"Vantrel-Linux-amd64\"", "", ""},
      {"GET", "/downloads/nothing.zip", 404, "text/plain", "404 page not found", "", ""},
      {"GET", "/q/some-question", 302, "", "", "Location", "/q"},
      {"GET", "/q/IS-MY-PAGE-INDEXABLE/", 200, "text/html; charset=utf-8", "Is My Page Indexable by Google", "", ""},
      {"GET", "/api/q/answer", 405, "text/plain", "Method not allowed", "", ""},
      {"POST", "/api/lead-capture", 400, "text/plain", "Invalid lead payload", "Access-Control-Allow-Origin", "*"},
      {"GET", "/report/web_grader_1", 200, "text/html; charset=utf-8", "Vantrel Technical Advisory", "", ""},
      {"POST", "/robots.txt", 200, "text/plain; charset=utf-8", "Sitemap: http://127.0.0.1:", "", ""},
      {"GET", "//double//slash", 301, "", "", "Location", "/double/slash"},
      {"GET", "/a/./b/../c?x=1", 301, "", "", "Location", "/a/c?x=1"},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // The HTTP client cleans dot segments itself, so those go raw.
    std::string text = RawRequest(web.Port(), c.method, c.path);
    // The status line must carry the exact code.
    ASSERT_TRUE(text.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << text.substr(0, 200);
    // Splits the raw response at the blank line that ends the headers.
    auto head_end = text.find("\r\n\r\n");
    std::string head = text.substr(0, head_end);
    std::string body = text.substr(head_end + 4);
    // The search for "Content-Type: " plus the expected text allows parameters after it, so the
    // field acts as a prefix.
    if (*c.content_type) EXPECT_NE(head.find(std::string("Content-Type: ") + c.content_type), std::string::npos) << head;
    if (*c.body_part) EXPECT_NE(body.find(c.body_part), std::string::npos) << body.substr(0, 300);
    if (*c.header) EXPECT_NE(head.find(std::string(c.header) + ": " + c.value), std::string::npos) << head;
  }
  // Only the icon's .svg form is cached.
  EXPECT_EQ(web.Send("GET", "/favicon.ico").headers.Get("Cache-Control"), "");
}

TEST(RouteTableTest, RegisteredInOrderWithLongestMatch) {
  testing::TempDir dir;
  WebServerConfig config{.DownloadsDir = dir.File("dl"), .WebDir = dir.File("web")};
  // Built with nullptr for both trailing arguments, so the routes that need those services are not
  // registered.
  ServeMux without = BuildServerMux(config, nullptr, nullptr);
  auto patterns = without.Patterns();
  // Patterns come back in registration order, with the catch-all root first and the grader second.
  EXPECT_EQ(patterns.front(), "/");
  EXPECT_EQ(patterns[1], "/api/quick-grade");
  EXPECT_EQ(std::count(patterns.begin(), patterns.end(), "/api/mcp"), 0) << "no MCP server, no MCP routes";
  // The longest matching pattern wins, so a nested download path picks /downloads/ over /.
  EXPECT_EQ(without.Match("/downloads/a/b.zip")->pattern, "/downloads/");
  EXPECT_EQ(without.Match("/downloads")->pattern, "/") << "a subtree pattern does not take its bare name";
  EXPECT_EQ(without.Match("/tools")->pattern, "/tools");
  EXPECT_EQ(without.Match("/api/watchdog/check")->pattern, "/") << "no watchdog, no watchdog routes";
  EXPECT_EQ(without.Match("/api/watchdog/checks")->pattern, "/");
}

TEST(RouteTableTest, CleanPath) {
  // Dot segments are resolved and repeated slashes collapse. A .. never climbs above the root, an
  // empty path becomes /, and a trailing slash survives, even after a final .. as in /a/b/..
  // giving /a/.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},          {"", "/"},         {"//a//b", "/a/b"}, {"/a/./b", "/a/b"},
      {"/a/../../b", "/b"}, {"/../..", "/"},  {"/a/b/", "/a/b/"}, {"/a/b/..", "/a/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanPath(in), out) << in;
}

TEST(RouteTableTest, JSONAnswersEscapeMarkupAndEndWithALineFeed) {
  WebService web;
  auto r = web.Send("POST", "/api/mcp", R"({"jsonrpc":"2.0","id":"<a&b>","method":"ping"})");
  EXPECT_EQ(r.status_code, 200);
  EXPECT_EQ(r.body, "{\"jsonrpc\":\"2.0\",\"id\":\"\\u003ca\\u0026b\\u003e\",\"result\":{}}\n");
}

}  // namespace
}  // namespace vantrel::web
