/*
 * Posts each lead's JSON to up to two webhook URLs through a private JobPool, with one HTTP client
 * per destination. Only the partner's client can be limited to public addresses. Forward
 * serializes the lead once and queues one job per postable URL. Each job sends with the shared
 * cancellable context, so the destructor's cancel cuts short the queued and running posts before
 * Shutdown joins the workers.
 */
#include "web/lead_webhooks.h"

#include <algorithm>
#include <tuple>

namespace vantrel::web {

namespace {

core::HttpClientOptions ClientOptions(const LeadWebhookOptions& o, bool public_only) {
  core::HttpClientOptions c;
  c.timeout = o.timeout;
  // The connect and TLS timeouts keep their defaults unless the overall timeout is shorter; a 1000
  // ms timeout caps both at 1000 ms.
  c.connect_timeout = std::min(o.timeout, c.connect_timeout);
  c.tls_timeout = std::min(o.timeout, c.tls_timeout);
  c.max_redirects = 0;
  c.max_body_bytes = 64 * 1024;  // the answer is not read; keep none of it
  c.user_agent = "Vantrel-Lead-Webhook/1.0";
  c.public_only = public_only;
  if (public_only) c.guard_exceptions = o.guard_exceptions;
  return c;
}

}  // namespace

bool IsPostableWebhook(std::string_view url) { return url.size() > 3 && url.starts_with("http"); }

LeadWebhooks::LeadWebhooks(LeadWebhookOptions options)
    : ctx_(core::Context::Background()),
      operator_client_(ClientOptions(options, false)),
      partner_client_(ClientOptions(options, options.partner_public_only)),
      pool_(options.threads, options.max_queued) {
  // Swaps the background context for a cancellable child so that the destructor's cancel_ reaches
  // every post.
  std::tie(ctx_, cancel_) = core::WithCancel(core::Context::Background());
}

LeadWebhooks::~LeadWebhooks() {
  cancel_();
  pool_.Shutdown();
}

void LeadWebhooks::Forward(const core::Json& lead, std::string_view operator_url, std::string_view partner_url) {
  const std::string body = core::DumpJSON(lead);
  if (IsPostableWebhook(operator_url)) {
    (void)pool_.TrySubmit([this, url = std::string(operator_url), body] { post(operator_client_, url, body); });
  }
  if (IsPostableWebhook(partner_url)) {
    (void)pool_.TrySubmit([this, url = std::string(partner_url), body] { post(partner_client_, url, body); });
  }
}

void LeadWebhooks::post(core::HttpClient& client, std::string url, std::string body) {
  core::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(body);
  request.headers.Add("Content-Type", "application/json");
  (void)client.Do(ctx_, request);
}

}  // namespace vantrel::web
