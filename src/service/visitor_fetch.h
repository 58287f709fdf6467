// How the live checks that visitors of the web service ask for reach the
// network: every connection (first request, each redirect, each hop of a
// trace) passes the public-address guard unless the operator lifted it,
// and the service's own requests name its public base URL.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.h"

namespace vantrel::service {

struct VisitorFetch {
  // Fetch only public addresses (the default: the URLs come from strangers).
  bool public_only = true;
  // The service's public base URL, named in its own user agent.
  std::string public_base_url;
  // Test hooks handed to the HTTP client (see HttpClientOptions); empty in
  // the product.
  std::vector<std::string> resolve_overrides;
  std::vector<std::string> guard_exceptions;

  // "Vantrel/1.0 (+<public base URL>)".
  std::string ServiceUserAgent() const;

  // Options of a client for one check: the whole request (connection
  // included) within `timeout`, redirects followed up to `max_redirects`
  // (0: none), at most `max_body` decoded bytes kept (0: no cap), the guard
  // and the hooks above.
  core::HttpClientOptions ClientOptions(std::chrono::milliseconds timeout, int max_redirects,
                                        std::string user_agent, size_t max_body = 0) const;
};

// Sends `request`, following 301, 302, 303, 307 and 308 answers that carry
// a Location by hand with the same request, at most `max_redirects` times;
// a redirect answer beyond that is the final answer. Each hop is a request
// of `client`, so its guard checks every destination. Fails with the
// client's error, or when a Location does not resolve against the URL it
// came from ("Get "<url>": failed to parse Location header "<loc>": ...").
core::Result<core::HttpResponse> FetchFollowingRedirects(const core::Context& ctx, core::HttpClient& client,
                                                         core::HttpRequest request, int max_redirects);

// Time in whole milliseconds since `start`.
int64_t MillisSince(std::chrono::steady_clock::time_point start);

}  // namespace vantrel::service
