/*
 * Turns a tool's JSON document into its result text, first walking the whole document so any NaN
 * or infinite number fails the call instead of being written.
 */
#include <nlohmann/json.hpp>

#include <cmath>

#include "mcp/tools.h"

namespace vantrel::mcp {

namespace {

bool AllFinite(const core::Json& v) {
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (v.is_structured()) {
    for (const auto& item : v) {
      if (!AllFinite(item)) return false;
    }
  }
  return true;
}

}  // namespace

ToolResult EncodeToolResult(const core::Json& document) {
  if (!AllFinite(document)) return core::Fail("encode result: a figure is not a finite number");
  return core::DumpJSON(document, {.indent = 2, .escape_html = true});
}

}  // namespace vantrel::mcp
