// Redirect chains flattened, and the five rule files written from them.
#include "export/remediation.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/csv.h"
#include "core/flat_text_slots.h"
#include "core/hash.h"
#include "core/url.h"

namespace vantrel::exports {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

inline bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// A set of byte values, built at compile time. With unsafe set it also
// holds the bytes no rule file may carry raw in a path: white space,
// control bytes and anything outside ASCII (so every file stays plain
// ASCII).
struct ByteSet {
  std::array<bool, 256> has{};
  constexpr ByteSet(std::string_view chars, bool unsafe) {
    for (char c : chars) has[static_cast<unsigned char>(c)] = true;
    if (unsafe) {
      for (int c = 0; c <= 0x20; ++c) has[c] = true;
      for (int c = 0x7F; c < 256; ++c) has[c] = true;
    }
  }
  constexpr bool operator[](char c) const { return has[static_cast<unsigned char>(c)]; }
};

constexpr ByteSet kUnsafe("", true);
// Next.js and Vercel: pattern characters of a source, escaped with a
// backslash so they match themselves.
constexpr ByteSet kPatternSyntax("():*+?{}\\", false);
constexpr ByteSet kPatternSourcePercent("#", true);
// Destinations are patterns too (parameters are put into them): their
// pattern characters are percent-encoded; in the query only ':' (which
// makes a value a pattern) is.
constexpr ByteSet kPatternDestPath("():*+?{}\\#", true);
constexpr ByteSet kPatternDestQuery(":#", true);
// Netlify: placeholders (':name'), splats ('*') and comments.
constexpr ByteSet kNetlify(":*#", true);
// nginx replacement: '$' would start a variable; the others end the word
// or the directive.
constexpr ByteSet kNginxReplacement(";{}\"'\\$#", true);
// nginx regex: bytes that stay as they are, and metacharacters that get a
// backslash; every other byte is written \xHH.
constexpr ByteSet kNginxRegexPlain("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ/-_~%!,:@=&", false);
constexpr ByteSet kNginxRegexMeta(".^$|?*+()[]", false);

inline void AppendPercent(std::string& out, unsigned char c) {
  out += '%';
  out += kUpperHex[c >> 4];
  out += kUpperHex[c & 15];
}

// A '%' that does not start a valid escape.
inline bool IsStrayPercent(std::string_view s, size_t i) {
  return s[i] == '%' && !(i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2]));
}

// Appends s with the bytes of the set, and stray '%' signs, percent-encoded.
void AppendPercentEncoded(std::string& out, std::string_view s, const ByteSet& encoded) {
  size_t run = 0;  // start of the bytes copied as they are
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (encoded[c] || (c == '%' && IsStrayPercent(s, i))) {
      out.append(s.data() + run, i - run);
      AppendPercent(out, static_cast<unsigned char>(c));
      run = i + 1;
    }
  }
  out.append(s.data() + run, s.size() - run);
}

// A path as it may appear in a comment line of any of the files: one line,
// ASCII only, at most max_bytes of it (then "...").
std::string CommentSafe(std::string_view path, size_t max_bytes = 200) {
  std::string out;
  AppendPercentEncoded(out, path.substr(0, max_bytes), kUnsafe);
  if (path.size() > max_bytes) out += "...";
  return out;
}

// Why an entry is left out of the path files; nullptr when it is written.
const char* UnsafeRuleReason(const FlattenedRedirect& r) {
  if (!r.SourcePath.starts_with('/')) return "source is not a path beginning with /";
  if (!r.DestPath.starts_with('/')) return "destination is not a path beginning with /";
  if (r.DestPath.starts_with("//")) return "destination begins with // and would send browsers to another host";
  return nullptr;
}

std::string SkipLine(std::string_view comment, const FlattenedRedirect& r, const char* why) {
  return fmt::format("{} skipped {} -> {}: {}\n", comment, CommentSafe(r.SourcePath), CommentSafe(r.DestPath), why);
}

