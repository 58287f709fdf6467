// The redirect tracer: follows a URL's redirects one request at a time and
// records every hop, so chains, loops and where the trace ends are seen.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/json.h"
#include "service/visitor_fetch.h"

namespace vantrel::service {

struct RedirectHop {
  int hop_index = 0;       // 1 for the first request
  std::string url;         // the URL requested at this hop
  int status_code = 0;     // 0 when the request failed or was refused
  std::string location;    // the Location header, absolute when it and the URL parse
  int64_t latency_ms = 0;
  std::string error;       // why a hop with status 0 got no answer
};

struct RedirectCheckReport {
  std::string initial_url;
  std::string final_url;
  int hop_count = 0;
  bool has_chain = false;  // more than two hops
  bool has_loop = false;   // a URL came back that had already been requested
  int64_t total_latency_ms = 0;
  std::vector<RedirectHop> hops;
};

// Members in the record's order; "location" and "error" of a hop are left
// out when empty; "hops" is always a list.
core::Json ToJson(const RedirectHop& hop);
core::Json ToJson(const RedirectCheckReport& report);

inline constexpr int kRedirectCheckMaxHops = 10;
inline constexpr std::chrono::milliseconds kRedirectHopTimeout{8'000};

// Traces `url`: at most ten requests, each with a fresh client that follows
// no redirect and reads no body, each within 8 seconds. A URL requested
// before ends the trace as a loop without a second request. Every hop
// passes the guard of `fetch` before it is connected: a refused one is a
// hop with status 0 and the refusal as its error, and nothing is fetched.
// An empty `user_agent` sends the service's own. Never fails; a URL that
// cannot be requested at all gives a report without hops. `ctx` may end
// the trace early (the service's shutdown).
RedirectCheckReport ExecuteRedirectCheck(const core::Context& ctx, std::string_view url,
                                         std::string_view user_agent, const VisitorFetch& fetch);

}  // namespace vantrel::service
