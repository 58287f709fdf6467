// Forwarding captured leads: each lead is posted as compact JSON to the
// operator's webhook and to its partner's. The partner's URL was chosen by
// a stranger, so its post passes the public-address guard; neither post
// follows redirects and both give up after a few seconds. Posts run on a
// small bounded pool of their own, outside every lock, and their answers
// and failures are ignored.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/http_client.h"
#include "core/json.h"
#include "web/job_pool.h"

namespace vantrel::web {

struct LeadWebhookOptions {
  std::chrono::milliseconds timeout{5'000};
  int threads = 2;
  size_t max_queued = 256;  // further posts are dropped
  bool partner_public_only = true;
  // Test hooks handed to the partner's client (see HttpClientOptions).
  std::vector<std::string> guard_exceptions;
};

// Whether a webhook URL is one to post to: longer than 3 characters and
// beginning with "http".
bool IsPostableWebhook(std::string_view url);

// Thread safety: Forward may be called from many threads at once. The
// destructor cancels the posts still in flight or queued (the leads are on
// disk already) and waits for the pool's threads.
class LeadWebhooks {
 public:
  explicit LeadWebhooks(LeadWebhookOptions options = {});
  ~LeadWebhooks();
  LeadWebhooks(const LeadWebhooks&) = delete;
  LeadWebhooks& operator=(const LeadWebhooks&) = delete;

  // Queues the posts of one lead: to `operator_url`, then to
  // `partner_url`, each only when IsPostableWebhook holds.
  void Forward(const core::Json& lead, std::string_view operator_url, std::string_view partner_url);

 private:
  void post(core::HttpClient& client, std::string url, std::string body);

  core::Context ctx_;        // cancelled by the destructor
  core::CancelFunc cancel_;
  core::HttpClient operator_client_;
  core::HttpClient partner_client_;
  JobPool pool_;  // last: destroyed (and drained) before the clients
};

}  // namespace vantrel::web
