/*
 * Serves files under a root directory. ServeFromDirectory refuses hidden names and confines the
 * path with ConfinedPath. It redirects directories and index.html to their slash form. It then
 * either lists a directory or hands a regular file to ServeFile. ServeFile picks the content type
 * by extension or by sniffing the first 512 bytes. It answers If-Modified-Since with 304 and a
 * single byte range with 206 or 416. Otherwise it leaves the whole file for the server to send
 * through w.file.
 */
#include "web/static_files.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>

#include "core/strings.h"
#include "web/responses.h"
#include "web/serve_mux.h"

namespace vantrel::web {

namespace fs = std::filesystem;

namespace {

// A range longer than this falls back to the whole file with 200, since a 206 body is held in
// memory.
constexpr uintmax_t kMaxRangeBytes = 16 * 1024 * 1024;  // a range is read into memory

std::string HTTPDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  // Formats the time in UTC as gmtime_r gives it.
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

std::optional<std::time_t> ParseHTTPDate(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (end == nullptr) return std::nullopt;
  // Only that exact form parses, and timegm reads its fields as UTC. Any other text gives nullopt,
  // and then no 304 is sent.
  return timegm(&tm);
}

// One "bytes=first-last" range of a file of `size` bytes; nullopt when the
// header is absent or not a single byte range (then the whole file is
// served), an empty pair for an unsatisfiable one.
struct ByteRange {
  uintmax_t first = 0;
  uintmax_t length = 0;
  bool satisfiable = true;
};
// For a 1000-byte file, "bytes=-200" gives first 800 and length 200. "bytes=500-" gives first 500
// and length 500. "bytes=900-5000" is clamped to first 900 and length 100. "bytes=1000-" is
// unsatisfiable, and "bytes=0-1,5-9" gives nullopt.
std::optional<ByteRange> ParseRange(std::string_view header, uintmax_t size) {
  if (!header.starts_with("bytes=")) return std::nullopt;
  std::string_view ranges = core::TrimSpace(header.substr(6));
  if (ranges.find(',') != std::string_view::npos) return std::nullopt;
  auto dash = ranges.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view s, uintmax_t& out) {
    // A cap of 18 digits keeps the value below 10^18, so out * 10 + digit cannot overflow
    // uintmax_t.
    if (s.empty() || s.size() > 18) return false;
    out = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + static_cast<uintmax_t>(c - '0');
    }
    return true;
  };
  std::string_view a = core::TrimSpace(ranges.substr(0, dash)), b = core::TrimSpace(ranges.substr(dash + 1));
  uintmax_t first = 0, last = 0;
  if (a.empty()) {  // the last N bytes
    // A suffix of zero bytes, or one that is not a number, cannot be satisfied. On an empty file
    // no suffix can be satisfied either.
    if (!number(b, last) || last == 0) return ByteRange{0, 0, false};
    uintmax_t n = std::min(last, size);
    return ByteRange{size - n, n, size > 0};
  }
  if (!number(a, first)) return std::nullopt;
  if (first >= size) return ByteRange{0, 0, false};
  if (b.empty()) {
    last = size - 1;
  } else {
    // A malformed end, or one before the start, makes the header ignored rather than refused.
    if (!number(b, last) || last < first) return std::nullopt;
    last = std::min(last, size - 1);
  }
  return ByteRange{first, last - first + 1, true};
}

std::string ReadSlice(const fs::path& file, uintmax_t first, uintmax_t length) {
  std::ifstream in(file, std::ios::binary);
  std::string out(length, '\0');
  in.seekg(static_cast<std::streamoff>(first));
  in.read(out.data(), static_cast<std::streamsize>(length));
  // The body is cut to the bytes actually read, so a short read gives a shorter string instead of
  // trailing zeros.
  out.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  return out;
}

// Names beginning with a dot (.git, .env, .htpasswd) are never served or
// listed: they hold what the directory's owner did not mean to publish.
// The service's own data files (and the copies kept of damaged ones) are
// hidden the same way: they hold leads and partners' secrets.
bool IsHiddenName(std::string_view name) { return name.starts_with('.') || IsServiceDataFileName(name); }

bool HasHiddenSegment(std::string_view rel) {
  // Each segment is checked, so "/.git/config" is refused before the disk is touched.
  for (std::string_view seg : core::Split(rel, '/')) {
    if (IsHiddenName(seg)) return true;
  }
  return false;
}

