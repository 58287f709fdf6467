// The watchdog: watched URLs probed at their own intervals as a browser and
// as four crawlers, incidents raised from each check, a notice posted to
// the target's webhook when its status changes, and every target kept in
// one JSON file across restarts.
//
// Targets come from strangers, so each registration answers a one-time
// management key (the file keeps only its SHA-256), each client address may
// hold only a few targets and the service a bounded number, intervals have
// a floor, and every probe and notice passes the public-address guard
// unless the operator lifted it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "core/time.h"
#include "service/visitor_fetch.h"
#include "service/watchdog_probes.h"

namespace vantrel::web {

inline constexpr const char* kWatchdogFileName = "watchdog_targets.json";

struct Incident {
  std::string type;
  std::string severity;  // "CRITICAL" or "WARNING"
  std::string message;
  core::Time started_at;
  std::vector<std::string> blocked_bots;  // "AI_BOT_BLOCKED" only: "name (status)"
};

struct WatchTarget {
  std::string id;  // hashURL(url)
  std::string url;
  int64_t interval_seconds = 300;
  std::string webhook_url;
  int64_t latency_threshold_ms = 2000;
  core::Time created_at;
  std::optional<core::Time> last_checked_at;
  int64_t check_count = 0;
  std::string current_status = "HEALTHY";
  std::vector<Incident> active_incidents;
  std::vector<service::CheckResult> recent_checks;  // newest first, at most 20
  // Kept in the file only, never answered:
  std::string owner;     // client key that registered it
  std::string key_hash;  // SHA-256 (hex) of its management key
};

// The answer form: every member but `webhook_url` (only when `with_webhook`),
// never the owner or the key's hash.
core::Json ToJson(const WatchTarget& target, bool with_webhook);
core::Json ToJson(const Incident& incident);

// The ID of a URL: the first 8 bytes of the SHA-256 of the URL trimmed and
// lower-cased, as 16 lower-case hex digits.
std::string hashURL(std::string_view url);

struct WatchdogOptions {
  std::string storage_path;       // empty: nothing is kept
  service::VisitorFetch fetch;    // the guard and its test hooks
  std::chrono::milliseconds tick{5'000};
  int concurrency = 4;            // checks of the loop at once
  size_t max_targets = 1000;
  size_t max_targets_per_client = 10;
  int64_t min_interval_seconds = 60;
  std::chrono::milliseconds notice_timeout{5'000};
  size_t max_queued_checks = 1000;   // due or requested checks waiting for a worker
  size_t max_queued_notices = 256;   // further notices are dropped
};

// Who asks: the client key the limits count under, the management key it
// presented ("" when none) and whether it holds the operator's token.
struct WatchdogCaller {
  std::string client_key;
  std::string management_key;
  bool is_operator = false;
};

struct Registration {
  WatchTarget target;          // as registered, before its first check
  std::string management_key;  // the one-time key; "" when an existing target was changed
};

// A refused registration: the HTTP status it answers and its message.
struct RegisterRefusal {
  int status = 400;
  std::string message;
};

// Thread safety: every public method may be called from many threads at
// once. mu_ guards targets_ (shared by readers, exclusive for changes);
// queue_mu_ guards queue_, queued_ and the worker state; file_mu_
// serialises writes of the storage file. No lock is held while probing or
// posting; file writes hold only file_mu_ (and mu_ shared while the text is
// built).
class WatchdogService {
 public:
  // Builds the service and loads the storage file. A file that does not
  // decode is copied aside ("<file>.damaged-<time>") and the service starts
  // without the targets it could not read.
  explicit WatchdogService(WatchdogOptions options);
  ~WatchdogService();  // Stop(), then waits for queued notices
  WatchdogService(const WatchdogService&) = delete;
  WatchdogService& operator=(const WatchdogService&) = delete;

  // Starts the loop and the check workers under `ctx`; a second call does
  // nothing, and after Stop nothing is started.
  void Start(const core::Context& ctx);
  // Ends the loop, cancels the probes in flight (they return at once),
  // joins the workers and writes the file. Idempotent and final.
  void Stop();

  // Registers `url` ("https://" put in front unless it begins with
  // "http://" or "https://"). Interval 0 or less means 300, threshold 0 or
  // less 2000. An existing URL is changed (interval, webhook, threshold;
  // history kept) only for its key or the operator. Refusals: 400 for an
  // empty or malformed URL or webhook, a destination on a non-public
  // address (unless allowed) and an interval under the floor; 403 for a
  // change without the key; 429 when the caller's address or the service
  // holds its most targets.
  std::expected<Registration, RegisterRefusal> RegisterTarget(std::string_view url, std::string_view webhook_url,
                                                              int64_t interval_seconds, int64_t latency_threshold_ms,
                                                              const WatchdogCaller& caller);
  // Removes the target named by ID, or by URL in its stored form (any
  // letter case, surrounding white space ignored). False when none.
  bool DeregisterTarget(std::string_view key);
  // Copies of every target, in ID order.
  std::vector<WatchTarget> ListTargets() const;
  // The target named by ID or URL, nullopt when none.
  std::optional<WatchTarget> FindTarget(std::string_view key) const;
  // Whether the caller may change, check or see the webhook of the target
  // `key` names: the operator, or the holder of its management key.
  bool MayManage(std::string_view key, const WatchdogCaller& caller) const;

  // Runs one check now and applies it. Errors: "target not found: <key>".
  // A target removed during the check is left removed (the result is still
  // returned). Notices are queued outside the lock.
  core::Result<service::CheckResult> CheckTarget(const core::Context& ctx, std::string_view key);
  // Queues a check of the target on the workers, ahead of the others, made
  // if it is still due when a worker takes it (a new target always is,
  // unless the loop checked it first); false when the service is not
  // running or the queue is full.
  bool CheckSoon(const std::string& id);

  // Checks whose results have not yet been written, written now.
  void Flush();

 private:
  std::string lookupLocked(std::string_view key) const;
  bool isDueLocked(const WatchTarget& target, core::Time now) const;
  void evaluateTargets();
  void runLoop();
  void runWorker();
  void dispatchWebhook(std::string url, core::Json notice);
  void saveTargets();
  void loadTargets();

  const WatchdogOptions options_;
  mutable std::shared_mutex mu_;
  std::map<std::string, WatchTarget> targets_;  // guarded by mu_

  std::mutex file_mu_;
  std::atomic<bool> dirty_{false};  // a check changed targets_ since the last write

  std::mutex queue_mu_;
  std::condition_variable queue_cv_;
  std::deque<std::string> queue_;  // IDs waiting for a worker; guarded by queue_mu_
  std::set<std::string> queued_;   // IDs queued or being checked by the workers; guarded by queue_mu_
  bool running_ = false;           // guarded by queue_mu_
  bool stopped_ = false;           // guarded by queue_mu_
  core::Context loop_ctx_ = core::Context::Background();
  core::CancelFunc cancel_loop_;
  std::vector<std::thread> threads_;  // the loop and the workers

  struct Notices;
  std::unique_ptr<Notices> notices_;
};

}  // namespace vantrel::web
