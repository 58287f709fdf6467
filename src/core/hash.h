// Hashes with fixed, published definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::core {

// xxHash64 (seed 0) of the bytes, as the signed integer with the same bits.
// This is the URL hash of the visited set and of stored edges.
int64_t URLHash(std::string_view text);

// Unsigned xxHash64 (seed 0).
uint64_t XXH64Of(std::string_view text);

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string SHA256Hex(std::string_view text);

// `bytes` bytes from the system's cryptographic random source as lower-case
// hex digits (twice as many): for identifiers that must not be guessed.
std::string RandomHex(size_t bytes);

}  // namespace vantrel::core
