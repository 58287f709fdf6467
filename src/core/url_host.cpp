// Host canonicalisation: IPv6 and IPv4 literals, percent-decoding, lower
// case, internationalised labels in their ASCII ("xn--", RFC 3492) form.
#include "core/url_host.h"

#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "core/unicode.h"

namespace vantrel::core {
namespace {

// Returns the digit's value 0 to 15 for either case of hex letter and -1 for any other byte;
// callers treat a negative result as "not a hex digit" and, in IPv4 parsing, compare it with the
// radix so that 'a' (10) is refused in decimal and octal.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The message quotes the host as the caller wrote it, before any decoding or mapping.
Error hostError(std::string_view raw, std::string_view why) {
  return Error("invalid host \"" + std::string(raw) + "\": " + std::string(why));
}

// ---- IPv6 ----

// Parses the text between the brackets into eight groups.
std::optional<std::array<uint16_t, 8>> parseIPv6(std::string_view s) {
  // Groups are filled left to right, and compress_at remembers how many groups came before "::";
  // the groups after it are moved to the end at the finish. Example: "1::2" fills groups 1 and 2
  // with compress_at 1, and the final step gives 1:0:0:0:0:0:0:2.
  std::array<uint16_t, 8> groups{};
  int count = 0;
  int compress_at = -1;
  size_t i = 0;
  // "::" alone is the all-zero address; a single leading ':' without its pair is refused.
  if (s.starts_with("::")) {
    compress_at = 0;
    i = 2;
    if (s.size() == 2) return groups;
  } else if (s.starts_with(":")) {
    return std::nullopt;
  }
  while (i < s.size()) {
    if (count == 8) return std::nullopt;
    // An IPv4 tail fills the last two groups.
    size_t end = s.find(':', i);
    std::string_view piece = s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    // A dotted piece is accepted only as the last piece, and only while at least two groups are
    // free (count at most 6).
    if (end == std::string_view::npos && piece.find('.') != std::string_view::npos) {
      if (count > 6) return std::nullopt;
      uint32_t value = 0;
      int parts = 0;
      size_t j = 0;
      // A trailing dot leaves an empty last octet, which fails.
      while (j <= piece.size()) {
        size_t dot = piece.find('.', j);
        std::string_view octet = piece.substr(j, dot == std::string_view::npos ? std::string_view::npos : dot - j);
        if (octet.empty() || octet.size() > 3 || (octet.size() > 1 && octet[0] == '0')) return std::nullopt;
        unsigned v = 0;
        for (char c : octet) {
          if (c < '0' || c > '9') return std::nullopt;
          v = v * 10 + (c - '0');
        }
        if (v > 255 || ++parts > 4) return std::nullopt;
        value = value << 8 | v;
        if (dot == std::string_view::npos) break;
        j = dot + 1;
      }
      if (parts != 4) return std::nullopt;
      groups[count++] = static_cast<uint16_t>(value >> 16);
      groups[count++] = static_cast<uint16_t>(value & 0xFFFF);
      i = s.size();
      break;
    }
    // An empty piece comes from a third colon after "::" and fails; more than four hex digits
    // would overflow a group.
    if (piece.empty() || piece.size() > 4) return std::nullopt;
    unsigned v = 0;
    for (char c : piece) {
      int h = hexValue(c);
      if (h < 0) return std::nullopt;
      v = v * 16 + h;
    }
    groups[count++] = static_cast<uint16_t>(v);
    if (end == std::string_view::npos) {
      i = s.size();
      break;
    }
    i = end + 1;
    // A colon directly after a separator marks "::"; a second "::" in the same literal fails.
    if (i < s.size() && s[i] == ':') {
      if (compress_at >= 0) return std::nullopt;
      compress_at = count;
      ++i;
    } else if (i == s.size()) {
      return std::nullopt;  // a single trailing ':'
    }
  }
  if (compress_at < 0) {
    if (count != 8) return std::nullopt;
    return groups;
  }
  // With "::" present, at most seven groups may be written, since it stands for at least one zero
  // group.
  if (count == 8) return std::nullopt;
  // Move the groups after "::" to the end.
  int tail = count - compress_at;
  // Copying from the last position backwards never overwrites an unread group, because each target
  // index is at least its source index.
  for (int k = 0; k < tail; ++k) groups[7 - k] = groups[count - 1 - k];
  for (int k = compress_at; k < 8 - tail; ++k) groups[k] = 0;
  return groups;
}

// RFC 5952 text: lower-case hex, the first longest run of two or more zero
// groups written as "::".
std::string formatIPv6(const std::array<uint16_t, 8>& g) {
  // best_len starts at 1 so only runs of two or more zero groups are compressed, and the strict
  // comparison keeps the first of equal runs. Example: 1:0:0:2:0:0:0:3 picks the run at index 4
  // and prints "[1:0:0:2::3]".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > best_len) best = i, best_len = j - i;
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      out += "::";
      i += best_len - 1;
      continue;
    }
    // With no run chosen, best is -1 and best + best_len is 0, so every group after the first gets
    // its colon; the group right after "::" gets none.
    if (i > 0 && i != best + best_len) out += ':';
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = (g[i] >> shift) & 0xF;
      // Leading zero digits are skipped, and the last digit is always written so a zero group
      // prints "0".
      if (d || started || shift == 0) {
        out += kHex[d];
        started = true;
      }
    }
  }
  out += ']';
  return out;
}

