// Redirect chains flattened, and the five rule files written from them.
#include "export/remediation.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/csv.h"
#include "core/url.h"

namespace vantrel::exports {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

inline bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
inline bool IsAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void AppendPercent(std::string& out, unsigned char c) {
  out += '%';
  out += kUpperHex[c >> 4];
  out += kUpperHex[c & 15];
}

// A '%' that does not start a valid escape.
inline bool IsStrayPercent(std::string_view s, size_t i) {
  return s[i] == '%' && !(i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2]));
}

// Bytes no rule file may hold raw in a path: white space, control bytes and
// anything outside ASCII (encoded so every file stays plain ASCII).
inline bool IsUnsafeByte(unsigned char c) { return c <= 0x20 || c >= 0x7F; }

// Percent-encodes the unsafe bytes, stray '%' signs and the extra bytes
// listed; every other byte stays.
std::string PercentEncode(std::string_view s, std::string_view extra) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsUnsafeByte(c) || IsStrayPercent(s, i) || extra.find(static_cast<char>(c)) != std::string_view::npos) {
      AppendPercent(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A path as it may appear in a comment line of any of the files: one line,
// ASCII only.
std::string CommentSafe(std::string_view path) { return PercentEncode(path, ""); }

// Why an entry is left out of the path files; nullptr when it is written.
const char* UnsafeRuleReason(const FlattenedRedirect& r) {
  if (!r.SourcePath.starts_with('/')) return "source is not a path beginning with /";
  if (!r.DestPath.starts_with('/')) return "destination is not a path beginning with /";
  if (r.DestPath.starts_with("//")) return "destination begins with // and would send browsers to another host";
  return nullptr;
}

// Loops and entries whose paths are equal are never written, and leave no
// comment either.
inline bool SkippedSilently(const FlattenedRedirect& r) { return r.IsLoop || r.SourcePath == r.DestPath; }

// Next.js and Vercel read sources as path patterns: the pattern characters
// are escaped with a backslash so they match themselves.
std::string PatternSource(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 8);
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (IsUnsafeByte(c) || IsStrayPercent(path, i) || c == '#') {
      AppendPercent(out, c);
    } else if (std::string_view("():*+?{}\\").find(static_cast<char>(c)) != std::string_view::npos) {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Destinations are patterns too (parameters are put into them), so the
// pattern characters of the path are percent-encoded; in the query only
// ':' (which makes a value a pattern) is.
std::string PatternDestination(std::string_view path) {
  const size_t q = path.find('?');
  std::string out = PercentEncode(path.substr(0, q), "():*+?{}\\#");
  if (q != std::string_view::npos) {
    out += '?';
    out += PercentEncode(path.substr(q + 1), ":#");
  }
  return out;
}

std::string NetlifyPath(std::string_view path) { return PercentEncode(path, ":*#"); }

// nginx tokens longer than its configuration buffer (4096 bytes) are
// refused; a rule whose regex or replacement would come near it is skipped.
constexpr size_t kMaxNginxToken = 4000;

// The source as an nginx regex. nginx matches rewrites against the decoded
// request path, so valid escapes of the path are decoded first; the query
// part stays as written. Metacharacters get a backslash; every byte that
// could end the word or the directive, or is not ASCII, is written \xHH.
std::string NginxRegex(std::string_view source) {
  const size_t q = source.find('?');
  std::string bytes;
  bytes.reserve(source.size());
  std::string_view path = source.substr(0, q);
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && IsHex(path[i + 1]) && IsHex(path[i + 2])) {
      bytes += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      i += 2;
    } else {
      bytes += path[i];
    }
  }
  if (q != std::string_view::npos) bytes.append(source.substr(q));

  std::string out;
  out.reserve(bytes.size() + 8);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsAlnum(c) || std::string_view("/-_~%!,:@=&").find(ch) != std::string_view::npos) {
      out += ch;
    } else if (std::string_view(".^$|?*+()[]").find(ch) != std::string_view::npos) {
      out += '\\';
      out += ch;
    } else {
      out += "\\x";
      out += kUpperHex[c >> 4];
      out += kUpperHex[c & 15];
    }
  }
  return out;
}

// The replacement: '$' would start a variable and the others end the word
// or the directive, so they are percent-encoded.
std::string NginxReplacement(std::string_view dest) { return PercentEncode(dest, ";{}\"'\\$#"); }

