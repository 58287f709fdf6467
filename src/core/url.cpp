// Lenient URL parsing, reference resolution and serialisation.
#include "core/url.h"

#include <array>
#include <cstdint>

#include "core/strings.h"
#include "core/url_host.h"

namespace vantrel::core {
namespace {

// Character classes for escaping, one bit per class.
enum : uint8_t {
  kUnreserved = 1,  // ALPHA DIGIT - . _ ~
  kSubDelim = 2,    // ! $ & ' ( ) * + , ; =
  kPathExtra = 4,   // : @ /
  kQueryExtra = 8,  // ?
  kUserExtra = 16,  // :
  kHex = 32,
  kSchemeChar = 64,  // ALPHA DIGIT + - .
};

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (alpha || digit || c == '-' || c == '.' || c == '_' || c == '~') t[c] |= kUnreserved;
    if (alpha || digit || c == '+' || c == '-' || c == '.') t[c] |= kSchemeChar;
    if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) t[c] |= kHex;
  }
  for (char c : std::string_view("!$&'()*+,;=")) t[static_cast<unsigned char>(c)] |= kSubDelim;
  for (char c : std::string_view(":@/")) t[static_cast<unsigned char>(c)] |= kPathExtra;
  t['?'] |= kQueryExtra;
  t[':'] |= kUserExtra;
  return t;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();

constexpr uint8_t kPathAllowed = kUnreserved | kSubDelim | kPathExtra;
constexpr uint8_t kQueryAllowed = kPathAllowed | kQueryExtra;
constexpr uint8_t kUserAllowed = kUnreserved | kSubDelim | kUserExtra;

inline bool hasClass(char c, uint8_t cls) { return kClasses[static_cast<unsigned char>(c)] & cls; }

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;  // only called on hex digits
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

inline void appendPercent(std::string& out, unsigned char c) {
  out += '%';
  out += kUpperHex[c >> 4];
  out += kUpperHex[c & 15];
}

// Appends s in the escaped form of a component: characters of the allowed
// classes stay, valid escapes are kept with upper-case hex (or decoded when
// they stand for an unreserved character), everything else is escaped.
// With slashes set, '\' is written as '/'.
void appendEscaped(std::string& out, std::string_view s, uint8_t allowed, bool slashes) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    // Copy the run of characters that stay as they are in one go.
    size_t run = i;
    while (run < n && hasClass(s[run], allowed)) ++run;
    out.append(s.data() + i, run - i);
    if (run == n) break;
    i = run;
    char c = s[i++];
    if (c == '%') {
      if (i + 1 < n && hasClass(s[i], kHex) && hasClass(s[i + 1], kHex)) {
        char decoded = static_cast<char>(hexValue(s[i]) * 16 + hexValue(s[i + 1]));
        if (hasClass(decoded, kUnreserved)) {
          out += decoded;
        } else {
          appendPercent(out, static_cast<unsigned char>(decoded));
        }
        i += 2;
      } else {
        out += "%25";
      }
    } else if (c == '\\' && slashes) {
      out += '/';
    } else {
      appendPercent(out, static_cast<unsigned char>(c));
    }
  }
}

// Schemes whose URLs always have a host, where browsers read '\' as '/'.
bool isSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

inline bool isSlash(char c, bool backslashes) { return c == '/' || (c == '\\' && backslashes); }

// Drops surrounding control characters and spaces, and tabs and line breaks
// anywhere. Returns a view of s when nothing inside has to go, else of buf.
std::string_view cleanInput(std::string_view s, std::string& buf) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  // Three vectorised scans beat find_first_of, which calls memchr per byte.
  constexpr auto npos = std::string_view::npos;
  if (s.find('\n') == npos && s.find('\t') == npos && s.find('\r') == npos) return s;
  buf.clear();
  for (char c : s) {
    if (c != '\t' && c != '\n' && c != '\r') buf += c;
  }
  return buf;
}

