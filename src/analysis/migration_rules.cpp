// Server rule files from a migration map: nginx rewrites, a Caddyfile, an
// Apache .htaccess block and a bulk-redirect CSV.
//
// Paths come from crawled URLs, so each is made inert for its format before
// it is written. Source patterns (nginx, Apache) are regular expressions
// over the decoded path: regex metacharacters are backslash-escaped, and
// bytes that would end a configuration token or line (white space, ";",
// "{", "}", quotes, "#", "\\") are written as \xHH escapes, which both
// servers' regex engines read as the same byte. Targets and Caddy matchers
// stay in URL form with every byte outside a small safe set percent-encoded,
// which also keeps "$" from being read as a variable. A source path with a
// control character, invalid UTF-8 or a malformed escape cannot be matched
// faithfully and is left out with a comment saying why.
#include <fmt/format.h>

#include <string>
#include <string_view>

#include "analysis/migration_mapper.h"
#include "core/strings.h"

namespace vantrel::analysis {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool IsAlnumASCII(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsValidUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    constexpr uint32_t kMinOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinOfLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

void AppendHex(std::string& out, std::string_view prefix, unsigned char c) {
  out += prefix;
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 0xF];
}

// A URL path with every byte outside unreserved characters, "/", "%" and a
// few harmless sub-delimiters percent-encoded. Existing escapes are kept.
// Also used to show a left-out path in a comment on one line.
std::string SafeURLPath(std::string_view path, std::string_view extra_unsafe = {}) {
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool safe = IsAlnumASCII(c) || std::string_view("-._~/%!+,:@=&").find(ch) != std::string_view::npos;
    if (safe && extra_unsafe.find(ch) == std::string_view::npos) {
      out += ch;
    } else {
      AppendHex(out, "%", c);
    }
  }
  return out;
}

// A target path for a Caddyfile or an nginx rewrite replacement.
std::string SafeTarget(std::string_view path) { return SafeURLPath(path); }

// A target path for an Apache substitution, where "%N" and "$N" are
// back-references: the percent signs of the URL form are escaped.
std::string SafeApacheTarget(std::string_view path) {
  std::string out;
  for (char ch : SafeURLPath(path)) {
    if (ch == '%') out += '\\';
    out += ch;
  }
  return out;
}

// The regular expression matching source path exactly (decoded, without
// its leading "/"), or the reason it cannot be written.
struct Pattern {
  std::string regex;
  std::string skip_reason;  // set when the path is left out
};

Pattern SourcePattern(std::string_view source_path) {
  std::string decoded;
  if (!core::Unescape(source_path, decoded, false)) return {{}, "the path holds a malformed percent escape"};
  for (char ch : decoded) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return {{}, "the path holds a control character"};
  }
  if (!IsValidUTF8(decoded)) return {{}, "the path is not valid UTF-8"};
  std::string_view rest = decoded;
  if (rest.starts_with('/')) rest.remove_prefix(1);
  Pattern p;
  for (char ch : rest) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsAlnumASCII(c) || c >= 0x80 || std::string_view("-_/~!,:@=&%<>").find(ch) != std::string_view::npos) {
      p.regex += ch;
    } else if (std::string_view(".^$*+?()[]|").find(ch) != std::string_view::npos) {
      p.regex += '\\';
      p.regex += ch;
    } else {
      AppendHex(p.regex, "\\x", c);  // white space, ; { } quotes # \ `
    }
  }
  return p;
}

std::string Banner(std::string_view title, std::string_view generated) {
  const std::string rule = "# " + std::string(57, '=');
  return fmt::format("{}\n{}\n{}\n{}\n\n", rule, title, generated, rule);
}

std::string Percent(double confidence) { return fmt::format("{:.0f}%", confidence * 100); }

std::string SkipComment(std::string_view prefix, const RedirectRule& rule, std::string_view reason) {
  return fmt::format("{}# Skipped {}: {}\n", prefix, SafeURLPath(rule.SourcePath), reason);
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted,
// with inner quotes doubled.
std::string CSVField(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (char ch : field) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace

std::string GenerateNginxRedirects(const MigrationMapResult& m, core::Time generated_at) {
  std::string out = Banner("# Vantrel Production 301 Migration Map (Nginx)",
                           fmt::format("# Generated: {} | Total Rules: {} | Avg Confidence: {:.1f}%",
                                       generated_at.FormatRFC3339(), m.Rules.size(), m.AverageConfidence * 100));
  for (const auto& rule : m.Rules) {
    Pattern p = SourcePattern(rule.SourcePath);
    if (!p.skip_reason.empty()) {
      out += SkipComment("", rule, p.skip_reason) + "\n";
      continue;
    }
    out += fmt::format("# Method: {} (Confidence: {})\n", rule.MatchMethod, Percent(rule.Confidence));
    out += fmt::format("rewrite ^/{}/?$ {} permanent;\n\n", p.regex, SafeTarget(rule.TargetPath));
  }
  return out;
}

std::string GenerateCaddyRedirects(const MigrationMapResult& m, core::Time generated_at) {
  std::string out = Banner("# Vantrel Production 301 Migration Map (Caddyfile)",
                           fmt::format("# Generated: {} | Total Rules: {}", generated_at.FormatRFC3339(), m.Rules.size()));
  for (const auto& rule : m.Rules) {
    out += fmt::format("# Match: {} ({})\n", rule.MatchMethod, Percent(rule.Confidence));
    // "*" would be a wildcard in a path matcher.
    out += fmt::format("redir {} {} 301\n", SafeURLPath(rule.SourcePath, "*"), SafeTarget(rule.TargetPath));
  }
  return out;
}

std::string GenerateApacheHtaccess(const MigrationMapResult& m, core::Time generated_at) {
  std::string out = Banner("# Vantrel Production 301 Migration Map (Apache .htaccess)",
                           fmt::format("# Generated: {} | Total Rules: {}", generated_at.FormatRFC3339(), m.Rules.size()));
  out += "<IfModule mod_rewrite.c>\n    RewriteEngine On\n\n";
  for (const auto& rule : m.Rules) {
    Pattern p = SourcePattern(rule.SourcePath);
    if (!p.skip_reason.empty()) {
      out += SkipComment("    ", rule, p.skip_reason);
      continue;
    }
    out += fmt::format("    # {} ({})\n", rule.MatchMethod, Percent(rule.Confidence));
    out += fmt::format("    RewriteRule ^{}/?$ {} [R=301,L]\n", p.regex, SafeApacheTarget(rule.TargetPath));
  }
  out += "</IfModule>\n";
  return out;
}

std::string GenerateCloudflareCSV(const MigrationMapResult& m) {
  std::string out = "Source URL,Target URL,Status Code,Preserve Query String,Include Subdomains,Subpath Matching\n";
  for (const auto& rule : m.Rules) {
    out += fmt::format("{},{},301,true,false,false\n", CSVField(rule.SourceURL), CSVField(rule.TargetURL));
  }
  return out;
}

}  // namespace vantrel::analysis