// ---- IPv4 ----

// One part of a numeric host: decimal, octal with a leading 0, hex with 0x.
std::optional<uint64_t> parseIPv4Number(std::string_view s) {
  // An empty part fails, while "0x" with no digits reads as 0; "08" fails because 8 is not an
  // octal digit.
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  uint64_t v = 0;
  for (char c : s) {
    int d = hexValue(c);
    if (d < 0 || d >= radix) return std::nullopt;
    v = v * radix + d;
    // Returning 2^40 as soon as the value passes 32 bits stops accumulation before uint64_t could
    // overflow and makes sure parseIPv4 refuses it.
    if (v > 0xFFFFFFFFull) return uint64_t{1} << 40;  // too large, whatever follows
  }
  return v;
}

// True when the last label (ignoring one trailing dot) is a number, which
// makes the whole host an IPv4 address.
bool endsInNumber(std::string_view host) {
  // One trailing dot is ignored, so "1.2.3.4." still counts as numeric.
  if (host.ends_with('.')) host.remove_suffix(1);
  size_t dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && c >= '0' && c <= '9';
  if (digits) return true;
  // Besides all-digit labels, only a hex label with a lower-case "0x" prefix counts; the caller
  // lower-cases first, so "0X1F" is seen as "0x1f".
  return parseIPv4Number(last).has_value() && last.size() >= 2 && last[0] == '0' && last[1] == 'x';
}

std::optional<std::string> parseIPv4(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  std::vector<uint64_t> parts;
  size_t i = 0;
  for (;;) {
    size_t dot = host.find('.', i);
    auto n = parseIPv4Number(host.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i));
    if (!n) return std::nullopt;
    parts.push_back(*n);
    if (parts.size() > 4) return std::nullopt;
    if (dot == std::string_view::npos) break;
    i = dot + 1;
  }
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    if (parts[k] > 255) return std::nullopt;
  }
  if (parts.back() >= (uint64_t{1} << (8 * (5 - parts.size())))) return std::nullopt;
  uint64_t value = parts.back();
  for (size_t k = 0; k + 1 < parts.size(); ++k) value += parts[k] << (8 * (3 - k));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) out += '.';
    out += std::to_string((value >> shift) & 0xFF);
  }
  return out;
}

// ---- Internationalised names ----