// Length of a scheme followed by ':' at the start of s, or 0.
size_t schemeLength(std::string_view s) {
  if (s.empty() || !((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z')) return 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == ':') return i;
    if (!hasClass(s[i], kSchemeChar)) return 0;
  }
  return 0;
}

Error parseError(std::string_view raw, std::string_view why) {
  return Error("parse " + Quote(raw) + ": " + std::string(why));
}

// Parses the authority (between "//" and the path) into url.
Status parseAuthority(std::string_view raw, std::string_view auth, bool special, URL& url) {
  size_t at = auth.rfind('@');
  if (at != std::string_view::npos) {
    appendEscaped(url.userinfo, auth.substr(0, at), kUserAllowed, false);
    auth.remove_prefix(at + 1);
  }
  std::string_view host = auth, port;
  bool has_port = false;
  if (!auth.empty() && auth.front() == '[') {
    size_t close = auth.find(']');
    if (close == std::string_view::npos) return Fail(parseError(raw, "missing ']' in host"));
    host = auth.substr(0, close + 1);
    std::string_view rest = auth.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return Fail(parseError(raw, "invalid port " + Quote(rest) + " after host"));
      port = rest.substr(1);
      has_port = true;
    }
  } else if (size_t colon = auth.find(':'); colon != std::string_view::npos) {
    host = auth.substr(0, colon);
    port = auth.substr(colon + 1);
    has_port = true;
  }
  if (has_port) {
    uint32_t value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return Fail(parseError(raw, "invalid port " + Quote(port) + " after host"));
      value = value * 10 + static_cast<uint32_t>(c - '0');
      if (value > 65535) return Fail(parseError(raw, "invalid port " + Quote(port) + " after host"));
    }
    if (!port.empty()) url.port = std::to_string(value);
  }
  auto canonical = CanonicalURLHost(host);
  if (!canonical) return Fail(Wrap("parse " + Quote(raw), std::move(canonical.error())));
  url.host = std::move(*canonical);
  if (special && url.host.empty()) return Fail(parseError(raw, "missing host"));
  return Ok();
}

// Removes the last segment and its preceding '/' from out.
void popSegment(std::string& out) {
  size_t slash = out.rfind('/');
  out.resize(slash == std::string::npos ? 0 : slash);
}

// True when some segment of path is "." or "..".
bool hasDotSegment(std::string_view path) {
  const size_t n = path.size();
  for (size_t i = path.find('.'); i != std::string_view::npos; i = path.find('.', i + 1)) {
    if (i > 0 && path[i - 1] != '/') continue;
    size_t j = i + 1;
    if (j < n && path[j] == '.') ++j;
    if (j == n || path[j] == '/') return true;
  }
  return false;
}

void removeDots(std::string& path) {
  if (hasDotSegment(path)) path = RemoveDotSegments(path);
}

// The parser proper, on input already passed through cleanInput; raw is the
// text for error messages. relative_only: the input is known to be a
// reference without scheme (the caller removed one that matched the base's).
Result<URL> parse(std::string_view s, std::string_view raw, bool relative_only) {
  URL url;
  size_t scheme_len = relative_only ? 0 : schemeLength(s);
  bool special = false;
  if (scheme_len > 0) {
    url.scheme.assign(s.substr(0, scheme_len));
    for (char& c : url.scheme) c = static_cast<char>(c | 0x20);
    special = isSpecialScheme(url.scheme);
    s.remove_prefix(scheme_len + 1);
  }
  // Relative references are read like those of an http page.
  const bool backslashes = special || url.scheme.empty();

  // Authority.
  size_t slashes = 0;
  while (slashes < s.size() && isSlash(s[slashes], backslashes)) ++slashes;
  if (special || slashes >= 2) {
    // Hosts of http-like URLs (and of references on their pages) may follow
    // any number of slashes; other schemes take exactly two.
    s.remove_prefix(special || url.scheme.empty() ? slashes : 2);
    url.has_authority = true;
    size_t end = 0;
    while (end < s.size() && s[end] != '?' && s[end] != '#' && !isSlash(s[end], backslashes)) ++end;
    auto st = parseAuthority(raw, s.substr(0, end), special || url.scheme.empty(), url);
    if (!st) return Fail(std::move(st.error()));
    s.remove_prefix(end);
  }

  // Path, query, fragment.
  size_t hash = s.find('#');
  std::string_view before_fragment = s.substr(0, hash);
  size_t question = before_fragment.find('?');
  std::string_view path = before_fragment.substr(0, question);
  url.path.reserve(path.size() + 1);
  appendEscaped(url.path, path, kPathAllowed, backslashes);
  if (question != std::string_view::npos) {
    url.has_query = true;
    appendEscaped(url.query, before_fragment.substr(question + 1), kQueryAllowed, false);
  }
  if (hash != std::string_view::npos) {
    url.has_fragment = true;
    appendEscaped(url.fragment, s.substr(hash + 1), kQueryAllowed, false);
  }

  if (special && url.path.empty()) url.path = "/";
  if (url.IsAbsolute() && url.path.starts_with('/')) removeDots(url.path);
  return url;
}

