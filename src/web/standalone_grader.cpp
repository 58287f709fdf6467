/*
 * Serves the grader's two routes: a landing page, and a grading endpoint that crawls a site
 * briefly and renders a branded result. GradeURL checks each grading request twice. AdmitGrade
 * calls it first, on the I/O thread, before the request waits for a gate turn. ServeGrade then
 * calls it again to get the URL, because admission passes nothing on. StartGraderServer owns the
 * gate and the per-client limiter for the server's whole run and hands their addresses to the
 * router.
 */
#include "web/standalone_grader.h"

#include <fmt/format.h>

#include <cstdio>

#include "core/strings.h"
#include "crawler/config.h"
#include "export/grader_landing.h"
#include "export/lead_widget.h"
#include "service/agency_pages.h"
#include "service/crawl_runner.h"
#include "web/client_limits.h"
#include "web/responses.h"

namespace vantrel::web {

namespace {

constexpr int kGraderMaxURLs = 50;
constexpr int kGraderWorkers = 8;
constexpr double kGraderRequestsPerSecond = 10;

void WriteHTML(WebResponse& w, int status, std::string body) {
  w.status = status;
  w.Set("Content-Type", "text/html; charset=utf-8");
  w.body = std::move(body);
}

void ServeLanding(const StandaloneGraderConfig& site, const WebRequest& r, WebResponse& w) {
  // The "/" pattern catches every path no other route takes, so any path except exactly "/"
  // answers 404 here.
  if (r.path != "/") return WriteError(w, "404 page not found", 404);
  WriteHTML(w, 200, exports::GenerateGraderLandingHTML(site.AgencyName));
}

// The URL the request names, with the default scheme; or the answer that
// refuses it: 302 to "/" for a blank one, 422 for one longer than a crawl
// could store.
core::Result<std::string> GradeURL(const StandaloneGraderConfig& site, const WebRequest& r, WebResponse& w) {
  // A missing url parameter is treated like a blank one.
  const std::string raw = r.QueryValue("url").value_or("");
  const std::string_view trimmed = core::TrimSpace(raw);
  if (trimmed.empty()) {
    w.status = 302;
    w.Set("Location", "/");
    return core::Fail("no url");
  }
  std::string target = WithDefaultScheme(trimmed);
  // The length is checked after the scheme is added, since that full text is what the crawl
  // stores.
  if (target.size() > crawler::kMaxURLBytes) {
    WriteHTML(w, 422, exports::GenerateGraderErrorHTML(site.AgencyName, "That address is too long to grade."));
    return core::Fail("url too long");
  }
  return target;
}

// Before the request waits for a crawl turn: a URL to grade, and a grading
// left for this client (else 429 with Retry-After).
bool AdmitGrade(const StandaloneGraderConfig& site, const GraderEnv& env, const WebRequest& r, WebResponse& w) {
  // The URL is checked before the rate is taken, so a blank or oversized request does not use up
  // the client's allowance. GradeURL has already written the refusal.
  if (!GradeURL(site, r, w)) return false;
  if (env.limit) {
    // TryTake gives a wait in seconds, above zero when this client key is over its rate. That wait
    // is passed on to the 429 answer.
    if (int wait = env.limit->TryTake(r.client_key); wait > 0) {
      WriteTryLater(w, 429, "Too many gradings from this address; try again later", wait);
      return false;
    }
  }
  return true;
}

void ServeGrade(const StandaloneGraderConfig& site, const GraderEnv& env, const WebRequest& r, WebResponse& w) {
  auto parsed = GradeURL(site, r, w);
  if (!parsed) return;
  const std::string& target = *parsed;

  service::CrawlRequest request{.crawl_id = service::NewCrawlID("live_grader"), .seed_url = target};
  request.max_urls = kGraderMaxURLs;
  request.concurrency = kGraderWorkers;
  request.requests_per_second = kGraderRequestsPerSecond;
  request.public_only = env.public_only;
  request.visitor = true;
  std::string crawl_failure;
  // An engine that cannot be made, or a crawl that fails, leaves what the
  // store holds (possibly nothing) to judge below.
  if (env.store != nullptr) {
    // The crawl runs with the server's context. The outer error means the crawl could not start;
    // the inner one means it ran and failed. Either message is kept for the reachability check
    // below.
    auto run = service::RunCrawl(r.server_ctx, env.store, request);
    if (!run) {
      crawl_failure = run.error().Message();
    } else if (!run->result) {
      crawl_failure = run->result.error().Message();
    }
  }

  if (env.store == nullptr) return WriteError(w, "Failed to generate audit: store not initialized", 500);
  // Loading uses a background context, so the crawl's stored results are read without the server's
  // context.
  auto loaded = service::LoadAgencySite(core::Context::Background(), *env.store, request.crawl_id, "fetch");
  if (!loaded) return WriteError(w, "Failed to generate audit: " + loaded.error().Message(), 500);
  // A site that answered nothing has no grade: saying why beats a teaser of
  // an empty crawl.
  if (std::string reason = UnreachableReason(loaded->nodes, crawl_failure); !reason.empty()) {
    return WriteHTML(w, 422, exports::GenerateGraderErrorHTML(
                                 site.AgencyName, fmt::format("Could not reach {}: {}", target, reason)));
  }
  const exports::AgencyBrand brand{.AgencyName = site.AgencyName, .ContactEmail = site.ContactEmail};
  // The summary may be absent and is then passed as nullptr; the scorecard is always passed.
  WriteHTML(w, 200,
            exports::GenerateLeadCaptureWidgetHTML(loaded->domain, loaded->summary ? &*loaded->summary : nullptr,
                                                   &loaded->scorecard, site.WebhookURL, brand));
}

}  // namespace

ServeMux BuildGraderMux(const StandaloneGraderConfig& site, const GraderEnv& env, AdmissionGate* gate) {
  ServeMux mux;
  // The lambdas copy site and env, so the router holds its own copies. The store and limiter
  // inside env are pointers and must outlive the router.
  mux.Handle("/", [site](const WebRequest& r, WebResponse& w) { ServeLanding(site, r, w); });
  mux.HandleLong(
      "/grade", [site, env](const WebRequest& r, WebResponse& w) { ServeGrade(site, env, r, w); },
      {.admit = [site, env](const WebRequest& r, WebResponse& w) { return AdmitGrade(site, env, r, w); },
       .gate = gate,
       .busy_message = kGraderBusyMessage,
       .busy_retry_seconds = kGraderBusyRetrySeconds});
  return mux;
}

core::Status StartGraderServer(const core::Context& ctx, const WebServerConfig& server,
                               const StandaloneGraderConfig& site, db::Store* store) {
  // The gate and limiter live on this frame while ServeRoutes runs, and ServeRoutes outlasts every
  // request the router serves.
  AdmissionGate gate(server.Limits.grader_running, server.Limits.grader_queued);
  ClientRateLimiter limit(server.Limits.grader_interval, server.Limits.grader_burst);
  return ServeRoutes(ctx, server, [&](int port) {
    std::fprintf(stderr, "[Vantrel] Live Grader Server listening on http://localhost:%d\n", port);
    std::fprintf(stderr, "   Agency: %s\n", site.AgencyName.c_str());
    if (!site.WebhookURL.empty()) std::fprintf(stderr, "   Webhook: %s\n", site.WebhookURL.c_str());
    if (server.AllowPrivateTargets) {
      std::fprintf(stderr, "   Private targets: allowed (visitors' fetches may reach this network)\n");
    }
    // Private targets are refused unless the server allows them: public_only is the inverse of
    // AllowPrivateTargets.
    return BuildGraderMux(site, GraderEnv{store, !server.AllowPrivateTargets, &limit}, &gate);
  });
}

}  // namespace vantrel::web
