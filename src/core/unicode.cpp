/*
 * Decodes and classifies UTF-8, using a word-at-a-time fast path for ASCII and utf8proc for the
 * category and case data of other code points. AsciiRun skips ASCII eight bytes per step, and the
 * scanning functions hand each byte it stops on to DecodeUtf8Multibyte. That decoder reports
 * ill-formed input as a length plus a valid flag rather than failing. AppendLower, ToLower and
 * EqualFold build on the single-code-point helpers, and HasNoLowerCase lets common ranges skip the
 * table lookup.
 */
#include "core/unicode.h"

#include <utf8proc.h>

#include <cstring>

namespace vantrel::core {
namespace {

// The high bit of every byte; a word ANDed with it is non-zero exactly when some byte is 0x80 or
// above.
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Length of the run of ASCII bytes starting at i, eight bytes at a time.
size_t AsciiRun(std::string_view s, size_t i) {
  const size_t start = i;
  // memcpy reads the word with no alignment requirement. The tail shorter than eight bytes, and
  // the word holding a non-ASCII byte, are finished byte by byte.
  while (i + 8 <= s.size()) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & kHighBits) break;
    i += 8;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i - start;
}

// Lower-cases n ASCII bytes from src into dst, eight at a time: 0x20 is
// added to the bytes in 'A'..'Z'.
void LowerAscii(const char* src, char* dst, size_t n) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t w;
    std::memcpy(&w, src + k, 8);
    // Bytes are below 0x80, so neither addition carries into the next byte. 'M' (0x4D) gives 0x8C
    // and 0x72: above_a is set and above_z clear, so 0x80 >> 2 = 0x20 is ORed in, giving 'm'.
    // Callers must pass only ASCII, as AppendLower does with AsciiRun runs.
    const uint64_t above_a = w + 0x3F3F3F3F3F3F3F3FULL;  // high bit set when byte >= 'A'
    const uint64_t above_z = w + 0x2525252525252525ULL;  // high bit set when byte > 'Z'
    w |= (above_a & ~above_z & kHighBits) >> 2;
    std::memcpy(dst + k, &w, 8);
  }
  for (; k < n; ++k) {
    const char c = src[k];
    dst[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
}

// Ranges that need no table lookup: Latin-1 punctuation and lower-case
// letters, general punctuation and currency signs, CJK and kana.
bool HasNoLowerCase(char32_t cp) {
  return (cp >= 0x80 && cp < 0xC0) || (cp >= 0xDF && cp <= 0xFF) || (cp >= 0x2000 && cp < 0x20D0) ||
         (cp >= 0x3000 && cp < 0xA000);
}

}  // namespace

Utf8Char DecodeUtf8Multibyte(std::string_view s, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const size_t avail = s.size() - pos;
  const unsigned char b0 = p[0];

  // Lead byte: number of continuation bytes and the allowed range of the
  // first one (which rules out overlongs, surrogates and values > U+10FFFF).
  uint32_t need;
  // lo and hi narrow only the first continuation byte: after E0 it must be A0..BF, after ED
  // 80..9F, after F0 90..BF and after F4 80..8F. Lead bytes C0, C1, F5..FF and stray continuation
  // bytes fall to the else branch with length 1.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacementChar, 1, false};
  }
  for (uint32_t i = 1; i <= need; ++i) {
    // The failure length covers the lead byte and the continuation bytes accepted so far: a
    // truncated E2 82 at the end of s reports length 2, and callers resume right after it.
    if (i >= avail) return {kReplacementChar, i, false};
    const unsigned char b = p[i];
    if (b < lo || b > hi) return {kReplacementChar, i, false};
    cp = (cp << 6) | (b & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {cp, need + 1, true};
}

void AppendUtf8(std::string& out, char32_t cp) {
  char buf[4];
  size_t n;
  if (cp < 0x80) {
    buf[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (cp >> 6));
    buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (cp >> 12));
    buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (cp >> 18));
    buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(buf, n);
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    i += AsciiRun(s, i);
    // Skips each ASCII run, then decodes one non-ASCII sequence; the first invalid unit ends the
    // scan.
    if (i >= s.size()) break;
    const Utf8Char c = DecodeUtf8Multibyte(s, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

size_t CharCount(std::string_view s) {
  size_t count = 0;
  size_t i = 0;
  while (i < s.size()) {
    const size_t run = AsciiRun(s, i);
    count += run;
    i += run;
    if (i >= s.size()) break;
    const Utf8Char c = DecodeUtf8Multibyte(s, i);
    // Every byte of an ill-formed subpart is one character on its own.
    count += c.valid ? 1 : c.length;
    i += c.length;
  }
  return count;
}

bool ContainsUnicodeSpace(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = DecodeUtf8(s, i);
    if (c.valid && IsUnicodeSpace(c.cp)) return true;
    i += c.length;
  }
  return false;
}

bool IsLetterOrDigit(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  }
  // Non-ASCII code points go to utf8proc's general category, and only letter categories and Nd
  // return true.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

char32_t LowerCodePoint(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
  // Latin-1 capitals C0..DE lower by adding 0x20, except 0xD7, the multiplication sign, which has
  // no case.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;  // Latin-1 capitals
  if (HasNoLowerCase(cp)) return cp;
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
}

void AppendLower(std::string& out, std::string_view s, InvalidUtf8 invalid) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t run = AsciiRun(s, i);
    if (run > 0) {
      const size_t at = out.size();
      // The ASCII run is lowered straight into the grown buffer of out, with no temporary.
      out.resize(at + run);
      LowerAscii(s.data() + i, out.data() + at, run);
      i += run;
      if (i >= s.size()) break;
    }
    const Utf8Char c = DecodeUtf8Multibyte(s, i);
    if (!c.valid) {
      if (invalid == InvalidUtf8::kKeep) {
        out.append(s.data() + i, c.length);
      } else {
        AppendUtf8(out, kReplacementChar);
      }
    } else if (HasNoLowerCase(c.cp)) {
      out.append(s.data() + i, c.length);
    } else {
      AppendUtf8(out, LowerCodePoint(c.cp));
    }
    i += c.length;
  }
}

std::string ToLower(std::string_view s, InvalidUtf8 invalid) {
  std::string out;
  // The reservation is only a hint, since output length can differ: under kReplace a lone invalid
  // byte becomes the three-byte U+FFFD.
  out.reserve(s.size());
  AppendLower(out, s, invalid);
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const Utf8Char ca = DecodeUtf8(a, i);
    const Utf8Char cb = DecodeUtf8(b, j);
    // Invalid units match only the same raw bytes, whatever their length.
    if (!ca.valid || !cb.valid) {
      if (a.substr(i, ca.length) != b.substr(j, cb.length)) return false;
    } else if (ca.cp != cb.cp) {
      const auto x = static_cast<utf8proc_int32_t>(ca.cp);
      const auto y = static_cast<utf8proc_int32_t>(cb.cp);
      // Different code points match when their lower-case or their upper-case mappings agree, e.g.
      // 'É' and 'é'.
      if (utf8proc_tolower(x) != utf8proc_tolower(y) && utf8proc_toupper(x) != utf8proc_toupper(y)) return false;
    }
    i += ca.length;
    j += cb.length;
  }
  // Both strings must be used up, so a proper prefix does not match.
  return i == a.size() && j == b.size();
}

}  // namespace vantrel::core
