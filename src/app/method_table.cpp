/*
 * Keeps the callable methods in a map ordered by name and checks each call's arguments before the
 * handler sees them. Call goes through Arguments, which finds the entry, rejects a non-array or
 * too many values, and pads the rest with nulls, so a handler always gets an array exactly as long
 * as its argument names.
 */
#include "app/method_table.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/strings.h"

namespace vantrel::app {

void MethodTable::Add(MethodEntry entry) {
  // Copied first so the map key never depends on reading entry.name while the entry itself is
  // being moved in.
  std::string name = entry.name;
  methods_.insert_or_assign(std::move(name), std::move(entry));
}

const MethodEntry* MethodTable::Find(std::string_view name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : &it->second;
}

std::vector<std::string> MethodTable::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : methods_) names.push_back(name);
  return names;
}

core::Result<core::Json> MethodTable::Call(std::string_view name, const core::Json& args) const {
  auto padded = Arguments(name, args);
  if (!padded) return core::Fail(padded.error());
  // Find cannot return null here, because Arguments has already failed for an unknown name.
  return Find(name)->call(*padded);
}

core::Result<core::Json> MethodTable::Arguments(std::string_view name, const core::Json& args) const {
  const MethodEntry* entry = Find(name);
  if (entry == nullptr) return core::Fail(fmt::format("unknown method {}", name));
  if (!args.is_array()) return core::Fail("arguments must be a JSON array");
  if (args.size() > entry->args.size()) {
    return core::Fail(fmt::format("{} takes {} arguments ({}), got {}", entry->name, entry->args.size(),
                                  core::Join(entry->args, ", "), args.size()));
  }
  core::Json padded = args;
  while (padded.size() < entry->args.size()) padded.push_back(nullptr);
  return padded;
}

}  // namespace vantrel::app