// Loops and entries whose paths are equal are never written, and leave no
// comment either.
inline bool SkippedSilently(const FlattenedRedirect& r) { return r.IsLoop || r.SourcePath == r.DestPath; }

void AppendPatternSource(std::string& out, std::string_view path) {
  size_t run = 0;  // start of the bytes copied as they are
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (kPatternSourcePercent[c] || (c == '%' && IsStrayPercent(path, i))) {
      out.append(path.data() + run, i - run);
      AppendPercent(out, static_cast<unsigned char>(c));
      run = i + 1;
    } else if (kPatternSyntax[c]) {
      out.append(path.data() + run, i - run);
      out += '\\';
      run = i;  // the character itself follows with the next run
    }
  }
  out.append(path.data() + run, path.size() - run);
}

void AppendPatternDestination(std::string& out, std::string_view path) {
  const size_t q = path.find('?');
  AppendPercentEncoded(out, path.substr(0, q), kPatternDestPath);
  if (q != std::string_view::npos) {
    out += '?';
    AppendPercentEncoded(out, path.substr(q + 1), kPatternDestQuery);
  }
}

// nginx tokens longer than its configuration buffer (4096 bytes) are
// refused; a rule whose regex or replacement would come near it is skipped.
constexpr size_t kMaxNginxToken = 4000;

inline void AppendRegexByte(std::string& out, char c) {
  if (kNginxRegexPlain[c]) {
    out += c;
  } else if (kNginxRegexMeta[c]) {
    out += '\\';
    out += c;
  } else {
    const auto u = static_cast<unsigned char>(c);
    out += "\\x";
    out += kUpperHex[u >> 4];
    out += kUpperHex[u & 15];
  }
}

// The source as an nginx regex body. nginx matches rewrites against the
// decoded request path, so valid escapes of the path are decoded first;
// the query part stays as written.
void AppendNginxRegex(std::string& out, std::string_view source) {
  const size_t q = source.find('?');
  const std::string_view path = source.substr(0, q);
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && IsHex(path[i + 1]) && IsHex(path[i + 2])) {
      AppendRegexByte(out, static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2])));
      i += 2;
    } else {
      AppendRegexByte(out, path[i]);
    }
  }
  if (q != std::string_view::npos) {
    for (char c : source.substr(q)) AppendRegexByte(out, c);
  }
}

constexpr core::JsonStyle kRuleJSON{.indent = 2, .escape_html = true};

// A size to reserve for a file: the paths (or URLs) of every entry plus
// per_entry bytes of layout. Escapes may need more; growth covers them.
size_t PathBytes(const std::vector<FlattenedRedirect>& redirects, size_t per_entry) {
  size_t n = 0;
  for (const auto& r : redirects) n += r.SourcePath.size() + r.DestPath.size() + per_entry;
  return n;
}

size_t URLBytes(const std::vector<FlattenedRedirect>& redirects, size_t per_entry) {
  size_t n = 0;
  for (const auto& r : redirects) n += r.SourceURL.size() + r.DestinationURL.size() + per_entry;
  return n;
}

