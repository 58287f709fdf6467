#include "web/mcp_endpoint.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "core/strings.h"
#include "web/operator_token.h"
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

// The elements of the JSON array `text` begins with, counted without
// decoding them, and no further than `stop_after` + 1: a batch far over the
// cap is turned away without building it. Malformed text gives some count;
// the decoder judges it afterwards.
size_t CountBatchElements(std::string_view text, size_t stop_after) {
  size_t commas = 0;
  int depth = 0;
  bool in_string = false, escaped = false, any = false;
  for (size_t i = 1; i < text.size() && commas <= stop_after; ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = any = true;
    } else if (c == '[' || c == '{') {
      ++depth;
      any = true;
    } else if (c == ']' || c == '}') {
      if (depth-- == 0) break;
    } else if (c == ',' && depth == 0) {
      ++commas;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      any = true;
    }
  }
  return any ? commas + 1 : 0;
}

void AnswerBatchTooLarge(WebResponse& w, size_t cap, size_t size, bool at_least) {
  mcp::JSONRPCResponse answer{
      std::nullopt, std::nullopt,
      mcp::JSONRPCError{kInvalidRequestCode, fmt::format("Invalid Request: a batch holds at most {} messages, this one {}{}",
                                                         cap, at_least ? "more than " : "", at_least ? cap : size)}};
  WriteJSON(w, mcp::ToJson(answer));
}

// One POST's messages, decoded.
struct ParsedPost {
  bool batch = false;
  std::vector<mcp::JSONRPCRequest> requests;
};

// The messages of the body, or nothing when it was answered already (not
// JSON, a byte-order mark, a batch over the cap).
std::optional<ParsedPost> ParsePost(const MCPEndpointLimits& limits, const WebRequest& r, WebResponse& w) {
  std::string_view body = core::TrimSpace(r.body);
  // The stdio framing's byte-order-mark rule is not part of HTTP: a body
  // must be JSON from its first byte.
  if (body.starts_with(kByteOrderMark)) {
    ParseError(w, "byte-order mark before the JSON text");
    return std::nullopt;
  }
  ParsedPost post;
  post.batch = body.starts_with('[');
  if (post.batch) {
    if (CountBatchElements(body, limits.max_batch_calls) > limits.max_batch_calls) {
      AnswerBatchTooLarge(w, limits.max_batch_calls, 0, true);
      return std::nullopt;
    }
    auto parsed = core::ParseJSON(body);
    if (!parsed || !parsed->is_array()) {
      ParseError(w, parsed ? "batch is not a JSON array" : parsed.error().Message());
      return std::nullopt;
    }
    if (parsed->size() > limits.max_batch_calls) {
      AnswerBatchTooLarge(w, limits.max_batch_calls, parsed->size(), false);
      return std::nullopt;
    }
    for (const core::Json& element : *parsed) {
      auto request = mcp::DecodeRequest(core::DumpJSON(element));
      if (!request) {
        ParseError(w, request.error().Message());
        return std::nullopt;
      }
      post.requests.push_back(std::move(*request));
    }
  } else {
    auto request = mcp::DecodeRequest(body);
    if (!request) {
      ParseError(w, request.error().Message());
      return std::nullopt;
    }
    post.requests.push_back(std::move(*request));
  }
  return post;
}

// Whether any message runs a tool; the others are answered from memory.
bool RunsTools(const ParsedPost& post) {
  return std::any_of(post.requests.begin(), post.requests.end(),
                     [](const mcp::JSONRPCRequest& request) { return request.method == "tools/call" && request.id; });
}

void RunPost(const mcp::MCPServer& server, const MCPEndpointLimits& limits, const WebRequest& r, const ParsedPost& post,
             WebResponse& w) {
  if (int wait = ChargeNetworkCalls(limits, r.client_key, post.requests); wait > 0) {
    return WriteTryLater(w, 429, "Too many network calls from this address; try again later", wait);
  }
  const bool by_operator = BearerMatches(r.headers.Get("Authorization"), limits.operator_token);
  core::Json answers = core::Json::array();
  size_t answer_bytes = 0;
  bool over = false;
  for (const auto& request : post.requests) {
    // A client that left reads no answer: the calls left are not run.
    if (r.ctx.Done()) return WriteError(w, "Client closed the request", 499);
    if (!request.id) continue;  // a notification: nothing runs, nothing answers
    std::optional<mcp::JSONRPCResponse> answer;
    if (!over) answer = server.ProcessRequest(r.ctx, request, {}, by_operator);
    if (post.batch && answer) {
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
  WriteJSON(w, post.batch ? answers : answers[0]);
}

void ServePost(const mcp::MCPServer& server, const MCPEndpointLimits& limits, const WebRequest& r, WebResponse& w) {
  if (auto post = ParsePost(limits, r, w)) RunPost(server, limits, r, *post, w);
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

bool AdmitMCP(const mcp::MCPServer& server, const MCPEndpointLimits& limits, const WebRequest& r, WebResponse& w) {
  if (r.method != "POST") {
    ServeMCP(server, limits, r, w);
    return false;
  }
  AllowAnyOrigin(w);
  auto post = ParsePost(limits, r, w);
  if (!post) return false;
  if (RunsTools(*post)) return true;
  RunPost(server, limits, r, *post, w);
  return false;
}

void ServeMCPTools(const mcp::MCPServer& server, const WebRequest& r, WebResponse& w) {
  AllowAnyOrigin(w);
  WriteJSON(w, core::Json{{"tools", ToolsJson(server)}});
}

}  // namespace vantrel::web