core::Json RuleArray(const std::vector<FlattenedRedirect>& redirects, std::vector<std::string>* skipped) {
  core::Json rules = core::Json::array();
  for (const auto& r : redirects) {
    if (SkippedSilently(r)) continue;
    if (const char* why = UnsafeRuleReason(r)) {
      if (skipped) skipped->push_back(fmt::format("skipped {} -> {}: {}", CommentSafe(r.SourcePath),
                                                  CommentSafe(r.DestPath), why));
      continue;
    }
    core::Json rule = core::Json::object();
    rule["source"] = PatternSource(r.SourcePath);
    rule["destination"] = PatternDestination(r.DestPath);
    rule["permanent"] = true;
    rules.push_back(std::move(rule));
  }
  return rules;
}

constexpr core::JsonStyle kRuleJSON{.indent = 2, .escape_html = true};

}  // namespace

std::string extractURLPath(std::string_view url) {
  if (auto parsed = core::ParseURL(url); parsed && !parsed->path.empty()) {
    if (parsed->query.empty()) return std::move(parsed->path);
    std::string out = std::move(parsed->path);
    out += '?';
    out += parsed->query;
    return out;
  }
  if (url.starts_with('/')) return std::string(url);
  return "/";
}

core::Json ToJson(const FlattenedRedirect& r) {
  core::Json chain = core::Json::array();
  for (const auto& u : r.Chain) chain.push_back(u);
  return core::Json{{"source_url", r.SourceURL},   {"destination_url", r.DestinationURL},
                    {"source_path", r.SourcePath}, {"dest_path", r.DestPath},
                    {"hop_count", r.HopCount},     {"chain", std::move(chain)},
                    {"is_loop", r.IsLoop}};
}

core::Json ToJson(const RemediationPackage& p) {
  core::Json redirects = core::Json::array();
  for (const auto& r : p.Redirects) redirects.push_back(ToJson(r));
  return core::Json{{"total_chains_flattened", p.TotalChainsFlattened},
                    {"redirects", std::move(redirects)},
                    {"next_js", p.NextJS},
                    {"vercel", p.Vercel},
                    {"netlify", p.Netlify},
                    {"nginx", p.Nginx},
                    {"cloudflare_csv", p.CloudflareCSV}};
}

std::vector<FlattenedRedirect> FlattenRedirectChains(const std::vector<db::CrawlEdge>& edges) {
  // Views into the edges, which outlive this call.
  std::unordered_map<std::string_view, std::string_view> next;
  std::vector<std::string_view> sources;  // in the order of their first edge
  for (const auto& e : edges) {
    if (e.Rel != "redirect") continue;
    auto [it, inserted] = next.try_emplace(e.SourceURL, e.TargetURL);
    if (inserted) {
      sources.push_back(it->first);
    } else {
      it->second = e.TargetURL;
    }
  }

  std::unordered_set<std::string_view> has_entry;
  has_entry.reserve(next.size());
  // Destinations recur along chains; their path form is worked out once.
  std::unordered_map<std::string_view, std::string> dest_paths;
  auto dest_path = [&dest_paths](std::string_view url) -> const std::string& {
    auto [it, inserted] = dest_paths.try_emplace(url);
    if (inserted) it->second = extractURLPath(url);
    return it->second;
  };

  std::vector<FlattenedRedirect> out;
  out.reserve(next.size());
  std::vector<std::string_view> chain;
  for (std::string_view source : sources) {
    chain.clear();
    chain.push_back(source);
    bool loop = false;
    for (int step = 0; step < kMaxRedirectSteps; ++step) {
      auto it = next.find(chain.back());
      if (it == next.end()) break;
      if (std::find(chain.begin(), chain.end(), it->second) != chain.end()) {
        loop = true;
        break;
      }
      chain.push_back(it->second);
    }

    auto add = [&](size_t from) {
      FlattenedRedirect r;
      r.SourceURL = chain[from];
      r.DestinationURL = chain.back();
      r.SourcePath = extractURLPath(r.SourceURL);
      r.DestPath = dest_path(chain.back());
      r.HopCount = static_cast<int>(chain.size() - 1 - from);
      r.Chain.assign(chain.begin() + static_cast<std::ptrdiff_t>(from), chain.end());
      r.IsLoop = loop;
      out.push_back(std::move(r));
    };
    if (loop) {
      if (has_entry.insert(source).second) add(0);
      continue;
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
      if (has_entry.insert(chain[i]).second) add(i);
    }
  }

  std::sort(out.begin(), out.end(), [](const FlattenedRedirect& a, const FlattenedRedirect& b) {
    if (a.HopCount != b.HopCount) return a.HopCount > b.HopCount;
    return a.SourceURL < b.SourceURL;
  });
  return out;
}

