/*
 * Builds the HTTP client options for one visitor check and follows redirects hop by hop, so every
 * destination is a separate request that passes the client's own guard. ClientOptions copies the
 * guard setting and the test hooks into each client. FetchFollowingRedirects reuses one client and
 * one request, changing only its URL between hops.
 */
#include "service/visitor_fetch.h"

#include <fmt/format.h>

#include "core/strings.h"
#include "core/url.h"

namespace vantrel::service {

// An empty public base URL leaves only the plus sign inside the parentheses.
std::string VisitorFetch::ServiceUserAgent() const { return "Vantrel/1.0 (+" + public_base_url + ")"; }

core::HttpClientOptions VisitorFetch::ClientOptions(std::chrono::milliseconds timeout, int max_redirects,
                                                    std::string user_agent, size_t max_body) const {
  core::HttpClientOptions options;
  options.timeout = timeout;
  // The connection counts against the same time-out: one phase for libcurl.
  options.connect_timeout = timeout;
  options.tls_timeout = std::chrono::milliseconds(0);
  options.max_redirects = max_redirects;
  options.user_agent = std::move(user_agent);
  options.max_body_bytes = max_body;
  options.public_only = public_only;
  options.resolve_overrides = resolve_overrides;
  options.guard_exceptions = guard_exceptions;
  // One request per client: nothing to keep alive for.
  options.max_idle_handles = 1;
  return options;
}

core::Result<core::HttpResponse> FetchFollowingRedirects(const core::Context& ctx, core::HttpClient& client,
                                                         core::HttpRequest request, int max_redirects) {
  // redirects counts the hops already followed. With max_redirects 4, answers 0 to 3 that redirect
  // are followed. The fifth answer is returned even when it is a redirect, so at most five
  // requests are sent; with 0, the first answer is returned.
  for (int redirects = 0;; ++redirects) {
    auto answer = client.Do(ctx, request);
    if (!answer) return answer;
    const int status = answer->status_code;
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    const std::string location = answer->headers.Get("Location");
    if (!redirect || location.empty() || redirects >= max_redirects) return answer;
    auto base = core::ParseURL(request.url);
    // A relative Location such as "/b" resolves against the current URL; if the current URL itself
    // fails to parse, its parse error is reported instead.
    auto next = base ? core::ResolveURL(*base, location) : core::Result<core::URL>(core::Fail(base.error()));
    if (!next) {
      return core::Fail(fmt::format("Get {}: failed to parse Location header {}: {}", core::Quote(request.url),
                                    core::Quote(location), next.error().Message()));
    }
    // The fragment is dropped because it is not part of what is asked of the server.
    next->fragment.clear();
    next->has_fragment = false;
    request.url = next->String();
  }
}

int64_t MillisSince(std::chrono::steady_clock::time_point start) {
  // duration_cast truncates, so 1.9 ms counts as 1.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vantrel::service
