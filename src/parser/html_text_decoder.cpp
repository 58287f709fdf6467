#include "parser/html_text_decoder.h"

#include <array>
#include <cstring>

#include "parser/html_entities.h"
#include "parser/utf8.h"

namespace vantrel::parser {
namespace {

// Per byte: does it need attention when references are decoded / when not.
constexpr uint8_t kSpecialWithRefs = 1;
constexpr uint8_t kSpecialRaw = 2;

constexpr std::array<uint8_t, 256> MakeEntryialTable() {
  std::array<uint8_t, 256> t{};
  t['&'] = kSpecialWithRefs;
  t['\0'] = kSpecialWithRefs | kSpecialRaw;
  t['\r'] = kSpecialWithRefs | kSpecialRaw;
  for (int b = 0x80; b < 0x100; ++b) t[b] = kSpecialWithRefs | kSpecialRaw;
  return t;
}
constexpr std::array<uint8_t, 256> kSpecial = MakeEntryialTable();

uint8_t SpecialMask(TextMode mode) {
  return mode == TextMode::kRaw ? kSpecialRaw : kSpecialWithRefs;
}

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// Non-zero when some byte of w is zero.
constexpr uint64_t HasZeroByte(uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// Index of the first byte at or after i that needs attention (s.size() when
// none). Eight bytes at a time while they are plain ASCII.
size_t NextSpecial(std::string_view s, size_t i, TextMode mode) {
  const uint8_t mask = SpecialMask(mode);
  const bool refs = mode != TextMode::kRaw;
  while (i + 8 <= s.size()) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const uint64_t hit = (w & kHighs) | HasZeroByte(w) | HasZeroByte(w ^ (kOnes * '\r')) |
                         (refs ? HasZeroByte(w ^ (kOnes * '&')) : 0);
    if (hit) break;
    i += 8;
  }
  while (i < s.size() && !(kSpecial[static_cast<unsigned char>(s[i])] & mask)) ++i;
  return i;
}

// What 0x80..0x9F in a numeric reference stand for (windows-1252); 0 keeps
// the code point as it is.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes a numeric reference; `pos` is at the '#'. Returns the bytes
// consumed after the '&' (0: not a reference, the '&' is literal).
size_t DecodeNumeric(std::string& out, std::string_view s, size_t pos) {
  size_t i = pos + 1;
  const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
  if (hex) ++i;
  const size_t digits_start = i;
  uint32_t value = 0;
  for (; i < s.size(); ++i) {
    int d = hex ? HexValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) break;
    // Saturate above the Unicode range so long digit runs cannot overflow.
    value = value > 0x10FFFF ? 0x110000 : value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  if (i == digits_start) return 0;
  if (i < s.size() && s[i] == ';') ++i;

  char32_t cp = value;
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    cp = kReplacementChar;
  } else if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0) {
    cp = kWindows1252[value - 0x80];
  }
  AppendUtf8(out, cp);
  return i - pos;
}

// Decodes the reference whose '&' is at s[amp]. Returns the bytes consumed
// including the '&'; 0 when the '&' is literal.
size_t DecodeReference(std::string& out, std::string_view s, size_t amp, bool in_attribute) {
  const size_t pos = amp + 1;
  if (pos >= s.size()) return 0;
  if (s[pos] == '#') {
    size_t n = DecodeNumeric(out, s, pos);
    return n == 0 ? 0 : n + 1;
  }
  if (!IsAsciiAlnum(s[pos])) return 0;
  NamedReferenceMatch m = MatchNamedReference(s.substr(pos));
  if (m.consumed == 0) return 0;
  if (in_attribute && !m.has_semicolon) {
    const size_t next = pos + m.consumed;
    if (next < s.size() && (s[next] == '=' || IsAsciiAlnum(s[next]))) return 0;
  }
  out.append(m.value);
  return m.consumed + 1;
}

}  // namespace

size_t PlainPrefixLength(std::string_view s, TextMode mode) {
  size_t i = 0;
  for (;;) {
    i = NextSpecial(s, i, mode);
    if (i >= s.size() || static_cast<unsigned char>(s[i]) < 0x80) return i;
    const Utf8Char c = DecodeUtf8(s, i);
    if (!c.valid) return i;
    i += c.length;
  }
}

void AppendDecodedText(std::string& out, std::string_view s, TextMode mode) {
  const bool refs = mode != TextMode::kRaw;
  size_t i = 0;
  while (i < s.size()) {
    const size_t run = NextSpecial(s, i, mode);
    out.append(s.data() + i, run - i);
    i = run;
    if (i >= s.size()) break;

    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      Utf8Char c = DecodeUtf8(s, i);
      if (c.valid) {
        out.append(s.data() + i, c.length);
      } else {
        AppendUtf8(out, kReplacementChar);
      }
      i += c.length;
    } else if (b == '\r') {
      out.push_back('\n');
      i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    } else if (b == '\0') {
      if (mode != TextMode::kData) AppendUtf8(out, kReplacementChar);
      ++i;
    } else if (refs) {  // '&'
      size_t n = DecodeReference(out, s, i, mode == TextMode::kAttribute);
      if (n == 0) {
        out.push_back('&');
        n = 1;
      }
      i += n;
    }
  }
}

}  // namespace vantrel::parser
