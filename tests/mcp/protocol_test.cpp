// The request processor line by line: framing of one line, the methods,
// the error answers and what comes back for notifications.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "mcp/mcp.h"
#include "mcp/store_fixture.h"

namespace vantrel::mcp {
namespace {

// Each test gets an MCP server over the fixture's store; StoreFixture::SetUp runs first so store_
// exists before NewMCPServer takes its pointer.
class ProtocolTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    server_ = NewMCPServer(store_.get());
  }

  // Sends one raw line through ProcessLine; an empty optional means nothing would be written back
  // for that line.
  std::optional<std::string> Line(std::string_view line) {
    return server_->ProcessLine(core::Context::Background(), line);
  }

  std::unique_ptr<MCPServer> server_;
};

// One row: the raw input line and the exact answer text expected, or none.
struct LineCase {
  const char* name;
  std::string line;
  std::optional<std::string> answer;  // nothing: no answer at all
};

TEST_F(ProtocolTest, AnswersEachLineAsSpecifiedForItsMethod) {
  // Shared start of a tools/call answer with id 5: a tool failure is a result with one text item
  // and isError true, not a JSON-RPC error.
  const std::string tool_error_prefix = R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"type":"text","text":)";
  const LineCase cases[] = {
      {"notification of a known method", R"({"jsonrpc":"2.0","method":"tools/list"})", std::nullopt},
      {"null id is a notification", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", std::nullopt},
      {"tools/call without id runs nothing", R"({"method":"tools/call","params":{"name":"nope"}})", std::nullopt},
      {"blank", "", std::nullopt},
      {"spaces and tabs", " \t  ", std::nullopt},
      {"ping with a string id", R"({"jsonrpc":"2.0","id":"a-1","method":"ping"})",
       R"({"jsonrpc":"2.0","id":"a-1","result":{}})"},
      {"numeric id echoed as a number", R"({"id":42,"method":"ping"})", R"({"jsonrpc":"2.0","id":42,"result":{}})"},
      {"object id echoed unchanged", R"({"id":{"b":1,"a":[2]},"method":"ping"})",
       R"({"jsonrpc":"2.0","id":{"b":1,"a":[2]},"result":{}})"},
      {"byte-order mark and padding", "\xEF\xBB\xBF  {\"id\":3,\"method\":\"ping\"}  ",
       R"({"jsonrpc":"2.0","id":3,"result":{}})"},
      {"initialize ignores the client's version", R"({"id":1,"method":"initialize","params":{"protocolVersion":"1999"}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05",)"
       R"("serverInfo":{"name":"vantrel-mcp","version":"1.0.0"}}})"},
      {"unknown method", R"({"jsonrpc":"2.0","id":7,"method":"foo"})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method 'foo' not found"}})"},
      {"method names are case-sensitive", R"({"id":7,"method":"Ping"})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method 'Ping' not found"}})"},
      {"method escapes html in the line", R"({"id":7,"method":"<b>&"})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method '\u003cb\u003e\u0026' not found"}})"},
      {"params null: empty tool name", R"({"id":5,"method":"tools/call","params":null})",
       tool_error_prefix + R"("unknown tool ''"}],"isError":true}})"},
      {"arguments missing: required text", R"({"id":5,"method":"tools/call","params":{"name":"get_url_audit_details"}})",
       tool_error_prefix + R"("crawl_id and url are required"}],"isError":true}})"},
      {"argument of the wrong type", R"({"id":5,"method":"tools/call","params":{"name":"start_crawl","arguments":{"seed_url":7}}})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Invalid params: seed_url must be a string, not a number"}})"},
  };
  // The row name is printed on failure so the failing line can be found.
  for (const LineCase& c : cases) {
    EXPECT_EQ(Line(c.line), c.answer) << c.name;
  }
}

