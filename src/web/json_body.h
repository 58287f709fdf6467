// Request bodies of the JSON routes: only the first JSON value of the body
// is read (trailing bytes are ignored), it must be an object, unknown
// members are ignored and member names match without regard to case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json.h"

namespace vantrel::web {

// The first JSON value of `body`; fails when it is not valid JSON or not
// an object.
core::Result<core::Json> DecodeJSONObjectBody(std::string_view body);

// The member `name` of `object`: an exact match first, else the first whose
// name matches without regard to ASCII case. Absent or null gives nullopt;
// a value that is not a string fails.
core::Result<std::optional<std::string>> StringMember(const core::Json& object, std::string_view name);

// The same for a whole number (an integral float counts); other values fail.
core::Result<std::optional<int64_t>> IntegerMember(const core::Json& object, std::string_view name);

}  // namespace vantrel::web
