// The partner and lead routes: "/api/carriers", "/api/lead-capture",
// "/api/leads/summary", "/carriers", "/widget.js" and "/report/".
#pragma once

#include <filesystem>
#include <string>

#include "db/store.h"
#include "web/carriers.h"
#include "web/client_limits.h"
#include "web/lead_webhooks.h"
#include "web/web_types.h"

namespace vantrel::web {

// Caps on the texts of a partner record sent to "/api/carriers".
inline constexpr size_t kMaxCarrierTextBytes = 2048;

// What the routes share; the pointers must outlive the router.
struct PartnersEnv {
  std::filesystem::path dir;       // the downloads directory (carriers.json, leads.json)
  PartnerSettings settings;
  std::string operator_webhook;    // the operator's lead webhook, may be empty
  std::string operator_token;      // empty: the operator routes are disabled
  db::Store* store = nullptr;
  ClientRateLimiter* lead_limit = nullptr;     // lead captures per client
  ClientRateLimiter* carrier_limit = nullptr;  // partner saves per client
  LeadWebhooks* webhooks = nullptr;
};

// "/api/carriers": OPTIONS and GET and POST, with CORS. POST creates a
// slug for anyone (rate-limited; 201 with the record and its one-time
// "edit_key"), replaces a stored one with its edit_key or the operator's
// Bearer token, a built-in one with the token only (else 403 and nothing
// changes); 400 "Invalid carrier JSON", "missing carrier slug" or a text
// over kMaxCarrierTextBytes; 429 over the rate.
void ServeCarriersAPI(const PartnersEnv& env, const WebRequest& r, WebResponse& w);

// "/api/lead-capture": OPTIONS and POST, with CORS. 400 "Invalid lead
// payload" or a text over the caps; 429 over the rate; 500 when the lead
// could not be written; 200 once it is on disk, then the webhooks are
// queued.
void ServeLeadCapture(const PartnersEnv& env, const WebRequest& r, WebResponse& w);

// "/api/leads/summary": every lead, for a request with the operator's
// Bearer token only; 403 with a JSON error otherwise (saying the route is
// disabled when no token is configured).
void ServeLeadsSummary(const PartnersEnv& env, const WebRequest& r, WebResponse& w);

// "/carriers" and "/carriers/": the provisioning page.
void ServeProvisioningPage(const PartnersEnv& env, const WebRequest& r, WebResponse& w);
// "/widget.js": the embed script.
void ServeWidgetScript(const WebRequest& r, WebResponse& w);

// "/report/<crawl ID>": the lead-capture grader page of a stored crawl,
// branded for the partner named by "by"; 404 without a crawl ID or when
// the page cannot be built. Reads the store: a long route.
void ServeReport(const PartnersEnv& env, const WebRequest& r, WebResponse& w);

}  // namespace vantrel::web
