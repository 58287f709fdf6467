#include "mcp/tool_arguments.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace vantrel::mcp {

namespace {

const core::Json* Find(const core::Json& arguments, std::string_view name) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(name);
  return it == arguments.end() ? nullptr : &*it;
}

}  // namespace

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
    return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                         : static_cast<int64_t>(u);
  }
  const double d = std::trunc(v->get<double>());
  // 2^63 is exactly representable; anything at or beyond it is held to the edge.
  if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

}  // namespace vantrel::mcp