// RFC 3492 encoding of one label's code points.
std::optional<std::string> punycode(const std::vector<char32_t>& input) {
  // The parameters and the bias adaptation follow RFC 3492; the result is the label's encoding
  // without the "xn--" prefix, e.g. "bücher" gives "bcher-kva".
  constexpr uint64_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
  auto adapt = [&](uint64_t delta, uint64_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    uint64_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
      delta /= kBase - kTMin;
      k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
  };
  auto digit = [](uint64_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); };

  std::string out;
  for (char32_t c : input) {
    // ASCII code points are copied first in their order, followed by '-' only when there was at
    // least one.
    if (c < 0x80) out += static_cast<char>(c);
  }
  uint64_t basic = out.size(), handled = basic;
  if (basic > 0) out += '-';
  uint64_t n = 0x80, delta = 0, bias = 72;
  // Each round finds the smallest code point m not below n, advances delta by (m - n) times
  // (handled + 1) and writes, for each occurrence of m, delta as a variable-length base-36 number
  // whose digit thresholds depend on bias.
  while (handled < input.size()) {
    uint64_t m = UINT64_MAX;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n) ++delta;
      if (c != n) continue;
      uint64_t q = delta;
      for (uint64_t k = kBase;; k += kBase) {
        uint64_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
        if (q < t) break;
        out += digit(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      out += digit(q);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

// Case-folds and compatibility-maps a non-ASCII host, then writes each
// label with non-ASCII code points in its "xn--" form.
std::optional<std::string> toASCIIHost(std::string_view host) {
  // COMPAT with COMPOSE gives NFKC, CASEFOLD folds case and IGNORE drops default-ignorable code
  // points; utf8proc_map allocates its result with malloc, which the unique_ptr releases with
  // std::free on every later return.
  utf8proc_uint8_t* mapped = nullptr;
  auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE |
                                                UTF8PROC_CASEFOLD | UTF8PROC_IGNORE);
  utf8proc_ssize_t len = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(host.data()),
                                      static_cast<utf8proc_ssize_t>(host.size()), &mapped, options);
  if (len < 0) return std::nullopt;  // not valid UTF-8
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);

  std::string out;
  std::vector<char32_t> label;
  bool label_ascii = true;
  // ASCII-only labels are copied as they are; a label with any non-ASCII code point is written as
  // "xn--" plus its punycode.
  auto flush = [&]() -> bool {
    if (label_ascii) {
      for (char32_t c : label) out += static_cast<char>(c);
    } else {
      auto encoded = punycode(label);
      if (!encoded) return false;
      out += "xn--";
      out += *encoded;
    }
    label.clear();
    label_ascii = true;
    return true;
  };
  const std::string_view folded(reinterpret_cast<const char*>(mapped), static_cast<size_t>(len));
  size_t pos = 0;
  while (pos < folded.size()) {
    const Utf8Char c = DecodeUtf8(folded, pos);
    if (!c.valid) return std::nullopt;
    pos += c.length;
    const char32_t cp = c.cp;
    // Ideographic full stops separate labels like '.'.
    if (cp == '.' || cp == 0x3002 || cp == 0xFF0E || cp == 0xFF61) {
      if (!flush()) return std::nullopt;
      out += '.';
      continue;
    }
    if (cp >= 0x80) label_ascii = false;
    label.push_back(static_cast<char32_t>(cp));
  }
  // The last label has no separator after it and is written here; empty labels, as in "a..b", pass
  // through empty.
  if (!flush()) return std::nullopt;
  return out;
}

// Space, control bytes, DEL and these delimiters may not appear in a host; '.' and '-' are
// allowed.
bool forbiddenHostByte(unsigned char c) {
  switch (c) {
    case '#': case '%': case '/': case ':': case '<': case '>': case '?':
    case '@': case '[': case '\\': case ']': case '^': case '|': case 0x7F:
      return true;
    default:
      return c <= 0x20;
  }
}

}  // namespace

Result<std::string> CanonicalURLHost(std::string_view raw) {
  // An empty input yields an empty host without error; whether an empty host is acceptable is left
  // to the caller.
  if (raw.empty()) return std::string();
  // A bracketed host is only ever read as an IPv6 literal; "[" and "[]" fail, and formatIPv6 puts
  // the brackets back.
  if (raw.front() == '[') {
    if (raw.back() != ']') return Fail(hostError(raw, "unclosed IPv6 literal"));
    auto groups = parseIPv6(raw.substr(1, raw.size() - 2));
    if (!groups) return Fail(hostError(raw, "bad IPv6 literal"));
    return formatIPv6(*groups);
  }

  std::string host;
  host.reserve(raw.size());
  bool non_ascii = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // An escape is decoded only when two hex digits follow, and only once: "%2541" becomes "%41",
    // whose '%' is then refused as forbidden, as is a stray '%'.
    if (c == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
      c = static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
      i += 2;
    }
    // Only ASCII letters are lowered here; non-ASCII text is case-folded by toASCIIHost.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    non_ascii = non_ascii || static_cast<unsigned char>(c) >= 0x80;
    host += c;
  }
  if (non_ascii) {
    auto ascii = toASCIIHost(host);
    if (!ascii) return Fail(hostError(raw, "bad international name"));
    host = std::move(*ascii);
  }
  // The check runs after decoding and mapping so that characters they produce are caught too; any
  // byte at or above 0x80 left over also fails.
  for (char c : host) {
    if (forbiddenHostByte(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
      return Fail(hostError(raw, "forbidden character"));
    }
  }
  // Reached when the mapping removes every character of a non-empty input.
  if (host.empty()) return Fail(hostError(raw, "empty after mapping"));
  // Once the last label looks numeric, the host must be a valid IPv4 address and never falls back
  // to a name, so "example.123" fails.
  if (endsInNumber(host)) {
    auto v4 = parseIPv4(host);
    if (!v4) return Fail(hostError(raw, "bad IPv4 address"));
    return *v4;
  }
  return host;
}

}  // namespace vantrel::core
