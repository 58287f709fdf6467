// The one place the program decodes UTF-8 and answers Unicode questions:
// code points, white space, letters and digits, simple lower-casing and
// case-insensitive equality, character counts. Every subsystem uses these so
// that "what is a space" or "what is an invalid byte" has one answer.
//
// Invalid input is never an error: the decoder reports each maximal
// ill-formed subpart (a lead byte plus the continuation bytes that were
// still acceptable after it, or a lone byte) as one invalid unit, and each
// function below says what it does with such units. All functions are pure
// and safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::core {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded code point. On an invalid sequence `valid` is false, `cp` is
// U+FFFD and `length` covers the maximal ill-formed subpart (at least one
// byte), so a decoder that emits one U+FFFD per error never loses sync.
// Overlong forms, surrogates (U+D800..U+DFFF) and values above U+10FFFF are
// invalid.
struct Utf8Char {
  char32_t cp;
  uint32_t length;
  bool valid;
};

// Decodes a sequence whose lead byte s[pos] is not ASCII; pos < s.size().
Utf8Char DecodeUtf8Multibyte(std::string_view s, size_t pos);

// Decodes the code point starting at s[pos]; pos must be < s.size(). ASCII
// is decoded inline so byte-at-a-time callers stay cheap.
inline Utf8Char DecodeUtf8(std::string_view s, size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  return DecodeUtf8Multibyte(s, pos);
}

// Appends the UTF-8 form of cp (which must be a scalar value).
void AppendUtf8(std::string& out, char32_t cp);

// True when every byte is ASCII or part of a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view s);

// Number of code points; every byte of an invalid sequence counts as one.
size_t CharCount(std::string_view s);

// Unicode White_Space: the ASCII blanks (tab, LF, VT, FF, CR, space),
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
// and U+3000.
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

// True when s holds a white-space code point; invalid bytes are not space.
bool ContainsUnicodeSpace(std::string_view s);

// Unicode letter (general category L*) or decimal digit (Nd).
bool IsLetterOrDigit(char32_t cp);

// What lower-casing does with an invalid sequence.
enum class InvalidUtf8 : uint8_t {
  kReplace,  // write one U+FFFD per maximal ill-formed subpart (output is valid UTF-8)
  kKeep,     // copy the invalid bytes unchanged
};

// Simple (one-to-one) Unicode lower-casing of one code point.
char32_t LowerCodePoint(char32_t cp);

// Simple (one-to-one) Unicode lower-casing of every code point, appended to
// out. ASCII runs take a word-at-a-time fast path.
void AppendLower(std::string& out, std::string_view s, InvalidUtf8 invalid);
std::string ToLower(std::string_view s, InvalidUtf8 invalid);

// Equality under simple Unicode case folding ("Straße" and "STRASSE"
// differ: only one-to-one mappings are used). Invalid bytes equal only the
// very same bytes.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace vantrel::core
