/*
 * Validates caller arguments against a tool's schema and reads them with lenient typing.
 * ProcessRequest runs CheckToolArguments before the tool starts; the tool then reads values
 * through ToolArguments, whose getters give an empty string or nullopt for an absent or
 * wrong-typed value instead of failing, so each tool applies its own defaults and required checks.
 */
#include "mcp/tool_arguments.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "mcp/jsonrpc.h"

namespace vantrel::mcp {

namespace {

// Arguments that are not an object, such as null or an array, read as if every name were absent.
const core::Json* Find(const core::Json& arguments, std::string_view name) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(name);
  return it == arguments.end() ? nullptr : &*it;
}

// "a string", "an integer": the type with its article.
std::string WithArticle(std::string_view type) {
  // Only the first letter is examined: "integer" gives "an integer", "number" gives "a number",
  // "array" gives "an array".
  const bool vowel = !type.empty() && std::string_view("aeiou").find(type.front()) != std::string_view::npos;
  return fmt::format("{} {}", vowel ? "an" : "a", type);
}

bool HasType(const core::Json& value, std::string_view type) {
  if (type == "string") return value.is_string();
  // A fraction is not rejected for an integer: 2.5 passes, and Integer later truncates it to 2.
  // Types other than these three are not checked.
  if (type == "integer" || type == "number") return value.is_number();
  return true;
}

}  // namespace

core::Status CheckToolArguments(const core::Json& input_schema, const core::Json& arguments) {
  // Non-object arguments pass here; the getters then see every name as absent.
  if (!arguments.is_object()) return core::Ok();
  auto properties = input_schema.find("properties");
  if (properties == input_schema.end() || !properties->is_object()) return core::Ok();
  // In the schema's order, so that the first wrong argument is always the
  // one named.
  for (const auto& [name, property] : properties->items()) {
    auto value = arguments.find(name);
    if (value == arguments.end() || value->is_null()) continue;
    const std::string type = property.value("type", "");
    if (!HasType(*value, type)) {
      return core::Fail(fmt::format("{} must be {}, not {}", name, WithArticle(type), WithArticle(TypeName(*value))));
    }
    auto allowed = property.find("enum");
    if (allowed == property.end() || !allowed->is_array()) continue;
    // Matching uses JSON equality, so the sent value must equal an enum entry exactly, type
    // included.
    if (std::find(allowed->begin(), allowed->end(), *value) != allowed->end()) continue;
    std::string list;
    for (const auto& v : *allowed) {
      if (!list.empty()) list += ", ";
      // Values are printed as compact JSON, so strings keep their quotes in the message.
      list += core::DumpJSON(v, {.indent = -1, .escape_html = false});
    }
    return core::Fail(fmt::format("{} must be one of {}", name, list));
  }
  return core::Ok();
}

std::string ToolArguments::String(std::string_view name) const {
  const core::Json* v = Find(arguments_, name);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

std::optional<double> ToolArguments::Number(std::string_view name) const {
  const core::Json* v = Find(arguments_, name);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<int64_t> ToolArguments::Integer(std::string_view name) const {
  const core::Json* v = Find(arguments_, name);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    // An unsigned value above the int64_t maximum, such as 2^64-1, is held to that maximum.
    return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                         : static_cast<int64_t>(u);
  }
  // Fractions drop toward zero: 3.9 gives 3 and -3.9 gives -3.
  const double d = std::trunc(v->get<double>());
  // 2^63 is exactly representable; anything at or beyond it is held to the edge.
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  // -2^63 is itself the int64_t minimum, so the inclusive bound is exact.
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

}  // namespace vantrel::mcp
