/*
 * Gives fixed hashes and random identifiers: xxHash64 with seed 0 and its signed reinterpretation,
 * SHA-256 from OpenSSL written as hex, and getrandom bytes written as hex.
 */
#include "core/hash.h"

#include <sys/random.h>

#define XXH_INLINE_ALL
#include <openssl/sha.h>
#include <xxhash.h>

namespace vantrel::core {

uint64_t XXH64Of(std::string_view text) { return XXH64(text.data(), text.size(), 0); }

int64_t URLHash(std::string_view text) { return static_cast<int64_t>(XXH64Of(text)); }

std::string SHA256Hex(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  // Each digest byte becomes two digits, high nibble first, so 32 bytes give 64 characters.
  std::string out(2 * SHA256_DIGEST_LENGTH, '0');
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return out;
}

std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t got = 0;
  // getrandom may return fewer bytes than asked for, so the loop keeps filling from where it
  // stopped.
  while (got < bytes) {
    ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace vantrel::core
