/*
 * Traces a URL's redirects one request at a time. Each step builds a new client from VisitorFetch
 * that follows no redirect, sends a request that reads no body, records a RedirectHop, and moves
 * on to the absolute Location of a 3xx answer. A set of the requested URLs catches loops before a
 * URL is sent twice. After the loop the hop count, the chain flag and the final URL are derived,
 * and the ToJson overloads serialize the result.
 */
#include "service/redirect_check.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

#include "core/http_client.h"
#include "core/url.h"

namespace vantrel::service {

namespace {

// Whether the text can be sent as a request at all.
bool CanRequest(const std::string& url) {
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    // Control bytes below 0x20 and DEL are refused before parsing.
    if (c < 0x20 || c == 0x7F) return false;
  }
  auto parsed = core::ParseURL(url);
  // A relative address such as "/path" may parse, but it is not absolute and so ends the trace.
  return parsed && parsed->IsAbsolute();
}

std::string AbsoluteLocation(const std::string& current, const std::string& location) {
  if (location.empty()) return location;
  auto base = core::ParseURL(current);
  if (!base || !core::ParseURL(location)) return location;
  auto resolved = core::ResolveURL(*base, location);
  return resolved ? resolved->String() : location;
}

}  // namespace

core::Json ToJson(const RedirectHop& hop) {
  core::Json j{{"hop_index", hop.hop_index}, {"url", hop.url}, {"status_code", hop.status_code}};
  if (!hop.location.empty()) j["location"] = hop.location;
  j["latency_ms"] = hop.latency_ms;
  if (!hop.error.empty()) j["error"] = hop.error;
  return j;
}

core::Json ToJson(const RedirectCheckReport& r) {
  core::Json hops = core::Json::array();
  for (const auto& hop : r.hops) hops.push_back(ToJson(hop));
  return core::Json{{"initial_url", r.initial_url},     {"final_url", r.final_url},
                    {"hop_count", r.hop_count},         {"has_chain", r.has_chain},
                    {"has_loop", r.has_loop},           {"total_latency_ms", r.total_latency_ms},
                    {"hops", std::move(hops)}};
}

RedirectCheckReport ExecuteRedirectCheck(const core::Context& ctx, std::string_view url,
                                         std::string_view user_agent, const VisitorFetch& fetch) {
  RedirectCheckReport report;
  report.initial_url = std::string(url);
  const std::string agent = user_agent.empty() ? fetch.ServiceUserAgent() : std::string(user_agent);
  std::string current(url);
  std::unordered_set<std::string> requested;
  // index grows only when a redirect is followed, so hop_index always equals the hop's position in
  // hops plus one.
  for (int index = 1; index <= kRedirectCheckMaxHops;) {
    // For A→B→A, the hops are A and B, both redirects. The repeat of A sets has_loop without a
    // third request, and final_url later becomes B's URL.
    if (!requested.insert(current).second) {
      report.has_loop = true;
      break;
    }
    // An address that cannot be requested stops the trace without a hop. For the first URL this
    // leaves hops and final_url empty.
    if (!CanRequest(current)) break;
    // A redirect limit of 0 makes every hop a separate request that this loop controls.
    core::HttpClient client(fetch.ClientOptions(kRedirectHopTimeout, 0, agent));
    core::HttpRequest request;
    request.url = current;
    request.want_body = [](const core::HttpResponse&) { return false; };  // the body is never read
    const auto start = std::chrono::steady_clock::now();
    auto answer = client.Do(ctx, request);
    // The latency is taken before the outcome is checked, so failed hops add their time to the
    // total too.
    RedirectHop hop{.hop_index = index, .url = current, .latency_ms = MillisSince(start)};
    report.total_latency_ms += hop.latency_ms;
    // A failed request ends the trace with a status-0 hop. final_url then falls back to that hop's
    // URL.
    if (!answer) {
      hop.error = answer.error().Message();
      report.hops.push_back(std::move(hop));
      break;
    }
    hop.status_code = answer->status_code;
    hop.location = AbsoluteLocation(current, answer->headers.Get("Location"));
    const std::string next = hop.location;
    report.hops.push_back(std::move(hop));
    // A non-3xx answer, or a 3xx answer with no Location, ends the trace there. When ten redirects
    // are followed, the loop ends with final_url still empty.
    if (answer->status_code < 300 || answer->status_code > 399 || next.empty()) {
      report.final_url = current;
      break;
    }
    ++index;
    current = next;
  }
  report.hop_count = static_cast<int>(report.hops.size());
  // A→B→C(200) makes three hops and counts as a chain, while A→B(200) makes two and does not.
  report.has_chain = report.hop_count > 2;
  if (report.final_url.empty() && !report.hops.empty()) report.final_url = report.hops.back().url;
  return report;
}

}  // namespace vantrel::service
