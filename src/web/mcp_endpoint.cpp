#include "web/mcp_endpoint.h"

#include <nlohmann/json.hpp>

#include <array>

#include "core/strings.h"
#include "web/responses.h"

namespace vantrel::web {

namespace {

// Tools whose calls cost a crawl or a headless browser.
constexpr std::array<std::string_view, 2> kCostlyTools = {"start_crawl", "audit_js_hydration"};

bool IsCostly(const mcp::JSONRPCRequest& request) {
  if (request.method != "tools/call" || !request.id) return false;
  auto params = mcp::DecodeToolCallParams(request.params);
  if (!params) return false;
  for (std::string_view name : kCostlyTools) {
    if (params->name == name) return true;
  }
  return false;
}

core::Json ToolsJson(const mcp::MCPServer& server) {
  core::Json tools = core::Json::array();
  for (const mcp::ToolInfo& tool : server.GetToolsList()) tools.push_back(mcp::ToJson(tool));
  return tools;
}

void ParseError(WebResponse& w, const std::string& message) {
  mcp::JSONRPCResponse answer{std::nullopt, std::nullopt, mcp::JSONRPCError{mcp::kParseErrorCode, "Parse error: " + message}};
  WriteJSON(w, mcp::ToJson(answer));
}

// Takes one token per costly call; the seconds to wait when one is refused.
int ChargeCostlyCalls(ClientRateLimiter& limit, const std::string& client,
                      const std::vector<mcp::JSONRPCRequest>& requests) {
  for (const auto& request : requests) {
    if (!IsCostly(request)) continue;
    if (int wait = limit.TryTake(client); wait > 0) return wait;
  }
  return 0;
}

void ServePost(const mcp::MCPServer& server, ClientRateLimiter& limit, const WebRequest& r, WebResponse& w) {
  std::string_view body = core::TrimSpace(r.body);
  std::vector<mcp::JSONRPCRequest> requests;
  const bool batch = body.starts_with('[');
  if (batch) {
    auto parsed = core::ParseJSON(body);
    if (!parsed) return ParseError(w, parsed.error().Message());
    if (!parsed->is_array()) return ParseError(w, "batch is not a JSON array");
    for (const core::Json& element : *parsed) {
      auto request = mcp::DecodeRequest(core::DumpJSON(element));
      if (!request) return ParseError(w, request.error().Message());
      requests.push_back(std::move(*request));
    }
  } else {
    auto request = mcp::DecodeRequest(body);
    if (!request) return ParseError(w, request.error().Message());
    requests.push_back(std::move(*request));
  }
  if (int wait = ChargeCostlyCalls(limit, r.client_ip, requests); wait > 0) {
    return WriteTryLater(w, 429, "Too many crawl requests from this address; try again later", wait);
  }
  core::Json answers = core::Json::array();
  for (const auto& request : requests) {
    if (auto answer = server.ProcessRequest(r.ctx, request)) answers.push_back(mcp::ToJson(*answer));
  }
  if (answers.empty()) {
    w.status = 204;
    w.body.clear();
    return;
  }
  WriteJSON(w, batch ? answers : answers[0]);
}

bool WantsEventStream(const WebRequest& r) {
  if (r.headers.Get("Accept").find("text/event-stream") != std::string::npos) return true;
  auto sse = r.QueryValue("sse");
  return sse && *sse == "true";
}

}  // namespace

void ServeMCP(const mcp::MCPServer& server, ClientRateLimiter& crawl_limit, const WebRequest& r, WebResponse& w) {
  if (r.method == "OPTIONS") {
    AllowAnyOrigin(w);
    w.Set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    w.Set("Access-Control-Allow-Headers", "Content-Type, Authorization");
    w.status = 200;
    return;
  }
  AllowAnyOrigin(w);
  if (r.method == "GET") {
    if (WantsEventStream(r)) {
      // The stream names the endpoint and ends; answers to messages come
      // back in the answers of the POSTs.
      w.status = 200;
      w.Set("Content-Type", "text/event-stream");
      w.Set("Cache-Control", "no-cache");
      w.Set("Connection", "keep-alive");
      w.body = "event: endpoint\ndata: /api/mcp\n\n";
      return;
    }
    core::Json doc = core::Json::object();
    doc["description"] = "Vantrel Cloud Model Context Protocol (MCP) Server";
    doc["endpoint"] = "/api/mcp";
    doc["name"] = "vantrel-cloud-mcp";
    doc["protocolVersion"] = mcp::kProtocolVersion;
    doc["tools"] = ToolsJson(server);
    doc["version"] = "1.0.0";
    WriteJSON(w, doc);
    return;
  }
  if (r.method == "POST") {
    ServePost(server, crawl_limit, r, w);
    return;
  }
  WriteMethodNotAllowed(w);
}

void ServeMCPTools(const mcp::MCPServer& server, const WebRequest& r, WebResponse& w) {
  AllowAnyOrigin(w);
  WriteJSON(w, core::Json{{"tools", ToolsJson(server)}});
}

}  // namespace vantrel::web
