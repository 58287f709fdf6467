// MCP over HTTP: single and batch messages, notifications, parse errors,
// the endpoint event stream and discovery, and the rate limit on calls
// that start crawls.
#include <gtest/gtest.h>

#include "web/web_fixture.h"

namespace vantrel::web {
namespace {

TEST(MCPEndpointTest, SingleBatchNotificationsAndParseErrors) {
  WebService web;
  // Notifications get no answer. A body holding only notifications, or an empty batch, gives 204
  // with no body. A batch mixing a call and a notification answers only the call, inside an array.
  struct Case {
    const char* body;
    int status;
    const char* answer;  // whole body, "" for none
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", 200, "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{}}\n"},
      {"  \n{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n", 204, ""},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"}])", 200,
       "[{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}]\n"},
      {R"([{"jsonrpc":"2.0","method":"a"},{"jsonrpc":"2.0","method":"b"}])", 204, ""},
      {"[]", 204, ""},
      {R"({"jsonrpc":"2.0","id":2,"method":"nope"})", 200,
       "{\"jsonrpc\":\"2.0\",\"id\":2,\"error\":{\"code\":-32601,\"message\":\"Method 'nope' not found\"}}\n"},
  };
  for (const Case& c : cases) {
    auto r = web.Send("POST", "/api/mcp", c.body);
    EXPECT_EQ(r.status_code, c.status) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
    EXPECT_EQ(r.headers.Get("Access-Control-Allow-Origin"), "*");
  }
  // "[1, 2]" is valid JSON but holds no messages, yet it gets the same -32700 parse error as
  // broken JSON. Every error comes with HTTP 200 and no id.
  for (const char* garbage : {"[ garbage", "{not json", "[1, 2]"}) {
    auto r = web.Send("POST", "/api/mcp", garbage);
    EXPECT_EQ(r.status_code, 200) << garbage;
    auto doc = core::ParseJSON(r.body);
    ASSERT_TRUE(doc) << r.body;
    EXPECT_FALSE(doc->contains("id")) << garbage;
    EXPECT_EQ((*doc)["error"]["code"], -32700) << garbage;
    EXPECT_TRUE((*doc)["error"]["message"].get<std::string>().starts_with("Parse error: ")) << r.body;
  }
}

TEST(MCPEndpointTest, EventStreamAndDiscovery) {
  WebService web;
  // The Accept header selects the event stream; the query sse=true does the same below.
  core::HttpHeaders sse;
  sse.Add("Accept", "text/event-stream");
  auto stream = web.Send("GET", "/api/mcp", "", sse);
  EXPECT_EQ(stream.status_code, 200);
  EXPECT_EQ(stream.headers.Get("Content-Type"), "text/event-stream");
  EXPECT_EQ(stream.headers.Get("Cache-Control"), "no-cache");
  EXPECT_EQ(stream.body, "event: endpoint\ndata: /api/mcp\n\n");
  EXPECT_EQ(web.Send("GET", "/api/mcp?sse=true").body, "event: endpoint\ndata: /api/mcp\n\n");

  // The query switch is case-sensitive: anything else gets the discovery document.
  auto discovery = web.Send("GET", "/api/mcp?sse=TRUE");
  EXPECT_EQ(discovery.headers.Get("Content-Type"), "application/json");
  auto doc = core::ParseJSON(discovery.body);
  ASSERT_TRUE(doc);
  std::vector<std::string> keys;
  for (auto it = doc->begin(); it != doc->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"description", "endpoint", "name", "protocolVersion", "tools", "version"}));
  EXPECT_EQ((*doc)["name"], "vantrel-cloud-mcp");
  EXPECT_EQ((*doc)["tools"].size(), 16u);
}

