// JSON text in the system's conventions: exact keys in their given order
// (ordered_json), shortest float text with integral values printed without
// a fractional part, invalid UTF-8 replaced, and an optional web form that
// escapes <, > and & inside strings as \u003c, \u003e, \u0026.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

#include "core/error.h"

namespace vantrel::core {

using Json = nlohmann::ordered_json;

struct JsonStyle {
  int indent = -1;          // < 0: compact; otherwise spaces per level
  bool escape_html = false; // the web form: <, > and & as \u003c, \u003e, \u0026
};

std::string DumpJSON(const nlohmann::ordered_json& value, JsonStyle style = {});
std::string DumpJSON(const nlohmann::json& value, JsonStyle style = {});

// Parses without exceptions; a clear error for malformed text.
Result<Json> ParseJSON(std::string_view text);

// Appends s as one JSON string, quotes included, escaped exactly as
// DumpJSON writes string values in the given style. For writers that lay
// out large documents of a fixed shape themselves.
void AppendJSONString(std::string& out, std::string_view s, JsonStyle style = {});

}  // namespace vantrel::core
