// Unicode text measures the audit rules rely on: character counts, lower
// case, case-insensitive equality and word detection. Internal to audit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::audit {

// Number of code points; every byte of an invalid sequence counts as one.
size_t CharCount(std::string_view s);

// Simple (one-to-one) Unicode lower-casing; invalid bytes are kept as they are.
std::string ToLower(std::string_view s);

// Equality under simple Unicode case folding ("Straße" vs "STRASSE" differ:
// only one-to-one mappings are used).
bool EqualFold(std::string_view a, std::string_view b);

// True when s holds a Unicode white-space character.
bool ContainsSpace(std::string_view s);

}  // namespace vantrel::audit
