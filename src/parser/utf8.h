// The parser's names for the shared Unicode toolkit (core/unicode.h). Text
// the parser produces is always valid UTF-8, so its lower-casing replaces
// invalid sequences with U+FFFD. Internal to the parser subsystem.
#pragma once

#include <string>
#include <string_view>

#include "core/unicode.h"

namespace vantrel::parser {

using core::AppendUtf8;
using core::DecodeUtf8;
using core::IsLetterOrDigit;
using core::IsUnicodeSpace;
using core::IsValidUtf8;
using core::kReplacementChar;
using core::Utf8Char;

inline void AppendLower(std::string& out, std::string_view s) {
  core::AppendLower(out, s, core::InvalidUtf8::kReplace);
}
inline std::string ToLower(std::string_view s) { return core::ToLower(s, core::InvalidUtf8::kReplace); }

}  // namespace vantrel::parser
