// HTTP client over libcurl. One client keeps a pool of transfer handles so
// connections are reused across requests; each request is cancelled at once
// when its context ends. Options cover time-outs, redirect policy, gzip,
// basic auth, user agent, a body cap and an optional guard that refuses
// non-public destinations after DNS resolution.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/http_headers.h"

namespace vantrel::core {

struct HttpResponse;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // Basic-auth credentials for this request only; they replace the client's.
  std::optional<std::pair<std::string, std::string>> basic_auth;
  // Asked once the status and headers are in, before any body byte is
  // kept; false ends the transfer there (the response has no body and
  // body_skipped is set). Lets callers skip downloads they never read.
  std::function<bool(const HttpResponse&)> want_body;
  // When set, a transfer that fails after some body bytes arrived (the
  // connection dropped, a time-out struck) leaves the response so far
  // here, its body cut where the bytes stopped; Do still fails.
  HttpResponse* partial = nullptr;
};

struct HttpResponse {
  int status_code = 0;
  std::string status;        // "200 OK": code and reason phrase
  std::string http_version;  // "1.1", "2"
  HttpHeaders headers;
  std::string body;
  bool truncated = false;    // the body reached the cap and the rest was not read
  bool body_skipped = false; // want_body declined the body
  std::string effective_url; // after any redirects that were followed
  int redirects_followed = 0;
  int64_t total_ms = 0;      // whole transfer
  int64_t first_byte_ms = 0; // time to the first response byte
};

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds tls_timeout{10'000};
  std::chrono::milliseconds timeout{30'000};  // whole request; zero means none
  int max_redirects = 0;                      // 0: never follow; N: follow up to N
  std::string user_agent;
  bool use_basic_auth = false;
  std::string basic_user;
  std::string basic_password;
  size_t max_body_bytes = 0;  // 0: no cap; otherwise decoded bytes kept
  bool decompress = true;     // ask for gzip/deflate and decode transparently
  // The public-address guard: every connection (first request, each
  // redirect hop, each retry on another address) is checked after DNS
  // resolution and refused unless its address is public unicast. Proxies
  // from the environment are not used while it is on, since the guard must
  // see the real destination.
  bool public_only = false;
  // Names resolved to fixed addresses instead of asking DNS, each
  // "host:port:address" (libcurl's resolve form). Pins a name for an
  // operator, and lets tests give a public-looking name any address.
  std::vector<std::string> resolve_overrides;
  // Destinations the guard lets through although they are not public, each
  // "address:port" ("[address]:port" for IPv6). A hook for tests that serve
  // a "public" site from the loopback fixture server; empty in the product.
  std::vector<std::string> guard_exceptions;
  bool keep_alive = true;
  bool http2 = true;
  size_t max_idle_handles = 64;  // pooled transfer handles (each keeps its connections)
};

// Thread safety: Do and Get may be called from many threads at once on one
// client (the client must outlive the calls). Each call takes its own
// transfer handle from a pool guarded by a mutex and gives it back at the
// end (or destroys it when the transfer was stopped half-way); DNS answers
// and TLS sessions are shared between handles through a share handle that
// locks one mutex per kind of shared data. Options are read-only after
// construction. Callbacks of a request (want_body) run on the calling thread.
class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Performs the request.
  //
  // Success: the response, whatever its HTTP status (a 404 or 500 is a
  // response, not an error; with max_redirects 0 so is a 3xx). A body that
  // reaches max_body_bytes is cut there with `truncated` set; a body that
  // want_body declined is empty with `body_skipped` set.
  //
  // Failure: an error whose text names the method and URL
  // ("Get "http://...": <cause>"). A context that is already done or ends
  // during the transfer gives its own error (IsCanceled / IsDeadlineExceeded
  // hold); the client's own time-out gives "request timed out: ..." for
  // which IsDeadlineExceeded holds; more redirects than max_redirects give
  // "stopped after N redirects"; a refused destination under public_only
  // gives "the address of <host> is not public" (never the address it
  // resolved to); every other transport
  // failure (DNS, connect, TLS, protocol) carries libcurl's description.
  Result<HttpResponse> Do(const Context& ctx, const HttpRequest& request);
  // Do with a plain GET of url; same results.
  Result<HttpResponse> Get(const Context& ctx, const std::string& url);

  const HttpClientOptions& Options() const { return options_; }

 private:
  struct Impl;
  struct Call;  // one request in flight (defined in the .cpp)

  // Takes a pooled handle and sets it up from the options and the request.
  // Fails (with the handle already given back) when no handle can be made
  // or the context's deadline has passed.
  Status Configure(const Context& ctx, const HttpRequest& request, Call& call) const;
  // Runs the transfer until it ends or the context does, records the
  // transfer facts in the response and gives the handle back (destroying
  // it when the transfer was stopped half-way).
  void Perform(const Context& ctx, const HttpRequest& request, Call& call) const;
  // Turns the outcome of Perform into the response or the error Do returns.
  Result<HttpResponse> MapResult(const Context& ctx, Call& call) const;

  HttpClientOptions options_;
  std::unique_ptr<Impl> impl_;
};

// Whether an IP address (text form, v4 or v6) is a public unicast address.
bool IsPublicAddress(std::string_view ip);

// Standard reason phrase of a status code ("Not Found"), "" when unknown.
std::string_view StatusText(int code);

}  // namespace vantrel::core
