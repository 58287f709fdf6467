/*
 * Unicode helpers for UTF-8 text that may hold invalid bytes. Each walk decodes one code point at
 * a time through Decode, which reports a bad byte as -1 with length 1. Every function therefore
 * advances and treats such a byte as a single opaque character. Counting, lower-casing,
 * case-insensitive comparison and white-space detection all share this walk.
 */
#include "audit/text.h"

#include <utf8proc.h>

namespace vantrel::audit {
namespace {

// Decodes the code point at s[i]; an invalid byte comes back as -1 with
// length 1 so the caller keeps walking byte by byte.
int32_t Decode(std::string_view s, size_t i, size_t& length) {
  utf8proc_int32_t cp = -1;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  // A negative result from utf8proc_iterate marks an invalid or truncated sequence; forcing length
  // 1 keeps every caller's loop moving forward.
  if (n <= 0) {
    length = 1;
    return -1;
  }
  length = static_cast<size_t>(n);
  return cp;
}

bool IsSpace(int32_t cp) {
  if (cp < 0) return false;
  // ASCII white space is tab through carriage return plus space. U+0085 is added by hand because
  // its category is control, not separator.
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  if (cp == 0x85) return true;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

}  // namespace

size_t CharCount(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0, n = 0; i < s.size(); i += n) {
    // The decoded value is ignored here; each invalid byte counts as one character.
    Decode(s, i, n);
    ++count;
  }
  return count;
}

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0, n = 0; i < s.size(); i += n) {
    int32_t cp = Decode(s, i, n);
    if (cp < 0) {
      out += s[i];
      continue;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
      continue;
    }
    utf8proc_uint8_t buf[4];
    auto len = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  }
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t na = 0, nb = 0;
    int32_t ca = Decode(a, i, na);
    int32_t cb = Decode(b, j, nb);
    if (ca < 0 || cb < 0) {
      // Invalid bytes only equal the very same bytes.
      if (a.substr(i, na) != b.substr(j, nb)) return false;
    } else if (ca != cb && utf8proc_tolower(ca) != utf8proc_tolower(cb) &&
               utf8proc_toupper(ca) != utf8proc_toupper(cb)) {
      return false;
    }
    i += na;
    j += nb;
  }
  // Both texts must be used up, so "ab" against "abc" is not equal.
  return i == a.size() && j == b.size();
}

bool ContainsSpace(std::string_view s) {
  for (size_t i = 0, n = 0; i < s.size(); i += n) {
    if (IsSpace(Decode(s, i, n))) return true;
  }
  return false;
}

}  // namespace vantrel::audit
