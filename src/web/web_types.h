// One HTTP exchange as the route handlers see it: the request already read
// and capped by the server, and the answer they fill in. No transport
// types leak in here, so handlers are plain functions that tests can call.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/http_headers.h"

namespace vantrel::web {

struct WebRequest {
  std::string method;  // as sent ("GET", "POST", ...)
  std::string target;  // path and query exactly as sent
  std::string path;    // the path, percent-decoded
  std::string query;   // the raw query, without '?'
  core::HttpHeaders headers;
  std::string body;
  // The client's address: the peer's, or the one a trusted proxy forwarded.
  std::string client_ip;
  // What per-client limits count under: the address, or the /64 network of
  // an IPv6 address (see ClientKey).
  std::string client_key;
  // Ends when the client disconnects (for long handlers) or the server
  // shuts down.
  core::Context ctx = core::Context::Background();
  // Ends only when the server shuts down: for work that must finish even
  // when the visitor leaves (a grader crawl).
  core::Context server_ctx = core::Context::Background();

  // First value of a query parameter, decoded; nullopt when absent.
  std::optional<std::string> QueryValue(std::string_view name) const;
};

struct WebResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the whole file at this path is sent as the body (streamed
  // from disk; `body` is ignored).
  std::optional<std::string> file;

  // Replaces every field of that name (case-insensitive) with one.
  void Set(std::string_view name, std::string value);
  // The first value of a field, "" when absent.
  std::string Get(std::string_view name) const;
};

using Handler = std::function<void(const WebRequest&, WebResponse&)>;

}  // namespace vantrel::web
