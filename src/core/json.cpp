/*
 * Turns nlohmann JSON values into text with its own writer rather than the library's dump, and
 * parses text only after a nesting-depth check. Write walks a value recursively and hands strings
 * to WriteString and doubles to WriteFloat. Both DumpJSON overloads and AppendJSONString share
 * these writers, so escaping and number format are the same everywhere. JsonStyle gives the indent
 * (negative means compact) and whether HTML-significant characters are escaped.
 */
#include "core/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "core/strings.h"
#include "core/unicode.h"

namespace vantrel::core {

namespace {

// ASCII is handled byte by byte; other bytes are decoded as UTF-8 and copied unchanged when valid.
void WriteString(std::string& out, std::string_view s, bool escape_html) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
      }
      if (c < 0x20 || (escape_html && (c == '<' || c == '>' || c == '&'))) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    const Utf8Char u = DecodeUtf8(s, i);
    if (!u.valid) {
      // One replacement per invalid byte, not per ill-formed subpart.
      out += "\\ufffd";
      ++i;
      continue;
    }
    // These are legal inside JSON strings but end lines in JavaScript, so they are escaped
    // although they are valid.
    if (u.cp == 0x2028 || u.cp == 0x2029) {
      out += u.cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, u.length));
    }
    i += u.length;
  }
  out += '"';
}

void WriteFloat(std::string& out, double v) {
  // NaN and infinities have no JSON form and are written as null.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0) {
    out += std::signbit(v) ? "-0" : "0";
    return;
  }
  std::string digits;
  int point = 0;
  // The code takes digits as the significant digits and point as how many of them come before the
  // decimal point: 123.45 gives "12345" and 3, and 0.001 gives "1" and -2.
  ShortestDecimal(v, digits, point);
  if (v < 0) out += '-';
  double a = std::fabs(v);
  // Exponent form: 1e21 has point 22 and prints as 1e+21, and 1e-7 prints as 1e-7.
  if (a < 1e-6 || a >= 1e21) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    int exp = point - 1;
    out += exp < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exp));
    return;
  }
  // 0.001 becomes "0." + "00" + "1", 1e20 becomes "1" followed by 20 zeros, and 123.45 is split
  // after its third digit.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out += '.';
    out.append(digits, static_cast<size_t>(point));
  }
}

// Object members come out in the container's own iteration order. With indent >= 0, each element
// sits on its own line at (level+1)*indent spaces and the closing bracket at level*indent.
template <typename J>
void Write(std::string& out, const J& v, const JsonStyle& style, int level) {
  auto newline = [&](int lvl) {
    out += '\n';
    out.append(static_cast<size_t>(lvl * style.indent), ' ');
  };
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      out += "null";
      return;
    case nlohmann::json::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(v.template get<int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(v.template get<uint64_t>());
      return;
    case nlohmann::json::value_t::number_float:
      WriteFloat(out, v.template get<double>());
      return;
    case nlohmann::json::value_t::string:
      WriteString(out, v.template get_ref<const std::string&>(), style.escape_html);
      return;
    case nlohmann::json::value_t::binary:
      out += "null";
      return;
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        if (style.indent >= 0) newline(level + 1);
        Write(out, item, style, level + 1);
      }
      if (style.indent >= 0) newline(level);
      out += ']';
      return;
    }
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (style.indent >= 0) newline(level + 1);
        WriteString(out, it.key(), style.escape_html);
        out += style.indent >= 0 ? ": " : ":";
        Write(out, it.value(), style, level + 1);
      }
      if (style.indent >= 0) newline(level);
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string DumpJSON(const nlohmann::ordered_json& value, JsonStyle style) {
  std::string out;
  Write(out, value, style, 0);
  return out;
}

std::string DumpJSON(const nlohmann::json& value, JsonStyle style) {
  std::string out;
  Write(out, value, style, 0);
  return out;
}

namespace {

// Deepest nesting of arrays and objects outside strings; the parser is
// recursive, so hostile input must not nest without bound.
size_t NestingDepth(std::string_view text) {
  size_t depth = 0, max_depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') max_depth = std::max(max_depth, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return max_depth;
}

}  // namespace

Result<Json> ParseJSON(std::string_view text) {
  constexpr size_t kMaxDepth = 512;
  // Deep input is turned away before it reaches the recursive parser; exactly 512 levels still
  // pass.
  if (NestingDepth(text) > kMaxDepth) return Fail("invalid JSON: nested deeper than 512 levels");
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
    return Fail("invalid JSON: " + what);
  }
}

// Only escape_html from the style applies here; the indent has no effect.
void AppendJSONString(std::string& out, std::string_view s, JsonStyle style) {
  WriteString(out, s, style.escape_html);
}

}  // namespace vantrel::core
