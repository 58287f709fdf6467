// UTF-8 decoding and encoding plus the few Unicode facts page extraction
// needs (white space, lower case). Internal to the parser subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::parser {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded code point. On an invalid sequence `valid` is false, `cp` is
// U+FFFD and `length` covers the maximal ill-formed subpart (at least one
// byte), so a decoder that emits one U+FFFD per error never loses sync.
struct Utf8Char {
  char32_t cp;
  uint32_t length;
  bool valid;
};

// Decodes the code point starting at s[pos]; pos must be < s.size().
Utf8Char DecodeUtf8(std::string_view s, size_t pos);

// Appends the UTF-8 form of cp (which must be a scalar value).
void AppendUtf8(std::string& out, char32_t cp);

// True when every byte is ASCII or part of a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view s);

// Unicode White_Space: the ASCII blanks, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
inline bool IsUnicodeSpace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  switch (cp) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Simple (one-to-one) Unicode lower-casing of every code point; invalid
// sequences become U+FFFD. ASCII-only text takes a fast path.
void AppendLower(std::string& out, std::string_view s);
std::string ToLower(std::string_view s);

// Unicode letter (general category L*) or decimal digit (Nd).
bool IsLetterOrDigit(char32_t cp);

}  // namespace vantrel::parser