// The rule array as the JSON writer lays it out with two-space indents,
// every line after the first starting with prefix.
void AppendRuleArray(std::string& out, const std::vector<FlattenedRedirect>& redirects, std::string_view prefix) {
  std::string buf;
  bool first = true;
  for (const auto& r : redirects) {
    if (SkippedSilently(r)) continue;
    if (UnsafeRuleReason(r)) continue;
    out += first ? "[\n" : ",\n";
    first = false;
    out += prefix;
    out += "  {\n";
    out += prefix;
    out += "    \"source\": ";
    buf.clear();
    AppendPatternSource(buf, r.SourcePath);
    core::AppendJSONString(out, buf, kRuleJSON);
    out += ",\n";
    out += prefix;
    out += "    \"destination\": ";
    buf.clear();
    AppendPatternDestination(buf, r.DestPath);
    core::AppendJSONString(out, buf, kRuleJSON);
    out += ",\n";
    out += prefix;
    out += "    \"permanent\": true\n";
    out += prefix;
    out += "  }";
  }
  if (first) {
    out += "[]";
    return;
  }
  out += '\n';
  out += prefix;
  out += ']';
}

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
  // One node per redirecting URL, in the order of its first edge; texts are
  // views into the edges, which outlive this call. Each node's target is
  // resolved to a node ID once, so the walks below follow integers.
  constexpr uint32_t kNone = core::FlatTextSlots::kEmpty;
  struct Node {
    std::string_view url;
    std::string_view target;
    uint32_t next = kNone;  // the target's node, kNone when it does not redirect
    bool has_entry = false;
    // The entry came from a walk that ended where the redirects end (no
    // loop, no step limit): a walk from here would end there too and add
    // nothing, so it is not made.
    bool settled = false;
  };
  std::vector<Node> nodes;
  core::FlatTextSlots slots(edges.size());
  auto text_of = [&nodes](uint32_t id) { return nodes[id].url; };
  for (const auto& e : edges) {
    if (e.Rel != "redirect") continue;
    const auto id = static_cast<uint32_t>(nodes.size());
    nodes.push_back(Node{e.SourceURL, e.TargetURL});
    const uint32_t found = slots.Insert(e.SourceURL, core::XXH64Of(e.SourceURL), id, text_of);
    if (found != id) {  // a later edge from the same source replaces the earlier one
      nodes.pop_back();
      nodes[found].target = e.TargetURL;
    }
  }
  for (auto& n : nodes) n.next = slots.Find(n.target, core::XXH64Of(n.target), text_of);

  // The walks are recorded first as small records over one pool of chain
  // URLs, sorted, and only then turned into entries, so each entry's texts
  // are built once, in their final place.
  struct Walk {
    size_t offset;  // into pool
    size_t length;
  };
  struct Pending {
    std::string_view source;
    uint32_t walk;
    uint32_t from;  // index of the source on the walk's chain
    int hops;
    bool loop;
  };
  std::vector<std::string_view> pool;
  std::vector<Walk> walks;
  std::vector<Pending> pending;
  pending.reserve(nodes.size());
  std::vector<std::string_view> chain;
  std::vector<uint32_t> ids;  // ids[i]: the node of chain[i], kNone when it does not redirect
  for (uint32_t start = 0; start < nodes.size(); ++start) {
    if (nodes[start].settled) continue;
    chain.assign(1, nodes[start].url);
    ids.assign(1, start);
    bool loop = false;
    for (int step = 0; step < kMaxRedirectSteps && ids.back() != kNone; ++step) {
      const Node& last = nodes[ids.back()];
      // Only a redirecting URL can already be on the chain: all but its end
      // redirect, and its end is the URL being followed.
      if (last.next != kNone && std::find(ids.begin(), ids.end(), last.next) != ids.end()) {
        loop = true;
        break;
      }
      chain.push_back(last.target);
      ids.push_back(last.next);
    }

    const size_t before = pending.size();
    const auto walk = static_cast<uint32_t>(walks.size());
    auto add = [&](size_t from) {
      nodes[ids[from]].has_entry = true;
      pending.push_back(Pending{chain[from], walk, static_cast<uint32_t>(from),
                                static_cast<int>(chain.size() - 1 - from), loop});
    };
    if (loop) {
      if (!nodes[start].has_entry) add(0);
    } else {
      const bool natural_end = ids.back() == kNone;
      for (size_t i = 0; i + 1 < chain.size(); ++i) {
        if (!nodes[ids[i]].has_entry) add(i);
        if (natural_end) nodes[ids[i]].settled = true;
      }
    }
    if (pending.size() > before) {
      walks.push_back(Walk{pool.size(), chain.size()});
      pool.insert(pool.end(), chain.begin(), chain.end());
    }
  }

  std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
    if (a.hops != b.hops) return a.hops > b.hops;
    return a.source < b.source;
  });

  // Entries of one walk share their destination; its path form is worked
  // out once.
  std::vector<std::string> dest_paths(walks.size());
  std::vector<bool> dest_done(walks.size(), false);
  std::vector<FlattenedRedirect> out(pending.size());
  for (size_t i = 0; i < pending.size(); ++i) {
    const Pending& p = pending[i];
    const Walk& w = walks[p.walk];
    const auto first = pool.begin() + static_cast<std::ptrdiff_t>(w.offset);
    const auto last = first + static_cast<std::ptrdiff_t>(w.length);
    if (!dest_done[p.walk]) {
      dest_paths[p.walk] = extractURLPath(*(last - 1));
      dest_done[p.walk] = true;
    }
    FlattenedRedirect& r = out[i];
    r.SourceURL = p.source;
    r.DestinationURL = *(last - 1);
    r.SourcePath = extractURLPath(p.source);
    r.DestPath = dest_paths[p.walk];
    r.HopCount = p.hops;
    r.Chain.reserve(w.length - p.from);
    for (auto it = first + p.from; it != last; ++it) r.Chain.emplace_back(*it);
    r.IsLoop = p.loop;
  }
  return out;
}

