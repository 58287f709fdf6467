#include "web/mcp_endpoint.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/strings.h"
#include "web/responses.h"

namespace vantrel::web {

namespace {

// Tools whose calls cost a crawl or a headless browser, and those that
// make a few requests to the site (or gateway) they name.
constexpr std::array<std::string_view, 2> kCrawlTools = {"start_crawl", "audit_js_hydration"};
constexpr std::array<std::string_view, 3> kLiveCheckTools = {"check_llm_bot_parity", "audit_llms_txt",
                                                            "run_ai_visibility_probe"};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kServerErrorCode = -32000;
constexpr int kInvalidRequestCode = -32600;

// The tool a message calls, when it is a call that will run.
std::string CalledTool(const mcp::JSONRPCRequest& request) {
  if (request.method != "tools/call" || !request.id) return "";
  auto params = mcp::DecodeToolCallParams(request.params);
  return params ? params->name : "";
}

template <size_t N>
bool Among(const std::array<std::string_view, N>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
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

// Takes the tokens the calls cost from the client's buckets; the seconds to
// wait when the client has too few left.
int ChargeNetworkCalls(const MCPEndpointLimits& limits, const std::string& client,
                       const std::vector<mcp::JSONRPCRequest>& requests) {
  int crawls = 0, live = 0;
  for (const auto& request : requests) {
    const std::string tool = CalledTool(request);
    if (Among(kCrawlTools, tool)) ++crawls;
    if (Among(kLiveCheckTools, tool)) ++live;
  }
  if (crawls > 0 && limits.crawls) {
    if (int wait = limits.crawls->TryTake(client, crawls); wait > 0) return wait;
  }
  if (live > 0 && limits.live_checks) {
    if (int wait = limits.live_checks->TryTake(client, live); wait > 0) return wait;
  }
  return 0;
}

mcp::JSONRPCResponse ErrorAnswer(const mcp::JSONRPCRequest& request, int code, std::string message) {
  return {request.id, std::nullopt, mcp::JSONRPCError{code, std::move(message)}};
}

void ServePost(const mcp::MCPServer& server, const MCPEndpointLimits& limits, const WebRequest& r, WebResponse& w) {
  std::string_view body = core::TrimSpace(r.body);
  // The stdio framing's byte-order-mark rule is not part of HTTP: a body
  // must be JSON from its first byte.
  if (body.starts_with(kByteOrderMark)) return ParseError(w, "byte-order mark before the JSON text");
  std::vector<mcp::JSONRPCRequest> requests;
  const bool batch = body.starts_with('[');
  if (batch) {
    auto parsed = core::ParseJSON(body);
    if (!parsed) return ParseError(w, parsed.error().Message());
    if (!parsed->is_array()) return ParseError(w, "batch is not a JSON array");
    if (parsed->size() > limits.max_batch_calls) {
      mcp::JSONRPCResponse answer{std::nullopt, std::nullopt,
                                  mcp::JSONRPCError{kInvalidRequestCode,
                                                    fmt::format("Invalid Request: a batch holds at most {} messages, "
                                                                "this one {}",
                                                                limits.max_batch_calls, parsed->size())}};
      return WriteJSON(w, mcp::ToJson(answer));
    }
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
  if (int wait = ChargeNetworkCalls(limits, r.client_key, requests); wait > 0) {
    return WriteTryLater(w, 429, "Too many network calls from this address; try again later", wait);
  }
  core::Json answers = core::Json::array();
  size_t answer_bytes = 0;
  bool over = false;
  for (const auto& request : requests) {
    // A client that left reads no answer: the calls left are not run.
    if (r.ctx.Done()) return WriteError(w, "Client closed the request", 499);
    if (!request.id) continue;  // a notification: nothing runs, nothing answers
    std::optional<mcp::JSONRPCResponse> answer;
    if (!over) answer = server.ProcessRequest(r.ctx, request);
    if (batch && answer) {
      const size_t size = core::DumpJSON(mcp::ToJson(*answer)).size();
      over = over || answer_bytes + size > limits.max_answer_bytes;
      if (!over) answer_bytes += size;
    }
    if (over) {
      answer = ErrorAnswer(request, kServerErrorCode,
                           fmt::format("Batch answer over {} bytes: send this call on its own", limits.max_answer_bytes));
    }
    if (answer) answers.push_back(mcp::ToJson(*answer));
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

void ServeMCP(const mcp::MCPServer& server, const MCPEndpointLimits& limits, const WebRequest& r, WebResponse& w) {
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
    ServePost(server, limits, r, w);
    return;
  }
  WriteMethodNotAllowed(w);
}

void ServeMCPTools(const mcp::MCPServer& server, const WebRequest& r, WebResponse& w) {
  AllowAnyOrigin(w);
  WriteJSON(w, core::Json{{"tools", ToolsJson(server)}});
}

}  // namespace vantrel::web
