/*
 * Small helpers that fill a WebResponse in place: query lookup on the request, case-insensitive
 * header set and get, and the shared answer writers (JSON, plain-text error, 405, retry-later),
 * each of which overwrites status and body.
 */
#include "web/responses.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/strings.h"

namespace vantrel::web {

// The first pair whose unescaped key equals name wins, so "a=1&a=2" yields "1". A pair with no "="
// gives an empty value, and a pair that fails to unescape is skipped.
std::optional<std::string> WebRequest::QueryValue(std::string_view name) const {
  for (std::string_view pair : core::Split(query, '&')) {
    auto eq = pair.find('=');
    std::string key;
    if (!core::Unescape(pair.substr(0, eq), key, true) || key != name) continue;
    std::string value;
    if (eq != std::string_view::npos && !core::Unescape(pair.substr(eq + 1), value, true)) continue;
    return value;
  }
  return std::nullopt;
}

void WebResponse::Set(std::string_view name, std::string value) {
  // Every earlier header of that name, in any letter case, is removed first, so after Set the name
  // appears once and last.
  std::erase_if(headers, [&](const auto& h) { return core::EqualFoldASCII(h.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

std::string WebResponse::Get(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (core::EqualFoldASCII(k, name)) return v;
  }
  return "";
}

void WriteJSON(WebResponse& w, const core::Json& document, int status) {
  w.status = status;
  w.Set("Content-Type", "application/json");
  w.body = core::DumpJSON(document, {.escape_html = true});
  w.body += '\n';
}

void WriteError(WebResponse& w, std::string_view message, int status) {
  w.status = status;
  w.Set("Content-Type", "text/plain; charset=utf-8");
  w.Set("X-Content-Type-Options", "nosniff");
  w.file.reset();
  w.body = std::string(message) + "\n";
}

void WriteMethodNotAllowed(WebResponse& w) { WriteError(w, "Method not allowed", 405); }

void WriteTryLater(WebResponse& w, int status, std::string_view message, int retry_after_seconds) {
  WriteError(w, message, status);
  // A wait of zero or less is sent as "1".
  w.Set("Retry-After", std::to_string(std::max(1, retry_after_seconds)));
}

void AllowAnyOrigin(WebResponse& w) { w.Set("Access-Control-Allow-Origin", "*"); }

bool MethodIs(const WebRequest& r, std::initializer_list<std::string_view> methods) {
  return std::find(methods.begin(), methods.end(), r.method) != methods.end();
}

}  // namespace vantrel::web
