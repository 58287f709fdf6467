// A text together with the 64-bit hash stored beside it, as one key: the
// hash's eight bytes, then the text. A crawl keeps each distinct (hash,
// text) pair once and its links refer to the pair by number; URLs carry
// their URL hash, anchors and rels the hash 0. Two pairs are equal exactly
// when their keys are, so a text pool of keys interns pairs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vantrel::db {

inline constexpr size_t kTextKeyHashBytes = sizeof(int64_t);

// Replaces out with the key of (hash, text).
inline void MakeTextKey(std::string& out, int64_t hash, std::string_view text) {
  out.resize(kTextKeyHashBytes);
  std::memcpy(out.data(), &hash, kTextKeyHashBytes);
  out.append(text);
}

inline int64_t TextKeyHash(std::string_view key) {
  int64_t hash = 0;
  std::memcpy(&hash, key.data(), kTextKeyHashBytes);
  return hash;
}

inline std::string_view TextKeyText(std::string_view key) { return key.substr(kTextKeyHashBytes); }

}  // namespace vantrel::db
