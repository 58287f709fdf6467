/*
 * Decodes incoming JSON-RPC messages and tools/call parameters, and encodes responses and tool
 * records as JSON. DecodeRequest parses the text and keeps id and params as raw JSON;
 * DecodeToolCallParams then checks the params of a tools/call request. Each type mismatch fails
 * with a message that names the JSON type found, via TypeName.
 */
#include "mcp/jsonrpc.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vantrel::mcp {

// Every type not listed, which covers the integer, unsigned and float kinds as well as binary or
// discarded values, is named number.
const char* TypeName(const core::Json& v) {
  switch (v.type()) {
    case core::Json::value_t::null: return "null";
    case core::Json::value_t::boolean: return "boolean";
    case core::Json::value_t::string: return "string";
    case core::Json::value_t::array: return "array";
    case core::Json::value_t::object: return "object";
    default: return "number";
  }
}

namespace {

// A member that must be a string when present; null leaves it empty.
core::Status ReadString(const core::Json& object, const char* key, std::string_view what, std::string& out) {
  auto it = object.find(key);
  // A missing or null member leaves out as the caller set it.
  if (it == object.end() || it->is_null()) return core::Ok();
  if (!it->is_string()) {
    // A numeric method, for example, gives: cannot decode number as member "method" of the
    // request: want a string.
    return core::Fail(fmt::format("cannot decode {} as member \"{}\" of {}: want a string", TypeName(*it), key, what));
  }
  out = it->get<std::string>();
  return core::Ok();
}

}  // namespace

core::Result<JSONRPCRequest> DecodeRequest(std::string_view text) {
  auto parsed = core::ParseJSON(text);
  if (!parsed) return core::Fail(parsed.error());
  if (!parsed->is_object()) {
    return core::Fail(fmt::format("cannot decode {} as a request object", TypeName(*parsed)));
  }
  JSONRPCRequest request;
  if (auto ok = ReadString(*parsed, "jsonrpc", "the request", request.jsonrpc); !ok) return core::Fail(ok.error());
  if (auto ok = ReadString(*parsed, "method", "the request", request.method); !ok) return core::Fail(ok.error());
  // A null id is dropped like a missing one, so the request counts as a notification.
  if (auto it = parsed->find("id"); it != parsed->end() && !it->is_null()) request.id = std::move(*it);
  // params is kept even when null, so DecodeToolCallParams can tell a null member from a missing
  // one.
  if (auto it = parsed->find("params"); it != parsed->end()) request.params = std::move(*it);
  return request;
}

core::Result<ToolCallParams> DecodeToolCallParams(const std::optional<core::Json>& params) {
  if (!params) return core::Fail("no params to decode");
  ToolCallParams out;
  // Null params decode to an empty name and an empty arguments object.
  if (params->is_null()) return out;
  if (!params->is_object()) {
    return core::Fail(fmt::format("cannot decode {} as the tools/call parameter object", TypeName(*params)));
  }
  if (auto ok = ReadString(*params, "name", "the tools/call parameters", out.name); !ok) return core::Fail(ok.error());
  if (auto it = params->find("arguments"); it != params->end() && !it->is_null()) {
    if (!it->is_object()) {
      return core::Fail(fmt::format(
          "cannot decode {} as member \"arguments\" of the tools/call parameters: want an object", TypeName(*it)));
    }
    out.arguments = *it;
  }
  // A _meta that is not an object, or a token of another type, is ignored without an error.
  if (auto meta = params->find("_meta"); meta != params->end() && meta->is_object()) {
    if (auto token = meta->find("progressToken"); token != meta->end() && (token->is_string() || token->is_number())) {
      out.progress_token = *token;
    }
  }
  return out;
}

core::Json ToJson(const JSONRPCResponse& response) {
  core::Json j = {{"jsonrpc", "2.0"}};
  if (response.id) j["id"] = *response.id;
  if (response.result) j["result"] = *response.result;
  if (response.error) j["error"] = {{"code", response.error->code}, {"message", response.error->message}};
  return j;
}

core::Json ToJson(const ToolInfo& tool) {
  return {{"name", tool.name}, {"description", tool.description}, {"inputSchema", tool.inputSchema}};
}

core::Json ToJson(const ToolCallResult& result) {
  core::Json content = core::Json::array();
  for (const ToolContent& c : result.content) content.push_back({{"type", c.type}, {"text", c.text}});
  return {{"content", std::move(content)}, {"isError", result.isError}};
}

std::string EncodeLine(const JSONRPCResponse& response) {
  // indent -1 writes compact JSON on a single line, which the line-based transport needs.
  return core::DumpJSON(ToJson(response), {.indent = -1, .escape_html = true});
}

}  // namespace vantrel::mcp
