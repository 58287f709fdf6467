// The audit rules' names for the shared Unicode toolkit (core/unicode.h).
// Audit text comes from stored crawls and may hold invalid bytes; its
// lower-casing keeps them as they are. Internal to audit.
#pragma once

#include <string>
#include <string_view>

#include "core/unicode.h"

namespace vantrel::audit {

using core::CharCount;
using core::EqualFold;

// Simple (one-to-one) Unicode lower-casing; invalid bytes are kept as they are.
inline std::string ToLower(std::string_view s) { return core::ToLower(s, core::InvalidUtf8::kKeep); }

// True when s holds a Unicode white-space character.
inline bool ContainsSpace(std::string_view s) { return core::ContainsUnicodeSpace(s); }

}  // namespace vantrel::audit
