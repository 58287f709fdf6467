/*
 * Keeps an ordered list of routes and dispatches each request. Serve first normalises the path
 * with CleanPath and answers a 301 when the path changes. It then takes the route with the longest
 * matching pattern, runs that route's admit check if one is set, and calls its handler. Patterns
 * ending in "/" match by prefix, others only exactly.
 */
#include "web/serve_mux.h"

#include <algorithm>
#include <cctype>

#include "core/strings.h"
#include "web/responses.h"

namespace vantrel::web {

void ServeMux::Handle(std::string pattern, Handler handler, RouteKind kind) {
  // A repeated pattern replaces handler and kind in place, keeping its position and any limits it
  // already had.
  for (Route& r : routes_) {
    if (r.pattern == pattern) {
      r.handler = std::move(handler);
      r.kind = kind;
      return;
    }
  }
  routes_.push_back({std::move(pattern), std::move(handler), kind});
}

void ServeMux::HandleLong(std::string pattern, Handler handler, LongRouteLimits limits) {
  Handle(pattern, std::move(handler), RouteKind::kLong);
  // Handle leaves exactly one route with this pattern, so this loop sets the limits of that one.
  for (Route& r : routes_) {
    if (r.pattern == pattern) r.limits = std::move(limits);
  }
}

const Route* ServeMux::Match(std::string_view path) const {
  const Route* best = nullptr;
  for (const Route& r : routes_) {
    const std::string& p = r.pattern;
    bool hit = p.ends_with('/') ? path.starts_with(p) : path == p;
    // Only a strictly longer pattern displaces the current best. For example, "/q/abc" matches "/"
    // and "/q/" and goes to "/q/", while "/q" goes to the exact "/q" route rather than "/".
    if (hit && (best == nullptr || p.size() > best->pattern.size())) best = &r;
  }
  return best;
}

std::vector<AdmissionGate*> ServeMux::Gates() const {
  std::vector<AdmissionGate*> out;
  for (const Route& r : routes_) {
    // Deduplicated by address in route order, so a gate shared by several routes appears once.
    if (r.limits.gate && std::find(out.begin(), out.end(), r.limits.gate) == out.end()) out.push_back(r.limits.gate);
  }
  return out;
}

std::vector<std::string> ServeMux::Patterns() const {
  std::vector<std::string> out;
  for (const Route& r : routes_) out.push_back(r.pattern);
  return out;
}

void ServeMux::Serve(const WebRequest& r, WebResponse& w) const {
  std::string clean = CleanPath(r.path);
  // A non-canonical path such as "/a/./b" or "//x" gets a 301 to its clean form, with the query
  // kept.
  if (clean != r.path) return WriteLocalRedirect(w, clean, r.query);
  const Route* route = Match(clean);
  if (route == nullptr) {
    WriteError(w, "404 page not found", 404);
    return;
  }
  // A false admit has already written its answer. The gate in limits is not consulted here.
  if (route->limits.admit && !route->limits.admit(r, w)) return;
  route->handler(r, w);
}

std::string LocalRedirectTarget(std::string_view path, std::string_view query) {
  static const char* kHex = "0123456789ABCDEF";
  // Unreserved characters, sub-delimiters, ":", "@" and "/" stay; in the
  // query also "?" and "%" (it is sent on as written, escapes included).
  auto keep = [](unsigned char c, bool in_query) {
    if (std::isalnum(c)) return true;
    if (std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos) return true;
    return in_query && (c == '?' || c == '%');
  };
  auto append = [&](std::string& out, std::string_view text, bool in_query) {
    for (unsigned char c : text) {
      if (keep(c, in_query)) {
        out += static_cast<char>(c);
      } else {
        // Any other byte becomes an uppercase escape built from its two nibbles, so a space (0x20)
        // becomes "%20".
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  };
  while (path.starts_with('/')) path.remove_prefix(1);
  // The leading slashes were stripped just above, so this single "/" starts the Location and it
  // never begins with "//".
  std::string location = "/";
  append(location, path, false);
  if (!query.empty()) {
    location += '?';
    append(location, query, true);
  }
  return location;
}

void WriteLocalRedirect(WebResponse& w, std::string_view path, std::string_view query) {
  const std::string location = LocalRedirectTarget(path, query);
  w.status = 301;
  w.file.reset();
  w.Set("Location", location);
  w.Set("Content-Type", "text/html; charset=utf-8");
  w.body = "<a href=\"" + core::HTMLEscape(location) + "\">Moved Permanently</a>.\n\n";
}

std::string CleanPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The loop runs to i == size so that a trailing empty segment is visited, and a ".." at the root
  // is dropped. For example, "/a/./b/../c" gives "/a/c" and "/../x" gives "/x".
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  // A trailing slash (or a final "." or ".." segment, which names a
  // directory) stays.
  bool dir = path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..") || path == "." || path == "..";
  // The size check keeps the root from becoming "//": "/a/b/" stays "/a/b/", while "/" and "/.."
  // both give "/".
  if (dir && out.size() > 1) out += '/';
  return out;
}

}  // namespace vantrel::web
