#include "web/json_body.h"

#include <nlohmann/json.hpp>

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

core::Result<std::optional<std::string>> StringMember(const core::Json& object, std::string_view name) {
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
  if (found == nullptr || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return core::Fail(std::string(name) + " is not a string");
  return std::optional<std::string>(found->get<std::string>());
}

}  // namespace vantrel::web