TEST(MCPEndpointTest, CrawlToolsAreGuardedAndRateLimitedPerClient) {
  testing::FixtureServer site;
  // The fixture answers every path, so any request that reached it would be counted.
  site.HandlePrefix("/", [](const testing::FixtureRequest&) { return testing::FixtureResponse::Html("<h1>x</h1>"); });
  // Allows one crawl-tool call per client per hour.
  WebService web([](WebServerConfig& c) {
    c.Limits.crawl_tool_burst = 1;
    c.Limits.crawl_tool_interval = std::chrono::hours(1);
  });
  // A start_crawl call whose seed is the fixture's loopback URL.
  const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"start_crawl","arguments":{"seed_url":")" +
                           site.URL("/") + R"("}}})";
  auto first = web.Send("POST", "/api/mcp", call);
  ASSERT_EQ(first.status_code, 200);
  auto doc = core::ParseJSON(first.body);
  ASSERT_TRUE(doc);
  // The crawl ran but reached nothing: the service's guard refused the loopback seed.
  std::string text = (*doc)["result"]["content"][0]["text"];
  EXPECT_NE(text.find("\"crawl_id\""), std::string::npos) << text;
  // Zero requests show the seed was never fetched, even though the call returned a crawl id.
  EXPECT_EQ(site.Requests().size(), 0u);

  auto second = web.Send("POST", "/api/mcp", call);
  // The second call within the hour gets 429 with Retry-After. Only crawl tools count against this
  // limit, so the ping after it still gets 200.
  EXPECT_EQ(second.status_code, 429);
  EXPECT_FALSE(second.headers.Get("Retry-After").empty());
  // Other calls are not limited.
  EXPECT_EQ(web.Send("POST", "/api/mcp", R"({"jsonrpc":"2.0","id":3,"method":"ping"})").status_code, 200);
}

TEST(MCPEndpointTest, BatchOverTheCapIsOneErrorAndRunsNothing) {
  WebService web;
  // Ids full of commas, brackets and escaped quotes must not be counted
  // as messages.
  auto batch = [](int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
      if (i > 0) out += " ,\n";
      out += R"({"jsonrpc":"2.0","id":"a,[{\",}]b)" + std::to_string(i) + R"(","method":"ping","params":{"x":[1,2,{"y":","}]}})";
    }
    return out + "]";
  };
  // All 50 messages are answered. Below, 51 and 5000 messages each get one -32600 error without an
  // id, so the cap is 50.
  auto full = web.Send("POST", "/api/mcp", batch(50));
  auto answers = core::ParseJSON(full.body);
  ASSERT_TRUE(answers && answers->is_array()) << full.body.substr(0, 300);
  EXPECT_EQ(answers->size(), 50u);
  EXPECT_EQ((*answers)[49]["id"], "a,[{\",}]b49");
  for (int n : {51, 5000}) {
    auto over = web.Send("POST", "/api/mcp", batch(n));
    EXPECT_EQ(over.status_code, 200);
    auto doc = core::ParseJSON(over.body);
    ASSERT_TRUE(doc && doc->is_object()) << over.body.substr(0, 300);
    EXPECT_FALSE(doc->contains("id"));
    EXPECT_EQ((*doc)["error"]["code"], -32600) << n;
  }
}

TEST(MCPEndpointTest, BatchAnswerCapAnswersTheRestWithAnError) {
  // Ten tools/list calls, whose answers together exceed a 20000-byte cap.
  WebService web([](WebServerConfig& c) { c.Limits.mcp_batch_answer_bytes = 20'000; });
  std::string batch = "[";
  for (int i = 1; i <= 10; ++i) {
    if (i > 1) batch += ",";
    batch += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"tools/list"})";
  }
  batch += "]";
  auto r = web.Send("POST", "/api/mcp", batch);
  ASSERT_EQ(r.status_code, 200);
  auto doc = core::ParseJSON(r.body);
  ASSERT_TRUE(doc && doc->is_array()) << r.body.substr(0, 200);
  ASSERT_EQ(doc->size(), 10u) << "every call is answered";
  // listed must equal i whenever a result appears, so results form an unbroken prefix. After the
  // first -32000 error, no later answer has a result.
  size_t listed = 0;
  for (size_t i = 0; i < doc->size(); ++i) {
    const core::Json& answer = (*doc)[i];
    EXPECT_EQ(answer["id"], static_cast<int>(i) + 1);
    if (answer.contains("result")) {
      EXPECT_EQ(listed, i) << "answers come whole until the cap, then errors";
      ++listed;
    } else {
      EXPECT_EQ(answer["error"]["code"], -32000);
    }
  }
  EXPECT_GE(listed, 1u);
  EXPECT_LT(listed, 10u);
  // The bound leaves room for 200 bytes per answer beyond the cap.
  EXPECT_LT(r.body.size(), 20'000u + 10 * 200) << "the answer stays near its cap";
}

}  // namespace
}  // namespace vantrel::web
