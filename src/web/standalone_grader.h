// The stand-alone grader of the serve-grader mode: an agency's landing page
// with one URL field, and "/grade", which crawls the site briefly and
// answers the agency-branded lead-capture page. It runs on the same server,
// limits and guard as the web service, with its own two routes.
#pragma once

#include <string>

#include "core/context.h"
#include "core/error.h"
#include "db/store.h"
#include "web/quick_grader.h"
#include "web/serve_mux.h"
#include "web/web_server.h"

namespace vantrel::web {

struct StandaloneGraderConfig {
  std::string AgencyName;
  std::string ContactEmail;
  std::string WebhookURL;  // where the result page posts leads; empty: nowhere
};

// "/" answers the landing page for exactly "/" and 404 "404 page not found"
// for every other path nothing else takes. "/grade": a blank or missing
// `url` is redirected (302) to "/", one too long for a crawl gets 422;
// otherwise, after the client's rate (env.limit, per client key) and a turn
// of `gate` (429 with Retry-After beyond either), a crawl of at most 50
// pages ("live_grader_<ns>", 8 workers, 10 requests a second, public
// addresses only unless env.public_only is off) runs to its end with the
// server's context, and the answer is the lead-capture page (200), 422 with
// a page saying why when no page of the site could be fetched, or 500
// "Failed to generate audit: <cause>". The store, limiter and gate must
// outlive the router; the gate is taken by the server (ServeRoutes).
ServeMux BuildGraderMux(const StandaloneGraderConfig& site, const GraderEnv& env, AdmissionGate* gate);

// Runs the grader over `store` until `ctx` ends or the listener fails, on
// `server`'s address, port and limits (its grader_* limits bound the
// crawls), after writing the start-up lines to standard error. Stops like
// StartWebServer: running gradings finish within the drain time, then are
// cancelled and waited for. Errors: the listener's.
core::Status StartGraderServer(const core::Context& ctx, const WebServerConfig& server,
                               const StandaloneGraderConfig& site, db::Store* store);

}  // namespace vantrel::web
