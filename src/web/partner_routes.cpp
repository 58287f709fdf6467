/*
 * Serves the partner and lead routes. Browser-facing routes answer OPTIONS preflights and set CORS
 * headers before doing their work. Writes pass their size caps before the per-client rate limit,
 * so malformed or oversized requests spend no budget. The operator's Bearer token both lifts the
 * carrier limit and unlocks the leads summary. Lead capture writes the lead to disk first and only
 * then hands it to the webhooks, and the report page brands a stored crawl for the partner named
 * in the query.
 */
#include "web/partner_routes.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/strings.h"
#include "export/agency_brand.h"
#include "service/agency_pages.h"
#include "web/json_body.h"
#include "web/leads.h"
#include "web/operator_token.h"
#include "web/partner_pages.h"
#include "web/responses.h"

namespace vantrel::web {

namespace {

void AllowCrossOrigin(WebResponse& w) {
  AllowAnyOrigin(w);
  // Browsers preflight a cross-origin JSON POST and send it only when Content-Type is listed here.
  w.Set("Access-Control-Allow-Headers", "Content-Type");
}

bool FromOperator(const PartnersEnv& env, const WebRequest& r) {
  // With no token configured, BearerMatches refuses every header, so nobody counts as the
  // operator.
  return BearerMatches(r.headers.Get("Authorization"), env.operator_token);
}

// 429 when the client's bucket is empty; false when it answered.
bool WithinRate(ClientRateLimiter* limit, const WebRequest& r, WebResponse& w, std::string_view message) {
  // A null limiter means no limit. A positive wait from TryTake is passed to WriteTryLater along
  // with the 429.
  if (limit == nullptr) return true;
  if (int wait = limit->TryTake(r.client_key); wait > 0) {
    WriteTryLater(w, 429, message, wait);
    return false;
  }
  return true;
}

void PostCarrier(const PartnersEnv& env, const WebRequest& r, WebResponse& w) {
  auto body = DecodeJSONObjectBody(r.body);
  if (!body) return WriteError(w, "Invalid carrier JSON", 400);
  auto record = CarrierFromJson(*body);
  if (!record) return WriteError(w, "Invalid carrier JSON", 400);
  // Whatever hash the body carried is dropped, so only UpsertCarrier decides the stored hash.
  record->EditKeyHash.clear();
  CarrierChange change;
  change.by_operator = FromOperator(env, r);
  // A missing, empty or non-string edit_key leaves the change without a key.
  if (auto key = StringMember(*body, "edit_key"); key && *key) change.edit_key = **key;
  if (std::string member = CarrierMemberOver(*record, kMaxCarrierTextBytes); !member.empty()) {
    return WriteError(w, fmt::format("Partner field too long: {} is over {} bytes", member, kMaxCarrierTextBytes), 400);
  }
  if (!change.by_operator &&
      !WithinRate(env.carrier_limit, r, w, "Too many partner profiles saved from this address; try again later")) {
    return;
  }
  auto stored = UpsertCarrier(env.dir, std::move(*record), env.settings, change);
  // A store error comes back as 400 and a refused replacement as 403 with its reason. Both new and
  // replaced records get 201, with edit_key only when one was just made.
  if (!stored) return WriteError(w, stored.error().Message(), 400);
  if (!stored->refusal.empty()) return WriteError(w, stored->refusal, 403);
  core::Json answer = ToJson(stored->stored);
  if (!stored->new_edit_key.empty()) answer["edit_key"] = stored->new_edit_key;
  WriteJSON(w, answer, 201);
}

}  // namespace

void ServeCarriersAPI(const PartnersEnv& env, const WebRequest& r, WebResponse& w) {
  if (r.method == "OPTIONS") {
    AllowCrossOrigin(w);
    w.status = 200;
    return;
  }
  if (r.method == "GET") {
    AllowCrossOrigin(w);
    std::string slug(core::TrimSpace(r.QueryValue("slug").value_or("")));
    // An empty or blank slug gives the default carrier.
    WriteJSON(w, ToJson(slug.empty() ? DefaultCarrier(env.settings) : GetCarrierBySlug(env.dir, slug, env.settings)));
    return;
  }
  if (r.method == "POST") {
    AllowCrossOrigin(w);
    return PostCarrier(env, r, w);
  }
  // Other methods get 405 without CORS headers.
  WriteMethodNotAllowed(w);
}

void ServeLeadCapture(const PartnersEnv& env, const WebRequest& r, WebResponse& w) {
  if (r.method == "OPTIONS") {
    AllowCrossOrigin(w);
    w.status = 200;
    return;
  }
  if (r.method != "POST") return WriteMethodNotAllowed(w);
  AllowCrossOrigin(w);
  auto lead = DecodeLeadCapture(r.body);
  if (!lead) return WriteError(w, "Invalid lead payload", 400);
  if (std::string problem = LeadSizeProblem(*lead); !problem.empty()) return WriteError(w, problem, 400);
  if (!WithinRate(env.lead_limit, r, w, "Too many leads from this address; try again later")) return;
  auto saved = SaveLeadRecord(env.dir, lead->email, lead->name, lead->domain, lead->grade, lead->top_issues,
                              lead->metadata, lead->score);
  if (!saved) return WriteError(w, "The lead could not be saved; try again later", 500);
  std::string partner_webhook;
  // partner_webhook stays empty when the saved lead carries no partner slug.
  if (!saved->carrier_slug.empty()) {
    partner_webhook = GetCarrierBySlug(env.dir, saved->carrier_slug, env.settings).WebhookURL;
  }
  // Forwarding comes after the save, so a lead reaches the webhooks only once it is stored. With
  // no LeadWebhooks nothing is forwarded, and the answer is the same either way.
  if (env.webhooks) env.webhooks->Forward(ToJson(*saved), env.operator_webhook, partner_webhook);
  WriteJSON(w, core::Json{{"success", true},
                          {"lead_id", saved->id},
                          {"message", "Lead successfully captured and persisted."}});
}

void ServeLeadsSummary(const PartnersEnv& env, const WebRequest& r, WebResponse& w) {
  // An empty token disables the route outright, before any header is read.
  if (env.operator_token.empty()) {
    return WriteJSON(w,
                     core::Json{{"error", "route disabled: the leads summary needs an operator token, and none is "
                                          "configured (set VANTREL_ADMIN_TOKEN or --admin-token-file)"}},
                     403);
  }
  if (!FromOperator(env, r)) {
    w.Set("WWW-Authenticate", "Bearer");
    return WriteJSON(w, core::Json{{"error", "the leads summary needs the operator token (Authorization: Bearer)"}},
                     403);
  }
  core::Json leads = GetSavedLeads(env.dir);
  // A store answer that is not an array counts as zero leads.
  const size_t total = leads.is_array() ? leads.size() : 0;
  w.Set("Cache-Control", "no-store");
  WriteJSON(w, core::Json{{"leads", std::move(leads)}, {"total_leads", total}});
}

void ServeProvisioningPage(const PartnersEnv& env, const WebRequest&, WebResponse& w) {
  w.status = 200;
  w.Set("Content-Type", "text/html; charset=utf-8");
  w.body = ProvisioningPageHTML(env.settings);
}

void ServeWidgetScript(const WebRequest&, WebResponse& w) {
  w.status = 200;
  w.Set("Content-Type", "application/javascript; charset=utf-8");
  w.body = WidgetScript();
}

void ServeReport(const PartnersEnv& env, const WebRequest& r, WebResponse& w) {
  // Expects the path to start with "/report/", and everything after that prefix, slashes included,
  // is taken as the crawl ID.
  const std::string crawl_id = r.path.substr(std::string_view("/report/").size());
  if (crawl_id.empty()) return WriteError(w, "404 page not found", 404);
  const CarrierConfig partner =
      CarrierForPages(GetCarrierBySlug(env.dir, r.QueryValue("by").value_or(""), env.settings));
  exports::AgencyBrand brand;
  brand.Slug = partner.Slug;
  brand.AgencyName = partner.Name;
  brand.ContactEmail = partner.ContactEmail;
  brand.BookingURL = partner.BookingURL;
  brand.BookingCTAText = partner.BookingCTAText;
  brand.CheckoutURL = partner.StripeCheckoutURL;
  brand.WebhookURL = partner.WebhookURL;
  // Leads from the page go to the operator's webhook when one is set, otherwise to this service's
  // own capture route.
  const std::string endpoint = env.operator_webhook.empty() ? "/api/lead-capture" : env.operator_webhook;
  auto page = service::GenerateLeadCaptureWidgetHTMLFromStore(r.server_ctx, env.store, crawl_id, endpoint, brand);
  if (!page) return WriteError(w, fmt::format("Report not found or failed to generate: {}", page.error().Message()), 404);
  w.status = 200;
  w.Set("Content-Type", "text/html; charset=utf-8");
  w.body = std::move(*page);
}

}  // namespace vantrel::web