// RFC 3986 section 5.2.2, reusing the reference's storage for the target.
URL resolve(const URL& base, URL ref) {
  if (ref.IsAbsolute() || ref.has_authority) {
    if (!ref.IsAbsolute()) ref.scheme = base.scheme;
    removeDots(ref.path);
  } else {
    if (ref.path.empty()) {
      ref.path = base.path;
      if (!ref.has_query) {
        ref.query = base.query;
        ref.has_query = base.has_query;
      }
    } else if (ref.path.front() == '/') {
      removeDots(ref.path);
    } else {
      // Merge: the base path up to its last '/', then the reference.
      std::string merged;
      if (base.has_authority && base.path.empty()) {
        merged.reserve(ref.path.size() + 1);
        merged = "/";
      } else {
        size_t slash = base.path.rfind('/');
        size_t keep = slash == std::string::npos ? 0 : slash + 1;
        merged.reserve(keep + ref.path.size());
        merged.assign(base.path, 0, keep);
      }
      merged += ref.path;
      removeDots(merged);
      ref.path = std::move(merged);
    }
    ref.scheme = base.scheme;
    ref.userinfo = base.userinfo;
    ref.host = base.host;
    ref.port = base.port;
    ref.has_authority = base.has_authority;
  }
  if (ref.has_authority && ref.path.empty() && isSpecialScheme(ref.scheme)) ref.path = "/";
  return ref;
}

}  // namespace

std::string_view URL::Hostname() const {
  std::string_view h = host;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return h;
}

std::string URL::HostPort() const { return port.empty() ? host : host + ":" + port; }

std::string URL::RequestURI() const {
  std::string out = path.empty() ? "/" : path;
  if (has_query) {
    out += '?';
    out += query;
  }
  return out;
}

void URL::AppendTo(std::string& out) const {
  if (!scheme.empty()) {
    out += scheme;
    out += ':';
  }
  if (has_authority) {
    out += "//";
    if (!userinfo.empty()) {
      out += userinfo;
      out += '@';
    }
    out += host;
    if (!port.empty()) {
      out += ':';
      out += port;
    }
    if (!path.empty() && path.front() != '/') out += '/';
  } else if (path.starts_with("//")) {
    out += "/.";  // keeps the path from being read as an authority
  } else if (scheme.empty()) {
    // A first segment with ':' would be read as a scheme.
    size_t colon = path.find(':');
    if (colon != std::string::npos && path.find('/') > colon) out += "./";
  }
  out += path;
  if (has_query) {
    out += '?';
    out += query;
  }
  if (has_fragment) {
    out += '#';
    out += fragment;
  }
}

std::string URL::String() const {
  std::string out;
  out.reserve(scheme.size() + userinfo.size() + host.size() + path.size() + query.size() + fragment.size() + 16);
  AppendTo(out);
  return out;
}

Result<URL> ParseURL(std::string_view raw) {
  std::string buf;
  return parse(cleanInput(raw, buf), raw, false);
}

std::string RemoveDotSegments(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  const size_t n = path.size();
  while (i < n) {
    std::string_view rest = path.substr(i);
    if (rest.starts_with("../")) {
      i += 3;
    } else if (rest.starts_with("./")) {
      i += 2;
    } else if (rest.starts_with("/./")) {
      i += 2;
    } else if (rest == "/.") {
      out += '/';
      break;
    } else if (rest.starts_with("/../")) {
      i += 3;
      popSegment(out);
    } else if (rest == "/..") {
      popSegment(out);
      out += '/';
      break;
    } else if (rest == "." || rest == "..") {
      break;
    } else {
      size_t next = path.find('/', i + 1);
      if (next == std::string_view::npos) next = n;
      out.append(path.substr(i, next - i));
      i = next;
    }
  }
  return out;
}

URL ResolveReference(const URL& base, const URL& ref) { return resolve(base, ref); }

Result<URL> ResolveURL(const URL& base, std::string_view ref) {
  std::string buf;
  std::string_view s = cleanInput(ref, buf);
  // "http:page" on an http page is the relative "page" (not a host name).
  if (isSpecialScheme(base.scheme)) {
    size_t len = schemeLength(s);
    if (len == base.scheme.size() && EqualFoldASCII(s.substr(0, len), base.scheme) &&
        !(len + 1 < s.size() && isSlash(s[len + 1], true))) {
      auto r = parse(s.substr(len + 1), ref, true);
      if (!r) return r;
      return resolve(base, std::move(*r));
    }
  }
  auto r = parse(s, ref, false);
  if (!r) return r;
  return resolve(base, std::move(*r));
}

std::vector<QueryPair> ParseQuery(std::string_view query) {
  std::vector<QueryPair> pairs;
  size_t start = 0;
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view piece = query.substr(start, amp - start);
    start = amp + 1;
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    QueryPair pair;
    if (!Unescape(piece.substr(0, eq), pair.name, true)) continue;
    if (eq != std::string_view::npos && !Unescape(piece.substr(eq + 1), pair.value, true)) continue;
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

}  // namespace vantrel::core