void ListDirectory(const WebRequest& r, WebResponse& w, const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // Iteration stops quietly at the first error and lists whatever was read so far.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (IsHiddenName(name)) continue;
    if (it->is_directory(ec)) name += '/';
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  std::string body = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const std::string& name : names) {
    std::string href;
    for (std::string_view seg : core::Split(name, '/')) {
      // Links are relative to the listed directory. This works because the request path ends in
      // "/" before a listing is made.
      if (!href.empty() || seg.empty()) href += seg.empty() ? "" : "/";
      href += core::PathEscape(seg);
    }
    if (name.ends_with('/')) href += '/';
    // Each segment of the href is path-escaped, and both the href and the text are HTML-escaped,
    // so names with quotes or angle brackets cannot break the markup.
    body += fmt::format("<a href=\"{}\">{}</a>\n", core::HTMLEscape(href), core::HTMLEscape(name));
  }
  body += "</pre>\n";
  w.status = 200;
  w.Set("Content-Type", "text/html; charset=utf-8");
  w.body = std::move(body);
}

}  // namespace

bool IsServiceDataFileName(std::string_view name) {
  // Matches by prefix in lower case, so "Leads.JSON" and "leads.json.bak" both count.
  const std::string lower = core::ToLowerASCII(name);
  for (std::string_view data : {"leads.json", "carriers.json", "watchdog_targets.json"}) {
    if (std::string_view(lower).starts_with(data)) return true;
  }
  return false;
}

std::string ContentTypeByExtension(std::string_view name) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},   {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},     {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},   {".md", "text/markdown; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},     {".svg", "image/svg+xml"},
      {".png", "image/png"},                   {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},                 {".gif", "image/gif"},
      {".webp", "image/webp"},                 {".avif", "image/avif"},
      {".ico", "image/vnd.microsoft.icon"},    {".pdf", "application/pdf"},
      {".wasm", "application/wasm"},           {".woff", "font/woff"},
      {".woff2", "font/woff2"},                {".zip", "application/zip"},
      {".gz", "application/gzip"},             {".map", "application/json"},
      {".exe", "application/vnd.microsoft.portable-executable"},
      {".dmg", "application/x-apple-diskimage"}, {".csv", "text/csv; charset=utf-8"},
  };
  auto dot = name.rfind('.');
  auto slash = name.rfind('/');
  // The dot must come after the last slash: "archive.tar.gz" gives ".gz", while "v1.2/README" has
  // no extension. The lookup ignores letter case.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  auto it = kTypes.find(core::ToLowerASCII(name.substr(dot)));
  return it == kTypes.end() ? "" : it->second;
}

