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

namespace vantrel::core {

// Header fields in received order; names compare without regard to case.
class HttpHeaders {
 public:
  void Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  // First value of the field, or "" when absent.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& All() const { return fields_; }
  void Clear() { fields_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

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
  bool public_only = false;   // refuse loopback, private, link-local and other non-public addresses
  bool keep_alive = true;
  bool http2 = true;
  size_t max_idle_handles = 64;  // pooled transfer handles (each keeps its connections)
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Performs the request. Transport failures are errors whose text names the
  // method and URL ("Get \"http://...\": ..."); a cancelled or expired context
  // gives an error for which IsCanceled / IsDeadlineExceeded hold. Any HTTP
  // status is a response, not an error.
  Result<HttpResponse> Do(const Context& ctx, const HttpRequest& request);
  Result<HttpResponse> Get(const Context& ctx, const std::string& url);

  const HttpClientOptions& Options() const { return options_; }

 private:
  struct Impl;
  HttpClientOptions options_;
  std::unique_ptr<Impl> impl_;
};

// Whether an IP address (text form, v4 or v6) is a public unicast address.
bool IsPublicAddress(std::string_view ip);

// Standard reason phrase of a status code ("Not Found"), "" when unknown.
std::string_view StatusText(int code);

}  // namespace vantrel::core
