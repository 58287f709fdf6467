// Feeds arbitrary bytes to the MCP request processor as the stdio transport
// would: split into lines (with a small line buffer so over-long lines are
// reached), each line answered by ProcessLine against a store holding one
// small crawl. Beyond not crashing it checks that every answer is one line
// of JSON from "2.0" that echoes the request's id, and that a request
// without id is never answered. Tool calls that would reach the network
// (a crawl, the live checks) are skipped.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "core/strings.h"
#include "db/sqlite_store.h"
#include "mcp/line_reader.h"
#include "mcp/mcp.h"

namespace {

using namespace vantrel;

void Check(bool ok, const char* what, std::string_view detail) {
  if (ok) return;
  std::fprintf(stderr, "%s: [%.*s]\n", what, static_cast<int>(std::min<size_t>(detail.size(), 400)), detail.data());
  std::abort();
}

db::CrawlNode Node(const std::string& url, int64_t depth, int64_t status) {
  db::CrawlNode n;
  n.CrawlID = "c1";
  n.URL = url;
  n.NormalizedURL = url;
  n.StatusCode = status;
  n.Title = "Trail running shoes & <socks>";
  n.H1 = "Trail shoes";
  n.MetaDescription = "Shoes for running on trails";
  n.Depth = depth;
  n.IsIndexable = status == 200;
  return n;
}

struct Fixture {
  std::unique_ptr<db::Store> store;
  std::unique_ptr<mcp::MCPServer> server;
};

Fixture& Shared() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    char dir[] = "/tmp/vantrel-mcp-fuzz-XXXXXX";
    Check(::mkdtemp(dir) != nullptr, "mkdtemp", dir);
    auto store = db::NewSQLiteStore(std::string(dir) + "/v.db");
    Check(store.has_value(), "open store", dir);
    f->store = std::move(*store);
    const auto ctx = core::Context::Background();
    std::vector<db::CrawlNode> nodes{Node("https://a.test/", 0, 200), Node("https://a.test/x", 1, 200),
                                     Node("https://a.test/gone", 1, 404)};
    db::AuditIssue issue;
    issue.CrawlID = "c1";
    issue.URL = "https://a.test/gone";
    issue.Category = db::IssueCategory::kIndexability;
    issue.Severity = db::IssueSeverity::kCritical;
    issue.RuleID = "STATUS_4XX";
    issue.ImpactScore = 40;
    (void)f->store->SaveNodesBatch(ctx, nodes);
    (void)f->store->SaveEdgesBatch(ctx, {db::CrawlEdge{.CrawlID = "c1", .SourceURL = nodes[0].URL,
                                                       .TargetURL = nodes[1].URL, .IsInternal = true}});
    (void)f->store->SaveIssuesBatch(ctx, {issue});
    f->server = mcp::NewMCPServer(f->store.get());
    return f;
  }();
  return *fixture;
}

bool ReachesNetwork(const mcp::JSONRPCRequest& request) {
  if (!request.id || request.method != "tools/call") return false;
  auto params = mcp::DecodeToolCallParams(request.params);
  if (!params) return false;
  for (const char* live : {"start_crawl", "check_llm_bot_parity", "audit_llms_txt", "audit_js_hydration"}) {
    if (params->name == live) return true;
  }
  return false;
}

void ProcessOneLine(const mcp::MCPServer& server, std::string_view line) {
  // The request as ProcessLine will see it, to know what to expect.
  std::string_view body = line;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  body = core::TrimSpace(body);
  auto request = mcp::DecodeRequest(body);
  if (request && ReachesNetwork(*request)) return;

  auto answer = server.ProcessLine(core::Context::Background(), line);
  if (body.empty() || (request && !request->id)) {
    Check(!answer.has_value(), "answered a blank line or a notification", line);
    return;
  }
  Check(answer.has_value(), "no answer to a request with an id or a malformed line", line);
  Check(answer->find('\n') == std::string::npos, "answer spans lines", *answer);
  auto j = nlohmann::ordered_json::parse(*answer, nullptr, /*allow_exceptions=*/false);
  Check(!j.is_discarded() && j.is_object(), "answer is not a JSON object", *answer);
  Check(j.value("jsonrpc", "") == "2.0", "answer without jsonrpc 2.0", *answer);
  Check(j.contains("result") != j.contains("error"), "answer needs exactly one of result and error", *answer);
  if (!request) {
    Check(!j.contains("id") && j["error"]["code"] == mcp::kParseErrorCode, "parse error answer", *answer);
    return;
  }
  Check(j.contains("id") && j["id"] == *request->id, "id not echoed", *answer);
  if (j.contains("result") && request->method == "tools/call") {
    Check(j["result"]["content"].size() == 1 && j["result"]["isError"].is_boolean(), "tool result shape", *answer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& fixture = Shared();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  mcp::LineReader reader(
      [&](char* buffer, size_t n) -> core::Result<size_t> {
        size_t k = std::min(n, input.size() - pos);
        std::memcpy(buffer, input.data() + pos, k);
        pos += k;
        return k;
      },
      /*max_buffer=*/4096);
  for (;;) {
    auto line = reader.Next();
    if (!line) break;
    ProcessOneLine(*fixture.server, *line);
  }
  return 0;
}