std::string GenerateNextJSRedirects(const std::vector<FlattenedRedirect>& redirects) {
  std::string out = "// next.config.js - Copy into your module.exports\n";
  // The skipped entries are named before the module, the rules after.
  for (const auto& r : redirects) {
    if (SkippedSilently(r)) continue;
    if (const char* why = UnsafeRuleReason(r)) out += SkipLine("//", r, why);
  }
  out.reserve(out.size() + PathBytes(redirects, 112) + 100);
  out += "module.exports = {\n  async redirects() {\n    return ";
  AppendRuleArray(out, redirects, "    ");
  out += ";\n  },\n};\n";
  return out;
}

std::string GenerateVercelRedirects(const std::vector<FlattenedRedirect>& redirects) {
  std::string out = "{\n  \"redirects\": ";
  out.reserve(PathBytes(redirects, 104) + 32);
  AppendRuleArray(out, redirects, "  ");
  out += "\n}";
  return out;
}

std::string GenerateNetlifyRedirects(const std::vector<FlattenedRedirect>& redirects) {
  std::string out = "# Netlify _redirects - Generated by Vantrel\n# Format: /from /to 301!\n\n";
  out.reserve(out.size() + PathBytes(redirects, 8));
  for (const auto& r : redirects) {
    if (SkippedSilently(r)) continue;
    if (const char* why = UnsafeRuleReason(r)) {
      out += SkipLine("#", r, why);
      continue;
    }
    AppendPercentEncoded(out, r.SourcePath, kNetlify);
    out += '\t';
    AppendPercentEncoded(out, r.DestPath, kNetlify);
    out += "\t301!\n";
  }
  return out;
}

std::string GenerateNginxRewrites(const std::vector<FlattenedRedirect>& redirects) {
  std::string out = "# Nginx 301 Permanent Redirects - Generated by Vantrel\n\n";
  out.reserve(out.size() + PathBytes(redirects, 28));
  for (const auto& r : redirects) {
    if (SkippedSilently(r)) continue;
    if (const char* why = UnsafeRuleReason(r)) {
      out += SkipLine("#", r, why);
      continue;
    }
    const size_t mark = out.size();
    out += "rewrite ^";
    AppendNginxRegex(out, r.SourcePath);
    out += '$';
    const size_t regex_bytes = out.size() - mark - 8;  // "^" through "$"
    out += ' ';
    const size_t replacement_at = out.size();
    AppendPercentEncoded(out, r.DestPath, kNginxReplacement);
    if (regex_bytes > kMaxNginxToken || out.size() - replacement_at > kMaxNginxToken) {
      out.resize(mark);
      out += SkipLine("#", r, "too long for an nginx directive");
      continue;
    }
    out += " permanent;\n";
  }
  return out;
}

std::string GenerateCloudflareRedirectsCSV(const std::vector<FlattenedRedirect>& redirects) {
  std::string out;
  out.reserve(URLBytes(redirects, 24) + 100);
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
