// Reading a tool's arguments: a string counts only when the value is a JSON
// string, a number only when it is a JSON number; nothing is trimmed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"

namespace vantrel::mcp {

class ToolArguments {
 public:
  // `arguments` is a JSON object (or null: no arguments); it must outlive this.
  explicit ToolArguments(const core::Json& arguments) : arguments_(arguments) {}

  // The value when it is a JSON string, else empty.
  std::string String(std::string_view name) const;
  // The value when it is a JSON number.
  std::optional<double> Number(std::string_view name) const;
  // The integer part (toward zero) of a JSON number, held to the range of
  // int64_t.
  std::optional<int64_t> Integer(std::string_view name) const;

 private:
  const core::Json& arguments_;
};

// Checks the arguments a caller sent against a tool's input schema: each
// argument the schema names must have its type ("string", "integer" or
// "number"; any JSON number passes for an integer, whose fraction the tool
// drops) and, with an "enum", one of its values. Fails with a text that
// names the argument: `max_urls must be an integer, not a string`,
// `severity must be one of "critical", "warning", "info"`.
// Absent and null arguments pass (the tool then applies its default or
// says the argument is required), as do arguments the schema does not name.
core::Status CheckToolArguments(const core::Json& input_schema, const core::Json& arguments);

}  // namespace vantrel::mcp
