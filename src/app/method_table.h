// The methods a front end may call, by name: each with its argument names
// in order and a handler that takes the positional arguments as a JSON
// array and returns the JSON result or the error. Both ways into the App
// (the loopback bridge and anything else that dispatches by name) use one
// table.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/error.h"
#include "core/json.h"

namespace vantrel::app {

struct MethodEntry {
  std::string name;
  std::vector<std::string> args;  // argument names, in call order
  // Gets the arguments as a JSON array already checked against `args` for
  // its length.
  std::function<core::Result<core::Json>(const core::Json& args)> call;
};

// Filled before it is shared, read-only afterwards: Call is then safe from
// several threads at once.
class MethodTable {
 public:
  // A second method of the same name replaces the first.
  void Add(MethodEntry entry);

  // Calls the method with `args`, which must be a JSON array of at most as
  // many values as the method takes (missing trailing ones count as null,
  // which each argument reads as its zero value). Fails with "unknown
  // method <name>", "arguments must be a JSON array", "<name> takes N
  // arguments (a, b), got M", an argument's type error, or the method's own
  // error.
  core::Result<core::Json> Call(std::string_view name, const core::Json& args) const;

  const MethodEntry* Find(std::string_view name) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, MethodEntry, std::less<>> methods_;
};

}  // namespace vantrel::app