// Lines that are not one JSON object with a string method (arrays, bare strings, trailing text,
// unclosed objects) get a parse error without an id; valid requests whose params, name or
// arguments have the wrong shape get invalid params and keep their id.
TEST_F(ProtocolTest, MalformedMessagesGetErrorCodesWithTheDecoderMessage) {
  struct Case {
    const char* line;
    int code;
    bool has_id;
  } cases[] = {
      {"not json", kParseErrorCode, false},
      {R"([{"id":1,"method":"ping"}])", kParseErrorCode, false},  // batches only over HTTP
      {R"("ping")", kParseErrorCode, false},
      {R"({"id":1,"method":"ping"} trailing)", kParseErrorCode, false},
      {R"({"id":1,"method":5})", kParseErrorCode, false},
      {R"({"id":1,"method":"ping")", kParseErrorCode, false},
      {R"({"id":1,"method":"tools/call"})", kInvalidParamsCode, true},
      {R"({"id":1,"method":"tools/call","params":[1]})", kInvalidParamsCode, true},
      {R"({"id":1,"method":"tools/call","params":{"name":3}})", kInvalidParamsCode, true},
      {R"({"id":1,"method":"tools/call","params":{"name":"list_crawls","arguments":[]}})", kInvalidParamsCode, true},
      {R"({"id":1,"method":"tools/call","params":"x"})", kInvalidParamsCode, true},
  };
  for (const Case& c : cases) {
    auto answer = Line(c.line);
    ASSERT_TRUE(answer) << c.line;
    auto j = nlohmann::json::parse(*answer);
    EXPECT_EQ(j["jsonrpc"], "2.0") << c.line;
    EXPECT_EQ(j.contains("id"), c.has_id) << c.line;
    EXPECT_FALSE(j.contains("result")) << c.line;
    EXPECT_EQ(j["error"]["code"], c.code) << c.line;
    // The message must be the fixed prefix plus the decoder's own text, so a bare prefix fails the
    // size check.
    const std::string prefix = c.code == kParseErrorCode ? "Parse error: " : "Invalid params: ";
    const std::string message = j["error"]["message"];
    EXPECT_TRUE(message.starts_with(prefix) && message.size() > prefix.size()) << message;
    // The error object holds exactly code and message.
    EXPECT_EQ(j["error"].size(), 2u) << "no data member";
  }
}

TEST_F(ProtocolTest, ToolsListCarriesTheCatalogueInOrder) {
  auto answer = Line(R"({"id":1,"method":"tools/list"})");
  ASSERT_TRUE(answer);
  // ordered_json keeps the members in the order they were written, which the tool order and the
  // name, description, inputSchema key order checks rely on.
  auto tools = nlohmann::ordered_json::parse(*answer)["result"]["tools"];
  const char* names[] = {"query_crawl_issues",      "get_url_audit_details",   "get_site_graph_summary",
                         "check_llm_bot_parity",    "audit_llms_txt",          "list_crawls",
                         "start_crawl",             "compare_crawls",          "audit_js_hydration",
                         "get_site_scorecard",      "get_llm_fix_pack",        "verify_fixes_loop",
                         "generate_ai_grounding_pack", "run_ai_visibility_probe", "map_migration_redirects",
                         "get_keyword_alignment"};
  // Sixteen tools; list_crawls is the only one without a required list, and every required name
  // must also appear in properties.
  ASSERT_EQ(tools.size(), 16u);
  for (size_t i = 0; i < tools.size(); ++i) {
    const auto& t = tools[i];
    EXPECT_EQ(t["name"], names[i]);
    EXPECT_EQ(std::vector<std::string>({"name", "description", "inputSchema"}),
              std::vector<std::string>({t.begin().key(), std::next(t.begin()).key(), std::next(t.begin(), 2).key()}));
    EXPECT_EQ(t["inputSchema"]["type"], "object");
    const bool has_required = t["inputSchema"].contains("required");
    EXPECT_EQ(has_required, t["name"] != "list_crawls") << t["name"];
    if (has_required) {
      for (const auto& r : t["inputSchema"]["required"]) EXPECT_TRUE(t["inputSchema"]["properties"].contains(r));
    }
  }
  // By the names table, index 0 is query_crawl_issues, 4 audit_llms_txt, 6 start_crawl, 13
  // run_ai_visibility_probe and 14 map_migration_redirects.
  const auto& issues = tools[0]["inputSchema"];
  EXPECT_EQ(issues["required"], nlohmann::ordered_json::array({"crawl_id"}));
  EXPECT_EQ(issues["properties"]["severity"]["enum"], nlohmann::ordered_json::array({"critical", "warning", "info"}));
  EXPECT_EQ(issues["properties"]["category"]["enum"],
            nlohmann::ordered_json::array({"indexability", "canonicals", "links", "metadata", "schema", "performance"}));
  EXPECT_EQ(issues["properties"]["min_impact"]["type"], "number");
  EXPECT_EQ(issues["properties"]["limit"]["type"], "integer");
  EXPECT_EQ(tools[6]["inputSchema"]["properties"]["max_urls"]["description"],
            "Maximum URLs to crawl (default 500, max 10000).");
  EXPECT_EQ(tools[4]["inputSchema"]["properties"]["base_url"]["description"],
            "The root domain/origin to inspect (e.g. https://example.com).");
  EXPECT_EQ(tools[13]["inputSchema"]["required"], nlohmann::ordered_json::array({"crawl_id"}));
  EXPECT_EQ(tools[14]["inputSchema"]["required"], nlohmann::ordered_json::array({"old_crawl_id", "new_crawl_id"}));
}

}  // namespace
}  // namespace vantrel::mcp
