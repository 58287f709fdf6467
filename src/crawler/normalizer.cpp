#include "crawler/normalizer.h"

#include <algorithm>
#include <array>

#include "core/strings.h"

namespace vantrel::crawler {
namespace {

// Query parameters that only say where a visitor came from.
constexpr std::array<std::string_view, 11> kTrackingParams = {
    "utm_source", "utm_medium", "utm_campaign", "utm_term", "utm_content", "gclid",
    "fbclid",     "msclkid",    "mc_eid",       "_ga",      "_gl",
};

bool isTrackingParam(std::string_view name) {
  // The shortest tracking names (_ga, _gl) have 3 characters and the longest (utm_campaign) has
  // 12, so any other length cannot match. The match ignores ASCII case, so UTM_Source counts too.
  if (name.size() < 3 || name.size() > 12) return false;
  return std::any_of(kTrackingParams.begin(), kTrackingParams.end(),
                     [&](std::string_view t) { return core::EqualFoldASCII(name, t); });
}

// True when cleanPath would return path unchanged: it starts with '/' and
// has no empty (other than after a final '/'), "." or ".." segment.
bool isClean(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  const size_t n = path.size();
  // A final '/' makes start equal n and ends the loop, so it is allowed, while "//" inside the
  // path yields an empty segment.
  for (size_t start = 1; start < n;) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = n;
    std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

// Collapses repeated slashes, resolves "." and ".." and keeps a final '/'
// when the path had one. The result always starts with '/'.
std::string cleanPath(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 1);
  size_t i = 0;
  // Runs of '/' are skipped here, so each kept segment is written with exactly one leading '/'.
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(i, end - i);
    // ".." cuts out back to its last '/', dropping one segment. At the root, out is already empty
    // and stays empty, so a leading ".." is discarded. Example: /a/b/../c gives /a/b, then /a,
    // then /a/c.
    if (segment == "..") {
      size_t slash = out.rfind('/');
      out.resize(slash == std::string::npos ? 0 : slash);
    } else if (segment != ".") {
      out += '/';
      out += segment;
    }
    i = end;
  }
  // This is reached when every segment vanished, as in "/./" or "/..". It returns before the
  // final-slash step, so the result cannot become "//".
  if (out.empty()) return "/";
  if (path.ends_with('/')) out += '/';
  return out;
}

void applyTrailingSlash(std::string& path, TrailingSlashPolicy mode) {
  if (mode == TrailingSlashStrip) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
  } else if (mode == TrailingSlashAdd) {
    // Example: /docs becomes /docs/, while /file.pdf and /v1.2 stay as they are, since any '.' in
    // the last segment counts as an extension.
    if (!path.ends_with('/') && !hasFileExtension(path)) path += '/';
  }
}

// Rebuilds the query from its decoded pairs; empty when nothing is left.
std::string normalizeQuery(std::string_view raw, const NormalizerConfig& cfg) {
  std::vector<core::QueryPair> pairs = core::ParseQuery(raw);
  if (cfg.StripTrackingParams) {
    std::erase_if(pairs, [](const core::QueryPair& p) { return isTrackingParam(p.name); });
  }
  if (pairs.empty()) return {};
  // Both branches order the pairs by name. Example: b=2&a=1&b=1 becomes a=1&b=1&b=2 here, but
  // a=1&b=2&b=1 with the stable sort, which keeps the order of repeated names.
  if (cfg.SortQueryParams) {
    std::sort(pairs.begin(), pairs.end(), [](const core::QueryPair& a, const core::QueryPair& b) {
      return a.name != b.name ? a.name < b.name : a.value < b.value;
    });
  } else {
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const core::QueryPair& a, const core::QueryPair& b) { return a.name < b.name; });
  }
  std::string out;
  out.reserve(raw.size() + 8);
  for (const auto& p : pairs) {
    if (!out.empty()) out += '&';
    out += core::QueryEscape(p.name);
    // '=' is always written, so a pair with an empty value comes out as name=.
    out += '=';
    out += core::QueryEscape(p.value);
  }
  return out;
}

}  // namespace

bool hasFileExtension(std::string_view path) {
  // Returning true for an empty path means TrailingSlashAdd never appends to it.
  if (path.empty()) return true;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return false;
  size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.find('.') != std::string_view::npos;
}

core::Result<std::string> NormalizeURL(std::string_view raw, const core::URL* base, const NormalizerConfig& cfg) {
  return NormalizeURL(raw, base, cfg, nullptr);
}

core::Result<std::string> NormalizeURL(std::string_view raw, const core::URL* base, const NormalizerConfig& cfg,
                                       core::URL* parsed_out) {
  std::string_view trimmed = core::TrimSpace(raw);
  if (trimmed.empty()) return core::Fail("url is empty");
  // With a base, relative references resolve against it. Without one, raw must parse as a URL on
  // its own.
  auto parsed = base != nullptr ? core::ResolveURL(*base, trimmed) : core::ParseURL(trimmed);
  if (!parsed) return core::Fail(std::move(parsed.error()));
  core::URL& url = *parsed;

  if (url.scheme != "http" && url.scheme != "https") {
    return core::Fail("unsupported URL scheme (only http and https supported)");
  }
  // Scheme and host arrive lower-case from the parser.
  if ((url.scheme == "http" && url.port == "80") || (url.scheme == "https" && url.port == "443")) url.port.clear();

  // An empty fragment is dropped even when fragments are kept, so "page#" and "page" give one key.
  if (cfg.StripFragments || url.fragment.empty()) {
    url.fragment.clear();
    url.has_fragment = false;
  }

  if (!isClean(url.path)) url.path = cleanPath(url.path);
  applyTrailingSlash(url.path, cfg.TrailingSlashMode);

  if (!url.query.empty()) url.query = normalizeQuery(url.query, cfg);
  // has_query is reset from the rebuilt query, so it is false when removing tracking parameters
  // emptied the query.
  url.has_query = !url.query.empty();

  std::string out = url.String();
  // The URL is moved out only after String() has built the result from it.
  if (parsed_out != nullptr) *parsed_out = std::move(url);
  return out;
}

bool IsInternalURL(std::string_view url, const core::URL* base, bool include_subdomains) {
  if (base == nullptr) return false;
  auto parsed = core::ParseURL(url);
  return parsed && IsInternalURL(*parsed, base, include_subdomains);
}

bool IsInternalURL(const core::URL& url, const core::URL* base, bool include_subdomains) {
  if (base == nullptr) return false;
  std::string_view host = url.Hostname();
  std::string_view base_host = base->Hostname();
  // An empty host, as in a relative reference, counts as internal.
  if (host.empty() || core::EqualFoldASCII(host, base_host)) return true;

  auto withoutWWW = [](std::string_view h) {
    return core::StartsWithFoldASCII(h, "www.") ? h.substr(4) : h;
  };
  std::string_view rest = withoutWWW(host);
  std::string_view base_rest = withoutWWW(base_host);
  if (!rest.empty() && core::EqualFoldASCII(rest, base_rest)) return true;

  if (!include_subdomains) return false;
  return host.size() > base_rest.size() && host[host.size() - base_rest.size() - 1] == '.' &&
         core::EqualFoldASCII(host.substr(host.size() - base_rest.size()), base_rest);
}

}  // namespace vantrel::crawler
