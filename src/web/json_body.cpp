#include "web/json_body.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <sstream>

#include "core/strings.h"

namespace vantrel::web {

core::Result<core::Json> DecodeJSONObjectBody(std::string_view body) {
  // Reading from a stream parses one value and stops after it.
  std::istringstream in{std::string(body)};
  core::Json value;
  try {
    in >> value;
  } catch (const std::exception& e) {
    return core::Fail(e.what());
  }
  if (!value.is_object()) return core::Fail("request body is not a JSON object");
  return value;
}

namespace {

// The member `name`: an exact match first, else the first whose name
// matches without regard to ASCII case; nullptr when absent.
const core::Json* FindMember(const core::Json& object, std::string_view name) {
  const core::Json* found = nullptr;
  if (auto it = object.find(std::string(name)); it != object.end()) {
    found = &*it;
  } else {
    for (auto it2 = object.begin(); it2 != object.end(); ++it2) {
      if (core::EqualFoldASCII(it2.key(), name)) {
        found = &it2.value();
        break;
      }
    }
  }
  return found;
}

}  // namespace

core::Result<std::optional<std::string>> StringMember(const core::Json& object, std::string_view name) {
  const core::Json* found = FindMember(object, name);
  if (found == nullptr || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return core::Fail(std::string(name) + " is not a string");
  return std::optional<std::string>(found->get<std::string>());
}

core::Result<std::optional<int64_t>> IntegerMember(const core::Json& object, std::string_view name) {
  const core::Json* found = FindMember(object, name);
  if (found == nullptr || found->is_null()) return std::optional<int64_t>();
  if (found->is_number_unsigned() && found->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
    return core::Fail(std::string(name) + " is out of range");
  }
  if (found->is_number_integer()) return std::optional<int64_t>(found->get<int64_t>());
  if (found->is_number_float()) {
    // Only whole values well inside the range convert (a cast of anything
    // else is undefined).
    const double v = found->get<double>();
    if (v > -9.0e18 && v < 9.0e18 && v == std::trunc(v)) return std::optional<int64_t>(static_cast<int64_t>(v));
  }
  return core::Fail(std::string(name) + " is not an integer");
}

}  // namespace vantrel::web
