/*
 * Keeps a map of watched URLs keyed by a short hash of the URL. A loop thread queues the IDs that
 * are due, and worker threads run CheckTarget on them. Each check rebuilds the target's status and
 * incidents from the latest probe. Registration and removal write the whole map to the storage
 * file at once; checks only set dirty_, and the loop or Stop writes it later. A status change on a
 * target with a webhook posts a JSON notice through a separate pool and client, outside every
 * lock.
 */
#include "web/watchdog.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/hash.h"
#include "core/http_client.h"
#include "core/strings.h"
#include "core/url.h"
#include "web/data_file.h"
#include "web/job_pool.h"

namespace vantrel::web {

namespace {

// The newest checks kept per target; after each new result is put in front, anything past this
// count is cut off.
constexpr size_t kRecentChecks = 20;
// Used when a caller passes 0 or less, and by isDueLocked for a stored interval that is not
// positive.
constexpr int64_t kDefaultInterval = 300;
constexpr int64_t kDefaultThreshold = 2000;
// Threads posting notices; how many notices may wait for them comes from the options.
constexpr int kNoticeThreads = 2;

std::string TrimLower(std::string_view s) {
  std::string out(core::TrimSpace(s));
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// True only for a numeric IPv4 or IPv6 literal (inet_pton returns 1 on success; 16 bytes fit
// IPv6). Host names give false and are left to the client's guard at request time.
bool IsAddressLiteral(const std::string& host) {
  unsigned char buf[16];
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Why a URL is no destination for a probe or a notice; "" when it is one.
// Names are resolved only when the request is made (the client's guard
// checks every address then); what is plainly local is refused here.
std::string DestinationProblem(std::string_view text, bool public_only, std::string_view what) {
  // Parse failure, a scheme other than http or https, or an empty host is refused even when
  // public_only is off.
  auto url = core::ParseURL(text);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) {
    return fmt::format("{} must be an http or https URL", what);
  }
  if (!public_only) return "";
  std::string host(url->Hostname());
  // Brackets around an IPv6 literal are removed so that "[::1]" is parsed as "::1" and refused;
  // "[]" itself is left alone.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const bool local_name = host == "localhost" || host.ends_with(".localhost");
  // A literal is refused only when IsPublicAddress rejects it; any other name passes here.
  if (local_name || (IsAddressLiteral(host) && !core::IsPublicAddress(host))) {
    return fmt::format("{} must be on a public address", what);
  }
  return "";
}

// Severity is fixed per type: downtime and accidental noindex are CRITICAL, and latency spike and
// every other type are WARNING. Any type not named here is treated as bot blocking. It lists each
// watchdog bot that answered 401, 403 or 503 as "name (403)", in WatchdogBots order. If no bot
// matched, the message ends with an empty list.
Incident MakeIncident(const std::string& type, const service::CheckResult& r, int64_t threshold, core::Time at) {
  Incident i{.type = type, .started_at = at};
  if (type == service::kIncidentDowntime) {
    i.severity = "CRITICAL";
    i.message = fmt::format("Website returned HTTP {} or is unreachable", r.status_code);
  } else if (type == service::kIncidentLatencySpike) {
    i.severity = "WARNING";
    i.message = fmt::format("Latency spiked to {}ms (threshold: {}ms)", r.latency_ms, threshold);
  } else if (type == service::kIncidentAccidentalNoindex) {
    i.severity = "CRITICAL";
    i.message = "Accidental noindex detected: " + r.noindex_reason;
  } else {
    i.severity = "WARNING";
    for (const auto& bot : service::WatchdogBots()) {
      auto it = r.bot_statuses.find(bot.Name);
      if (it != r.bot_statuses.end() && (it->second == 401 || it->second == 403 || it->second == 503)) {
        i.blocked_bots.push_back(fmt::format("{} ({})", bot.Name, it->second));
      }
    }
    i.message = "AI bots blocked by WAF/Cloudflare: " + core::Join(i.blocked_bots, ", ");
  }
  return i;
}

// File form: the answer form with the webhook always included, plus owner and key_hash, which
// answers never carry.
core::Json StoredJson(const WatchTarget& t) {
  core::Json j = ToJson(t, true);
  j["owner"] = t.owner;
  j["key_hash"] = t.key_hash;
  return j;
}

// A missing or non-string member gives nullopt; otherwise whatever ParseRFC3339 makes of the text.
std::optional<core::Time> TimeMember(const core::Json& j, const char* name) {
  if (!j.contains(name) || !j[name].is_string()) return std::nullopt;
  return core::ParseRFC3339(j[name].get<std::string>());
}

// Copies a member only when its JSON type fits: a string into std::string, an integer into
// anything else. A missing or wrongly typed member leaves `out` at its default instead of failing.
template <typename T>
void Read(const core::Json& j, const char* name, T& out) {
  if (!j.contains(name)) return;
  const core::Json& v = j[name];
  if constexpr (std::is_same_v<T, std::string>) {
    if (v.is_string()) out = v.get<std::string>();
  } else {
    if (v.is_number_integer()) out = v.get<T>();
  }
}

// Type and started_at are required; severity and message may stay empty, and non-string
// blocked_bots entries are dropped.
core::Result<Incident> IncidentFromJson(const core::Json& j) {
  if (!j.is_object()) return core::Fail("incident is not an object");
  Incident i;
  Read(j, "type", i.type);
  Read(j, "severity", i.severity);
  Read(j, "message", i.message);
  auto at = TimeMember(j, "started_at");
  if (i.type.empty() || !at) return core::Fail("incident without type or start");
  i.started_at = *at;
  if (j.contains("details") && j["details"].is_object() && j["details"].contains("blocked_bots") &&
      j["details"]["blocked_bots"].is_array()) {
    for (const auto& b : j["details"]["blocked_bots"]) {
      if (b.is_string()) i.blocked_bots.push_back(b.get<std::string>());
    }
  }
  return i;
}

// id, url and created_at are required, and numbers left out keep the struct defaults. One
// malformed incident or check fails the whole target, which loadTargets then counts as damage.
core::Result<WatchTarget> TargetFromJson(const core::Json& j) {
  if (!j.is_object()) return core::Fail("target is not an object");
  WatchTarget t;
  Read(j, "id", t.id);
  Read(j, "url", t.url);
  Read(j, "interval_seconds", t.interval_seconds);
  Read(j, "webhook_url", t.webhook_url);
  Read(j, "latency_threshold_ms", t.latency_threshold_ms);
  Read(j, "check_count", t.check_count);
  Read(j, "current_status", t.current_status);
  Read(j, "owner", t.owner);
  Read(j, "key_hash", t.key_hash);
  auto created = TimeMember(j, "created_at");
  if (t.id.empty() || t.url.empty() || !created) return core::Fail("target without id, url or creation time");
  t.created_at = *created;
  t.last_checked_at = TimeMember(j, "last_checked_at");
  if (j.contains("active_incidents") && j["active_incidents"].is_array()) {
    for (const auto& item : j["active_incidents"]) {
      auto incident = IncidentFromJson(item);
      if (!incident) return core::Fail(incident.error());
      t.active_incidents.push_back(std::move(*incident));
    }
  }
  if (j.contains("recent_checks") && j["recent_checks"].is_array()) {
    for (const auto& item : j["recent_checks"]) {
      auto check = service::CheckResultFromJson(item);
      if (!check) return core::Fail(check.error());
      t.recent_checks.push_back(std::move(*check));
    }
  }
  return t;
}

}  // namespace

// "details" is written only when bots were listed; IncidentFromJson reads it only when present.
core::Json ToJson(const Incident& i) {
  core::Json j{{"type", i.type}, {"severity", i.severity}, {"message", i.message},
               {"started_at", i.started_at.FormatRFC3339Nano()}};
  if (!i.blocked_bots.empty()) j["details"] = core::Json{{"blocked_bots", i.blocked_bots}};
  return j;
}

// last_checked_at is left out until the first check; incidents and checks are always arrays,
// possibly empty.
core::Json ToJson(const WatchTarget& t, bool with_webhook) {
  core::Json j{{"id", t.id}, {"url", t.url}, {"interval_seconds", t.interval_seconds}};
  if (with_webhook && !t.webhook_url.empty()) j["webhook_url"] = t.webhook_url;
  j["latency_threshold_ms"] = t.latency_threshold_ms;
  j["created_at"] = t.created_at.FormatRFC3339Nano();
  if (t.last_checked_at) j["last_checked_at"] = t.last_checked_at->FormatRFC3339Nano();
  j["check_count"] = t.check_count;
  j["current_status"] = t.current_status;
  core::Json incidents = core::Json::array();
  for (const auto& i : t.active_incidents) incidents.push_back(ToJson(i));
  j["active_incidents"] = std::move(incidents);
  core::Json checks = core::Json::array();
  for (const auto& c : t.recent_checks) checks.push_back(service::ToJson(c));
  j["recent_checks"] = std::move(checks);
  return j;
}

std::string hashURL(std::string_view url) { return core::SHA256Hex(TrimLower(url)).substr(0, 16); }

// The notices: their own client (no redirects, a short time-out, the guard)
// and a small pool, so a slow receiver holds neither a check nor a lock.
struct WatchdogService::Notices {
  Notices(const WatchdogOptions& o)
      : client(o.fetch.ClientOptions(o.notice_timeout, 0, o.fetch.ServiceUserAgent())),
        pool(kNoticeThreads, o.max_queued_notices) {}
  core::HttpClient client;
  JobPool pool;  // last: drained before the client goes
};

// Loading runs before any thread exists, which is why loadTargets fills targets_ without taking
// mu_.
WatchdogService::WatchdogService(WatchdogOptions options)
    : options_(std::move(options)), notices_(std::make_unique<Notices>(options_)) {
  loadTargets();
}

// Stop comes first, so no further check can queue a notice while the pool is being shut down; the
// pool goes down while the client it uses still exists.
WatchdogService::~WatchdogService() {
  Stop();
  notices_->pool.Shutdown();
}

// running_ and stopped_ are read and set under queue_mu_, so a Start racing a Stop either starts
// nothing or has its threads joined by Stop. The loop context derives from `ctx`, so cancelling
// either ends probes in flight. A concurrency below 1 still gets one worker.
void WatchdogService::Start(const core::Context& ctx) {
  std::lock_guard lock(queue_mu_);
  if (running_ || stopped_) return;
  running_ = true;
  auto [loop_ctx, cancel] = core::WithCancel(ctx);
  loop_ctx_ = loop_ctx;
  cancel_loop_ = cancel;
  threads_.emplace_back([this] { runLoop(); });
  for (int i = 0; i < std::max(1, options_.concurrency); ++i) threads_.emplace_back([this] { runWorker(); });
}

// Threads and the cancel function are taken out under queue_mu_ but joined outside it, because
// each worker needs queue_mu_ to see stopped_ and leave. Clearing queue_ drops checks not yet
// started. The final Flush writes results applied before the join.
void WatchdogService::Stop() {
  std::vector<std::thread> threads;
  core::CancelFunc cancel;
  {
    std::lock_guard lock(queue_mu_);
    if (stopped_) return;
    stopped_ = true;
    running_ = false;
    queue_.clear();
    threads.swap(threads_);
    cancel = cancel_loop_;
  }
  // Cancelling before the join makes running probes return early instead of keeping Stop waiting
  // for them.
  if (cancel) cancel();
  queue_cv_.notify_all();
  for (auto& t : threads) t.join();
  Flush();
}

// Caller holds mu_. The key is tried first as an ID, trimmed, and then as a URL hashed the way
// registration does; the result is "" when neither names a target.
std::string WatchdogService::lookupLocked(std::string_view key) const {
  std::string k(core::TrimSpace(key));
  if (targets_.contains(k)) return k;
  std::string id = hashURL(key);
  return targets_.contains(id) ? id : std::string();
}

std::expected<Registration, RegisterRefusal> WatchdogService::RegisterTarget(std::string_view url_text,
                                                                             std::string_view webhook_text,
                                                                             int64_t interval, int64_t threshold,
                                                                             const WatchdogCaller& caller) {
  const auto refuse = [](int status, std::string message) {
    return std::unexpected(RegisterRefusal{status, std::move(message)});
  };
  std::string url(core::TrimSpace(url_text));
  if (url.empty()) return refuse(400, "target url cannot be empty");
  if (!url.starts_with("http://") && !url.starts_with("https://")) url = "https://" + url;
  const bool public_only = options_.fetch.public_only;
  if (auto problem = DestinationProblem(url, public_only, "url"); !problem.empty()) return refuse(400, problem);
  std::string webhook(core::TrimSpace(webhook_text));
  if (!webhook.empty()) {
    if (auto problem = DestinationProblem(webhook, public_only, "webhook_url"); !problem.empty()) {
      return refuse(400, problem);
    }
  }
  // For example, 0 becomes 300 and is then held against the floor (60 by default); a floor above
  // 300 refuses the default too.
  if (interval <= 0) interval = kDefaultInterval;
  if (interval < options_.min_interval_seconds) {
    return refuse(400, fmt::format("interval_seconds must be at least {}", options_.min_interval_seconds));
  }
  if (threshold <= 0) threshold = kDefaultThreshold;
  const std::string id = hashURL(url);

  Registration out;
  {
    // The lookup, both limits and the insertion run under one exclusive lock, so two concurrent
    // registrations cannot both slip under a limit.
    std::unique_lock lock(mu_);
    if (auto it = targets_.find(id); it != targets_.end()) {
      WatchTarget& t = it->second;
      // Compared as hashes; an empty presented key never matches, even against a stored key_hash
      // that is empty.
      const bool holds_key = !caller.management_key.empty() &&
                             core::SHA256Hex(caller.management_key) == t.key_hash;
      if (!caller.is_operator && !holds_key) {
        return refuse(403, "This URL is already watched; send its management key to change it");
      }
      // Only these three members change. Owner, key hash, history and incidents stay, and no new
      // key is issued, so out.management_key stays "".
      t.interval_seconds = interval;
      t.webhook_url = webhook;
      t.latency_threshold_ms = threshold;
      out.target = t;
    } else {
      // The service-wide cap applies only to new targets; changing an existing one still works
      // when the service is full.
      if (targets_.size() >= options_.max_targets) {
        return refuse(429, "The watchdog watches as many URLs as it can; try again later");
      }
      if (!caller.is_operator) {
        // Counted by a scan over every target; a target the operator registers is owned by the
        // operator's client key as well.
        size_t held = std::count_if(targets_.begin(), targets_.end(),
                                    [&](const auto& entry) { return entry.second.owner == caller.client_key; });
        if (held >= options_.max_targets_per_client) {
          return refuse(429, fmt::format("At most {} watched URLs per client address", options_.max_targets_per_client));
        }
      }
      // The plain key leaves only in the answer; the target keeps just its SHA-256.
      out.management_key = core::RandomHex(16);
      WatchTarget t{.id = id,
                    .url = url,
                    .interval_seconds = interval,
                    .webhook_url = webhook,
                    .latency_threshold_ms = threshold,
                    .created_at = core::Time::Now(),
                    .owner = caller.client_key,
                    .key_hash = core::SHA256Hex(out.management_key)};
      out.target = t;
      targets_.emplace(id, std::move(t));
    }
  }
  // Written after mu_ is released, because saveTargets takes mu_ shared itself.
  saveTargets();
  return out;
}

// No permission is checked here; the route checks MayManage before calling.
bool WatchdogService::DeregisterTarget(std::string_view key) {
  {
    std::unique_lock lock(mu_);
    std::string id = lookupLocked(key);
    if (id.empty()) return false;
    targets_.erase(id);
  }
  saveTargets();
  return true;
}

std::vector<WatchTarget> WatchdogService::ListTargets() const {
  std::shared_lock lock(mu_);
  std::vector<WatchTarget> out;
  out.reserve(targets_.size());
  // std::map iteration is what gives the ID order.
  for (const auto& [id, t] : targets_) out.push_back(t);
  return out;
}

std::optional<WatchTarget> WatchdogService::FindTarget(std::string_view key) const {
  std::shared_lock lock(mu_);
  std::string id = lookupLocked(key);
  if (id.empty()) return std::nullopt;
  // at() finds the ID, since lookupLocked just found it under the same lock.
  return targets_.at(id);
}

bool WatchdogService::MayManage(std::string_view key, const WatchdogCaller& caller) const {
  if (caller.is_operator) return true;
  if (caller.management_key.empty()) return false;
  std::shared_lock lock(mu_);
  std::string id = lookupLocked(key);
  if (id.empty()) return false;
  // Both sides are hashes of fixed length: comparing them tells nothing
  // about the key itself.
  return core::SHA256Hex(caller.management_key) == targets_.at(id).key_hash;
}

// Three phases: read the URL and threshold under a shared lock, probe with no lock held, then
// apply under the exclusive lock. The apply step looks the ID up again, since the target may have
// been removed or changed meanwhile. The probe uses the threshold read first, while incident
// messages use the one current when the result is applied.
core::Result<service::CheckResult> WatchdogService::CheckTarget(const core::Context& ctx, std::string_view key) {
  std::string id, url;
  int64_t threshold = kDefaultThreshold;
  {
    std::shared_lock lock(mu_);
    id = lookupLocked(key);
    if (id.empty()) return core::Fail(fmt::format("target not found: {}", key));
    const WatchTarget& t = targets_.at(id);
    url = t.url;
    threshold = t.latency_threshold_ms;
  }
  service::CheckResult result = service::performProbes(ctx, url, threshold, options_.fetch);
  // A check cut short by the service stopping (or the asker leaving) says
  // nothing about the site: it is not recorded and raises no notice.
  if (auto err = ctx.Err()) return core::Fail(core::Wrap("check " + url, *err));

  std::string notice_url;
  core::Json notice;
  {
    std::unique_lock lock(mu_);
    auto it = targets_.find(id);
    // Removed during the probe: the result is returned but recorded nowhere.
    if (it == targets_.end()) return result;
    WatchTarget& t = it->second;
    const core::Time now = core::Time::Now();
    t.last_checked_at = now;
    t.check_count++;
    // Newest first; with 20 kept, a 21st result drops the oldest.
    t.recent_checks.insert(t.recent_checks.begin(), result);
    if (t.recent_checks.size() > kRecentChecks) t.recent_checks.resize(kRecentChecks);
    // Incidents are not carried over: each check replaces them, and started_at is this check's
    // time, even for a problem that persists.
    t.active_incidents.clear();
    bool critical = false;
    for (const std::string& type : result.incidents_triggered) {
      t.active_incidents.push_back(MakeIncident(type, result, t.latency_threshold_ms, now));
      critical = critical || t.active_incidents.back().severity == "CRITICAL";
    }
    // For example, a latency spike alone gives WARNING, a spike plus downtime gives INCIDENT, and
    // nothing triggered gives HEALTHY.
    const std::string status = t.active_incidents.empty() ? "HEALTHY" : critical ? "INCIDENT" : "WARNING";
    // A notice goes out only on a change of status; a new target starts HEALTHY, so its first
    // check notifies only if something was triggered.
    if (!t.webhook_url.empty() && status != t.current_status) {
      core::Json incidents = core::Json::array();
      for (const auto& i : t.active_incidents) incidents.push_back(ToJson(i));
      notice = core::Json{{"incidents", std::move(incidents)},
                          {"source", "Vantrel 24/7 Watchdog"},
                          {"status", status},
                          {"target_url", t.url},
                          {"timestamp", core::Time::Now().FormatRFC3339()}};
      notice_url = t.webhook_url;
    }
    t.current_status = status;
  }
  dirty_ = true;
  // Queued after mu_ is released, so a full pool or slow receiver never holds the targets lock.
  if (!notice_url.empty()) dispatchWebhook(std::move(notice_url), std::move(notice));
  return result;
}

// push_front puts an on-demand check ahead of those the loop queued. queued_ removes duplicates,
// and an ID already waiting or running still counts as success. The size test comes before that,
// so a full queue answers false even for such an ID.
bool WatchdogService::CheckSoon(const std::string& id) {
  {
    std::lock_guard lock(queue_mu_);
    if (!running_ || queue_.size() >= options_.max_queued_checks) return false;
    if (!queued_.insert(id).second) return true;  // already waiting or running
    queue_.push_front(id);
  }
  queue_cv_.notify_one();
  return true;
}

// A target never checked is always due. For example, with interval 300, a last check 299.9 s ago
// gives 299 and is not yet due.
bool WatchdogService::isDueLocked(const WatchTarget& t, core::Time now) const {
  const int64_t interval = t.interval_seconds > 0 ? t.interval_seconds : kDefaultInterval;
  // In whole seconds, so that no interval a client may name overflows.
  return !t.last_checked_at || now.Sub(*t.last_checked_at) / 1'000'000'000 >= interval;
}

// Due IDs are collected under mu_ and queued under queue_mu_, never with both held. IDs already in
// queued_ are skipped, so a slow check is not queued twice. Once the queue is full the rest wait
// for the next tick.
void WatchdogService::evaluateTargets() {
  std::vector<std::string> due;
  {
    std::shared_lock lock(mu_);
    const core::Time now = core::Time::Now();
    for (const auto& [id, t] : targets_) {
      if (isDueLocked(t, now)) due.push_back(id);
    }
  }
  {
    std::lock_guard lock(queue_mu_);
    for (std::string& id : due) {
      if (stopped_ || queue_.size() >= options_.max_queued_checks) break;
      if (queued_.insert(id).second) queue_.push_back(std::move(id));
    }
  }
  queue_cv_.notify_all();
}

// Each tick queues due targets, writes pending results, then sleeps for `tick` or until Stop;
// cancelling the parent context also ends the loop at the next wake.
void WatchdogService::runLoop() {
  for (;;) {
    evaluateTargets();
    if (dirty_) Flush();
    std::unique_lock lock(queue_mu_);
    queue_cv_.wait_for(lock, options_.tick, [this] { return stopped_; });
    if (stopped_ || loop_ctx_.Done()) return;
  }
}

// The ID leaves queued_ only after its check ends, so evaluateTargets cannot queue it again while
// it runs.
void WatchdogService::runWorker() {
  for (;;) {
    std::string id;
    {
      std::unique_lock lock(queue_mu_);
      queue_cv_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
      if (stopped_) return;
      id = std::move(queue_.front());
      queue_.pop_front();
    }
    // The target was due when it was queued; a check that ended since
    // (another worker's, an on-demand one) may have made it not due.
    bool due = false;
    {
      std::shared_lock lock(mu_);
      auto it = targets_.find(id);
      due = it != targets_.end() && isDueLocked(it->second, core::Time::Now());
    }
    // The result is not used; a failed or cancelled check changes nothing, so the target stays
    // due.
    if (due) (void)CheckTarget(loop_ctx_, id);
    std::lock_guard lock(queue_mu_);
    queued_.erase(id);
  }
}

// The body is serialised before the job is queued. The job keeps a plain pointer to Notices, which
// stays valid because the destructor shuts the pool down before notices_ is freed. A refused
// TrySubmit drops the notice, and want_body returning false means the receiver's body is not read.
void WatchdogService::dispatchWebhook(std::string url, core::Json notice) {
  std::string body = core::DumpJSON(notice);
  Notices* notices = notices_.get();
  (void)notices->pool.TrySubmit([notices, url = std::move(url), body = std::move(body)] {
    core::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.headers.Add("Content-Type", "application/json");
    request.want_body = [](const core::HttpResponse&) { return false; };
    // The receiver's answer and any failure are of no further use.
    (void)notices->client.Do(core::Context::Background(), request);
  });
}

// dirty_ is atomic, so this test needs no lock; saveTargets clears it.
void WatchdogService::Flush() {
  if (!dirty_) return;
  saveTargets();
}

// file_mu_ keeps whole writes from interleaving. dirty_ is cleared just before the snapshot is
// built. A check applied after the snapshot sets it again and is written next time; one applied
// before merely causes an extra write.
void WatchdogService::saveTargets() {
  if (options_.storage_path.empty()) return;
  std::lock_guard file_lock(file_mu_);
  std::string text;
  {
    std::shared_lock lock(mu_);
    dirty_ = false;
    core::Json doc = core::Json::object();
    for (const auto& [id, t] : targets_) doc[id] = StoredJson(t);
    text = core::DumpJSON(doc, {.indent = 2});
  }
  const std::filesystem::path path(options_.storage_path);
  // A missing parent directory is created with mode 0755; a failure here shows up as a failed
  // write below.
  if (path.has_parent_path() && !std::filesystem::exists(path.parent_path())) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!ec) std::filesystem::permissions(path.parent_path(), std::filesystem::perms(0755), ec);
  }
  if (auto written = WriteFileAtomically(path, text); !written) {
    dirty_ = true;  // tried again at the next tick
  }
}

// Reads a file of up to 64 MiB; a missing file leaves no targets. A null document means no targets
// and no damage, while any other non-object is damage. Each entry must decode and carry an id
// equal to its key; bad entries are skipped and the rest loaded. On damage the file is copied
// aside and a line goes to stderr; the next write then replaces the file with only the targets
// that loaded.
void WatchdogService::loadTargets() {
  if (options_.storage_path.empty()) return;
  DataFileRead read = ReadDataFile(options_.storage_path, 64 * 1024 * 1024);
  if (!read.exists) return;
  bool damaged = read.damaged || !(read.document.is_null() || read.document.is_object());
  if (read.document.is_object()) {
    for (const auto& [id, value] : read.document.items()) {
      auto target = TargetFromJson(value);
      if (!target || target->id != id) {
        damaged = true;
        continue;
      }
      targets_.emplace(id, std::move(*target));
    }
  }
  if (damaged) {
    auto copy = KeepDamagedAside(options_.storage_path);
    std::fprintf(stderr, "[Vantrel] Watchdog: %s could not be read whole; %s\n", options_.storage_path.c_str(),
                 copy ? ("kept as " + copy->string()).c_str() : copy.error().Message().c_str());
  }
}

}  // namespace vantrel::web
