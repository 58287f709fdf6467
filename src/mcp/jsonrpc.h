// The JSON-RPC 2.0 messages the MCP server reads and writes, and the tool
// records carried inside them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include <nlohmann/json.hpp>

#include "core/json.h"

namespace vantrel::mcp {

// The only error codes the server produces.
inline constexpr int kParseErrorCode = -32700;
inline constexpr int kMethodNotFoundCode = -32601;
inline constexpr int kInvalidParamsCode = -32602;

struct JSONRPCRequest {
  std::string jsonrpc;                // read, never checked
  std::optional<core::Json> id;       // absent for a missing or null id (a notification)
  std::string method;                 // compared exactly
  std::optional<core::Json> params;   // absent when the member is missing
};

struct JSONRPCError {
  int code = 0;
  std::string message;
};

struct JSONRPCResponse {
  std::optional<core::Json> id;  // omitted when absent (parse errors)
  std::optional<core::Json> result;
  std::optional<JSONRPCError> error;
};

struct ToolInfo {
  std::string name;
  std::string description;
  core::Json inputSchema;
};

struct ToolContent {
  std::string type = "text";
  std::string text;
};

struct ToolCallResult {
  std::vector<ToolContent> content;  // always exactly one element
  bool isError = false;
};

// The JSON type of a value as messages name it: "null", "boolean",
// "number", "string", "array" or "object".
const char* TypeName(const core::Json& v);

// Decodes one message object. Fails (with the decoder's message) for text
// that is not JSON, for anything but an object (a batch array included),
// and for `jsonrpc` or `method` members that are neither strings nor null.
core::Result<JSONRPCRequest> DecodeRequest(std::string_view text);

// The parameters of "tools/call". Fails for params that are missing, not an
// object (null is accepted), or whose `name` is not a string or whose
// `arguments` is not an object (null accepted for both).
// `progress_token` is `_meta.progressToken` when it is a string or a number:
// the caller then wants "notifications/progress" while the tool runs.
struct ToolCallParams {
  std::string name;
  core::Json arguments = core::Json::object();
  std::optional<core::Json> progress_token;
};
core::Result<ToolCallParams> DecodeToolCallParams(const std::optional<core::Json>& params);

// Members in record order: jsonrpc ("2.0"), id, result, error.
core::Json ToJson(const JSONRPCResponse& response);
core::Json ToJson(const ToolInfo& tool);
core::Json ToJson(const ToolCallResult& result);

// One protocol line: compact JSON without the line feed.
std::string EncodeLine(const JSONRPCResponse& response);

}  // namespace vantrel::mcp