std::string SniffContentType(std::string_view head) {
  // The HTML markers are matched case-insensitively, after trimming leading space, within the
  // first 512 bytes.
  std::string lower = core::ToLowerASCII(core::TrimSpace(head.substr(0, 512)));
  if (lower.starts_with("<!doctype html") || lower.starts_with("<html") || lower.starts_with("<head") ||
      lower.starts_with("<body")) {
    return "text/html; charset=utf-8";
  }
  if (head.starts_with("%PDF-")) return "application/pdf";
  if (head.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (head.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (head.starts_with("GIF8")) return "image/gif";
  // Any control byte other than newline, carriage return, tab, form feed or escape marks the head
  // as binary.
  bool binary = std::any_of(head.begin(), head.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 && u != '\n' && u != '\r' && u != '\t' && u != '\f' && u != 0x1B;
  });
  return binary ? "application/octet-stream" : "text/plain; charset=utf-8";
}

fs::path ConfinedPath(const fs::path& root, std::string_view rel) {
  std::error_code ec;
  // canonical needs the path to exist and resolves every symlink, so both a missing file and a
  // link pointing outside fail the checks below.
  fs::path real_root = fs::canonical(root, ec);
  if (ec) return {};
  std::string_view inside = rel;
  while (inside.starts_with('/')) inside.remove_prefix(1);
  // An embedded NUL is refused, since the system call would see only the part before it.
  if (inside.find('\0') != std::string_view::npos) return {};
  fs::path real = fs::canonical(real_root / fs::path(std::string(inside)), ec);
  if (ec) return {};
  const std::string base = real_root.string();
  const std::string got = real.string();
  // The prefix must end at a separator: with root "/srv/www", "/srv/www/a" passes but
  // "/srv/www2/a" does not. A root of "/" already ends with one.
  if (got != base && !(got.starts_with(base) && (base.ends_with('/') || got[base.size()] == '/'))) return {};
  return real;
}

void ServeFile(const WebRequest& r, WebResponse& w, const fs::path& file) {
  struct stat st {};
  // Only regular files are served; directories, devices and sockets answer 404.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    WriteError(w, "404 page not found", 404);
    return;
  }
  // Opening the file first makes an unreadable file answer 404, and the same stream supplies the
  // bytes for sniffing.
  std::ifstream probe(file, std::ios::binary);
  if (!probe) {
    WriteError(w, "404 page not found", 404);
    return;
  }
  const auto size = static_cast<uintmax_t>(st.st_size);
  std::string type = ContentTypeByExtension(file.filename().string());
  if (type.empty()) {
    std::string head(512, '\0');
    probe.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(probe.gcount()));
    type = SniffContentType(head);
  }
  w.Set("Content-Type", type);
  w.Set("Last-Modified", HTTPDate(st.st_mtime));
  w.Set("Accept-Ranges", "bytes");
  // A file no newer than the client's copy answers 304 with no body. Content-Type is dropped,
  // while Last-Modified and Accept-Ranges stay.
  if (auto since = ParseHTTPDate(r.headers.Get("If-Modified-Since")); since && st.st_mtime <= *since) {
    w.status = 304;
    w.body.clear();
    w.headers.erase(std::remove_if(w.headers.begin(), w.headers.end(),
                                   [](const auto& h) { return core::EqualFoldASCII(h.first, "Content-Type"); }),
                    w.headers.end());
    return;
  }
  if (r.headers.Has("Range")) {
    // A Range that does not parse as one byte range falls through to the whole file.
    if (auto range = ParseRange(r.headers.Get("Range"), size)) {
      if (!range->satisfiable) {
        WriteError(w, "invalid range: failed to overlap", 416);
        w.Set("Content-Range", fmt::format("bytes */{}", size));
        return;
      }
      if (range->length <= kMaxRangeBytes) {
        w.status = 206;
        w.Set("Content-Range", fmt::format("bytes {}-{}/{}", range->first, range->first + range->length - 1, size));
        w.body = ReadSlice(file, range->first, range->length);
        return;
      }
    }
  }
  w.status = 200;
  // The whole file is not read here; its path goes into w.file for the server to send.
  w.file = file.string();
}

void ServeFromDirectory(const WebRequest& r, WebResponse& w, const fs::path& root, std::string_view rel,
                        DirectoryMode mode) {
  if (rel.ends_with("/index.html")) {
    // "/docs/index.html?x=1" redirects to "/docs/?x=1". The target is cut from r.path and keeps
    // the query.
    return WriteLocalRedirect(w, std::string_view(r.path).substr(0, r.path.size() - std::string_view("index.html").size()),
                              r.query);
  }
  fs::path real = HasHiddenSegment(rel) ? fs::path() : ConfinedPath(root, rel);
  // A link planted under another name still leads to a hidden file.
  std::error_code ec;
  if (!real.empty() && !fs::is_directory(real, ec) && IsHiddenName(real.filename().string())) real.clear();
  if (real.empty()) {
    WriteError(w, "404 page not found", 404);
    return;
  }
  if (fs::is_directory(real, ec)) {
    // With kNotFound, a directory answers 404 even when it holds an index.html.
    if (mode == DirectoryMode::kNotFound) {
      WriteError(w, "404 page not found", 404);
      return;
    }
    // "/docs" redirects to "/docs/" so that relative links in its index or listing resolve inside
    // it.
    if (!r.path.ends_with('/')) return WriteLocalRedirect(w, r.path + "/", r.query);
    // The index also goes through ConfinedPath, so an index.html that is a link leaving the root
    // is not served.
    fs::path index = ConfinedPath(root, std::string(rel) + "/index.html");
    if (!index.empty() && fs::is_regular_file(index, ec)) {
      ServeFile(r, w, index);
      return;
    }
    ListDirectory(r, w, real);
    return;
  }
  ServeFile(r, w, real);
}

}  // namespace vantrel::web