std::string GenerateNextJSRedirects(const std::vector<FlattenedRedirect>& redirects) {
  std::vector<std::string> skipped;
  core::Json rules = RuleArray(redirects, &skipped);
  std::string array = core::DumpJSON(rules, kRuleJSON);
  std::string indented;
  indented.reserve(array.size() + array.size() / 8);
  for (char c : array) {
    indented += c;
    if (c == '\n') indented += "    ";
  }
  std::string out = "// next.config.js - Copy into your module.exports\n";
  for (const auto& line : skipped) out += "// " + line + "\n";
  out += "module.exports = {\n  async redirects() {\n    return ";
  out += indented;
  out += ";\n  },\n};\n";
  return out;
}

std::string GenerateVercelRedirects(const std::vector<FlattenedRedirect>& redirects) {
  core::Json doc = core::Json::object();
  doc["redirects"] = RuleArray(redirects, nullptr);
  return core::DumpJSON(doc, kRuleJSON);
}

std::string GenerateNetlifyRedirects(const std::vector<FlattenedRedirect>& redirects) {
  std::string out = "# Netlify _redirects - Generated by Vantrel\n# Format: /from /to 301!\n\n";
  for (const auto& r : redirects) {
    if (SkippedSilently(r)) continue;
    if (const char* why = UnsafeRuleReason(r)) {
      out += fmt::format("# skipped {} -> {}: {}\n", CommentSafe(r.SourcePath), CommentSafe(r.DestPath), why);
      continue;
    }
    out += NetlifyPath(r.SourcePath);
    out += '\t';
    out += NetlifyPath(r.DestPath);
    out += "\t301!\n";
  }
  return out;
}

std::string GenerateNginxRewrites(const std::vector<FlattenedRedirect>& redirects) {
  std::string out = "# Nginx 301 Permanent Redirects - Generated by Vantrel\n\n";
  for (const auto& r : redirects) {
    if (SkippedSilently(r)) continue;
    const char* why = UnsafeRuleReason(r);
    std::string regex, replacement;
    if (!why) {
      regex = NginxRegex(r.SourcePath);
      replacement = NginxReplacement(r.DestPath);
      if (regex.size() + 2 > kMaxNginxToken || replacement.size() > kMaxNginxToken) {
        why = "too long for an nginx directive";
      }
    }
    if (why) {
      // The comment shows at most the start of a long path.
      auto shown = [](const std::string& p) {
        std::string s = CommentSafe(p);
        if (s.size() > 200) s = s.substr(0, 200) + "...";
        return s;
      };
      out += fmt::format("# skipped {} -> {}: {}\n", shown(r.SourcePath), shown(r.DestPath), why);
      continue;
    }
    out += "rewrite ^";
    out += regex;
    out += "$ ";
    out += replacement;
    out += " permanent;\n";
  }
  return out;
}

std::string GenerateCloudflareRedirectsCSV(const std::vector<FlattenedRedirect>& redirects) {
  std::string out;
  core::CSVWriter writer(out, {.guard_formulas = true, .literal_columns = {2, 3, 4, 5}});
  // A comma separator never fails, so the writer's status is not needed.
  (void)writer.Write({"Source URL", "Target URL", "Status code", "Preserve query string", "Subpath matching",
                      "Preserve path suffix"});
  for (const auto& r : redirects) {
    if (r.IsLoop || r.SourceURL == r.DestinationURL) continue;
    (void)writer.Write({r.SourceURL, r.DestinationURL, "301", "TRUE", "FALSE", "FALSE"});
  }
  return out;
}

RemediationPackage GenerateAllRemediations(const std::vector<db::CrawlEdge>& edges) {
  RemediationPackage p;
  p.Redirects = FlattenRedirectChains(edges);
  p.TotalChainsFlattened =
      static_cast<int>(std::count_if(p.Redirects.begin(), p.Redirects.end(), [](const auto& r) { return r.HopCount > 1; }));
  p.NextJS = GenerateNextJSRedirects(p.Redirects);
  p.Vercel = GenerateVercelRedirects(p.Redirects);
  p.Netlify = GenerateNetlifyRedirects(p.Redirects);
  p.Nginx = GenerateNginxRewrites(p.Redirects);
  p.CloudflareCSV = GenerateCloudflareRedirectsCSV(p.Redirects);
  return p;
}

}  // namespace vantrel::exports
