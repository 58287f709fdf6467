/*
 * Implements the text helpers over bytes and UTF-8. Quote, TrimSpace and the printable test decode
 * code points with DecodeUtf8, while the escaping, case and splitting helpers work byte by byte.
 * QueryEscape and PathEscape share one escaper that differs only in how it writes a space, and
 * Unescape reverses either. ShortestDecimal turns a double into its shortest round-trip digits and
 * a point position, which FormatFloatV lays out in fixed or exponent form.
 */
#include "core/strings.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/unicode.h"

namespace vantrel::core {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kHexLower[] = "0123456789abcdef";

// Letters, marks, numbers, punctuation and symbols print. Of the separators only the ASCII space
// prints, so Quote escapes a no-break space or a line separator, as it does control and format
// characters.
bool IsPrintRune(char32_t cp) {
  if (cp == ' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Example: "a b/c" becomes "a+b%2Fc" with space_plus and "a%20b%2Fc" without it.
std::string Escape(std::string_view s, bool space_plus) {
  std::string out;
  out.reserve(s.size() + 8);
  for (unsigned char c : s) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && space_plus) {
      out += '+';
    } else {
      out += '%';
      out += kHexUpper[c >> 4];
      out += kHexUpper[c & 15];
    }
  }
  return out;
}

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\v': out += "\\v"; continue;
        default: break;
      }
      if (c < 0x20 || c == 0x7f) {
        out += "\\x";
        out += kHexLower[c >> 4];
        out += kHexLower[c & 15];
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    // A byte of 0x80 or above starts a UTF-8 sequence. A valid sequence is copied whole when
    // printable and is otherwise written as its code point.
    const Utf8Char u = DecodeUtf8(s, i);
    if (!u.valid) {
      // One escape per invalid byte, not per ill-formed subpart.
      out += "\\x";
      out += kHexLower[c >> 4];
      out += kHexLower[c & 15];
      ++i;
      continue;
    }
    const char32_t cp = u.cp;
    const size_t n = u.length;
    if (IsPrintRune(cp)) {
      out.append(s.substr(i, n));
    } else if (cp < 0x10000) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
      out += buf;
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string HTMLEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string QueryEscape(std::string_view s) { return Escape(s, true); }
std::string PathEscape(std::string_view s) { return Escape(s, false); }

bool Unescape(std::string_view s, std::string& out, bool plus_is_space) {
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // A '%' needs two more characters, so "a%4", a trailing "%" and a non-hex pair like "%zz"
      // all fail. out then holds what was decoded so far.
      if (i + 2 >= s.size()) return false;
      int hi = HexVal(s[i + 1]), lo = HexVal(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

std::string EncodeForm(std::vector<std::pair<std::string, std::string>> values) {
  // The vector is taken by value, so sorting leaves the caller's vector alone. Equal names keep
  // their given order: [b=2, a=1, a=0] gives "a=1&a=0&b=2", and no pairs give an empty string.
  std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [k, v] : values) {
    if (!out.empty()) out += '&';
    out += QueryEscape(k);
    out += '=';
    out += QueryEscape(v);
  }
  return out;
}

void ShortestDecimal(double v, std::string& digits, int& point) {
  char buf[64];
  // Scientific to_chars without a precision gives the fewest digits that read back as the same
  // double. For example, 1500 becomes "1.5e+03", giving digits "15" and point 4. The sign is
  // dropped here and left to the caller.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view sci(buf, res.ptr - buf);
  auto e = sci.find('e');
  std::string_view mant = sci.substr(0, e);
  int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  digits.clear();
  for (char c : mant) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  point = exp + 1;
}

std::string FormatFloatV(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  std::string sign = std::signbit(v) ? "-" : "";
  // Testing signbit before the zero check makes -0.0 print as "-0".
  if (v == 0) return sign + "0";
  std::string digits;
  int point = 0;
  ShortestDecimal(v, digits, point);
  int exp = point - 1;
  // Shortest form decides with precision 6: 1e+06, not 1000000.
  if (exp < -4 || exp >= 6) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exp < 0 ? "e-" : "e+";
    int a = std::abs(exp);
    // The exponent gets at least two digits: 1234567 gives digits "1234567", exp 6 and
    // "1.234567e+06", while 0.00001 gives "1e-05".
    if (a < 10) out += '0';
    out += std::to_string(a);
    return out;
  }
  std::string out = sign;
  // The fixed form depends on where the point falls. 0.0012 (digits "12", point -2) gives
  // "0.0012", 120 (point 3) is padded to "120", and 12.5 (point 2) splits into "12.5".
  if (point <= 0) {
    out += "0." + std::string(-point, '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits + std::string(point - digits.size(), '0');
  } else {
    out += digits.substr(0, point) + "." + digits.substr(point);
  }
  return out;
}

std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only A-Z changes; bytes of 0x80 and above, including UTF-8 sequences, are copied unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string ToUpperASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool StartsWithFoldASCII(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualFoldASCII(s.substr(0, prefix.size()), prefix);
}

std::string_view TrimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    const Utf8Char c = DecodeUtf8(s, start);
    // An invalid sequence ends the leading trim at that byte.
    if (!c.valid || !IsUnicodeSpace(c.cp)) break;
    start += c.length;
  }
  size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last code point.
    size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && end - k < 4) --k;
    // The decode is bounded by end and must finish exactly at end, so a stray continuation byte or
    // a truncated sequence there stops the trim. The result is a view of s.
    const Utf8Char c = DecodeUtf8(s.substr(0, end), k);
    if (!c.valid || k + c.length != end || !IsUnicodeSpace(c.cp)) break;
    end = k;
  }
  return s.substr(start, end - start);
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    // Every separator splits, so "a,,b" gives "a", "", "b". A trailing separator adds an empty
    // last part, and an empty input gives one empty part; all parts are views of s.
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

double RoundTo(double v, int decimals) {
  double scale = std::pow(10.0, decimals);
  // std::round rounds halves away from zero: RoundTo(1.25, 1) scales to 12.5, rounds to 13 and
  // returns 1.3.
  return std::round(v * scale) / scale;
}

std::string LetterGrade(double score) {
  // The thresholds are inclusive, so 88 is "A" and 87.99 is "B". A NaN score fails every test and
  // gets "F".
  if (score >= 95) return "A+";
  if (score >= 88) return "A";
  if (score >= 78) return "B";
  if (score >= 65) return "C";
  if (score >= 50) return "D";
  return "F";
}

}  // namespace vantrel::core
