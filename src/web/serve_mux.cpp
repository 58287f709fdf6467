#include "web/serve_mux.h"

#include "web/responses.h"

namespace vantrel::web {

void ServeMux::Handle(std::string pattern, Handler handler, RouteKind kind) {
  for (Route& r : routes_) {
    if (r.pattern == pattern) {
      r.handler = std::move(handler);
      r.kind = kind;
      return;
    }
  }
  routes_.push_back({std::move(pattern), std::move(handler), kind});
}

const Route* ServeMux::Match(std::string_view path) const {
  const Route* best = nullptr;
  for (const Route& r : routes_) {
    const std::string& p = r.pattern;
    bool hit = p.ends_with('/') ? path.starts_with(p) : path == p;
    if (hit && (best == nullptr || p.size() > best->pattern.size())) best = &r;
  }
  return best;
}

std::vector<std::string> ServeMux::Patterns() const {
  std::vector<std::string> out;
  for (const Route& r : routes_) out.push_back(r.pattern);
  return out;
}

void ServeMux::Serve(const WebRequest& r, WebResponse& w) const {
  std::string clean = CleanPath(r.path);
  if (clean != r.path) {
    // The raw query is kept; the clean path is re-encoded only where it must be.
    std::string location;
    for (unsigned char c : clean) {
      if (c <= 0x20 || c >= 0x7F || c == '%' || c == '?' || c == '#') {
        static const char* kHex = "0123456789ABCDEF";
        location += '%';
        location += kHex[c >> 4];
        location += kHex[c & 15];
      } else {
        location += static_cast<char>(c);
      }
    }
    if (!r.query.empty()) location += "?" + r.query;
    w.status = 301;
    w.Set("Location", location);
    w.Set("Content-Type", "text/html; charset=utf-8");
    w.body = "<a href=\"" + location + "\">Moved Permanently</a>.\n\n";
    return;
  }
  const Route* route = Match(clean);
  if (route == nullptr) {
    WriteError(w, "404 page not found", 404);
    return;
  }
  route->handler(r, w);
}

std::string CleanPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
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
  if (dir && out.size() > 1) out += '/';
  return out;
}

}  // namespace vantrel::web
