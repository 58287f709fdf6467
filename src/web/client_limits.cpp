/*
 * Implements the per-client token bucket and the per-key admission gate, each behind its own
 * mutex. The limiter refills a bucket lazily from the time since its last visit and now and then
 * erases buckets that would be full anyway. The gate keeps, per key, a running count and a FIFO of
 * waiting callbacks; a Ticket's release goes through leave, which hands the turn to the first
 * waiter or lowers the count. Callbacks run only after the mutex is released, so they may call
 * back into the gate without deadlock.
 */
#include "web/client_limits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel::web {

namespace {
constexpr auto kPruneEvery = std::chrono::seconds(60);
}

ClientRateLimiter::ClientRateLimiter(std::chrono::milliseconds interval, int burst)
    : interval_(interval), burst_(std::max(1, burst)), last_prune_(Clock::now()) {}

int ClientRateLimiter::TryTake(const std::string& client) { return TryTake(client, 1); }

int ClientRateLimiter::TryTake(const std::string& client, int count) {
  // A non-positive interval switches the limit off and a non-positive count costs nothing; both
  // admit at once.
  if (interval_.count() <= 0 || count <= 0) return 0;
  const double want = static_cast<double>(count);
  const auto now = Clock::now();
  std::lock_guard lock(mu_);
  prune(now);
  // A client seen for the first time starts with a full bucket.
  auto [it, fresh] = buckets_.try_emplace(client, Bucket{burst_, now});
  Bucket& b = it->second;
  const double per_ms = 1.0 / static_cast<double>(interval_.count());
  const double elapsed_ms = std::chrono::duration<double, std::milli>(now - b.last).count();
  // One token per interval, capped at the burst: with interval 1000 ms, 400 ms after a visit that
  // left 0.5, the bucket holds 0.9.
  b.tokens = std::min(burst_, b.tokens + elapsed_ms * per_ms);
  b.last = now;
  if (want <= burst_ && b.tokens >= want) {
    b.tokens -= want;
    return 0;
  }
  // Continuing with count 1: (1 - 0.9) / 0.001 = 100 ms, rounded up to 1 second. A count above the
  // burst waits for a full bucket only, since the test above never admits it.
  const double wait_ms = (std::min(want, burst_) - b.tokens) / per_ms;
  return std::max(1, static_cast<int>(std::ceil(wait_ms / 1000.0)));
}

void ClientRateLimiter::prune(Clock::time_point now) {
  if (now - last_prune_ < kPruneEvery) return;
  last_prune_ = now;
  // A bucket idle for interval × burst has refilled completely, so erasing it equals the full
  // bucket try_emplace would create; this runs at most once a minute.
  const auto full_after = interval_ * static_cast<int>(burst_);
  std::erase_if(buckets_, [&](const auto& kv) { return now - kv.second.last >= full_after; });
}

AdmissionGate::AdmissionGate(int running, int queued)
    : max_running_(std::max(1, running)), max_queued_(std::max(0, queued)) {}

void AdmissionGate::Ticket::Release() {
  AdmissionGate* gate = gate_;
  // Clearing gate_ first makes a second Release, or the destructor after an explicit one, do
  // nothing.
  gate_ = nullptr;
  if (gate) gate->leave(key_);
}

uint64_t AdmissionGate::Enter(std::string_view key, Granted granted, Refused refused) {
  std::unique_lock lock(mu_);
  if (closed_) {
    lock.unlock();
    refused(Refusal::kClosed);
    return 0;
  }
  Slot& slot = slots_[std::string(key)];
  if (slot.running < max_running_) {
    ++slot.running;
    lock.unlock();
    granted(Ticket(this, std::string(key)));
    return 0;
  }
  if (static_cast<int>(slot.waiting.size()) >= max_queued_) {
    lock.unlock();
    refused(Refusal::kBusy);
    return 0;
  }
  // Ids start at 1, so the 0 returned for immediate answers is never a waiter's id.
  const uint64_t id = next_id_++;
  slot.waiting.push_back({id, std::move(granted), std::move(refused)});
  waiter_keys_.emplace(id, std::string(key));
  return id;
}

void AdmissionGate::Withdraw(uint64_t id) {
  Refused refused;
  {
    std::lock_guard lock(mu_);
    auto k = waiter_keys_.find(id);
    if (k == waiter_keys_.end()) return;
    auto s = slots_.find(k->second);
    waiter_keys_.erase(k);
    if (s == slots_.end()) return;
    auto& waiting = s->second.waiting;
    auto w = std::find_if(waiting.begin(), waiting.end(), [&](const Waiter& x) { return x.id == id; });
    if (w == waiting.end()) return;
    refused = std::move(w->refused);
    waiting.erase(w);
    // An idle slot is erased, as in leave, so the map holds only keys in use.
    if (s->second.running == 0 && waiting.empty()) slots_.erase(s);
  }
  refused(Refusal::kWithdrawn);
}

void AdmissionGate::Close() {
  std::vector<Refused> refused;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    for (auto it = slots_.begin(); it != slots_.end();) {
      for (Waiter& w : it->second.waiting) refused.push_back(std::move(w.refused));
      it->second.waiting.clear();
      // Slots with running turns stay so their tickets' later leave still finds and decrements
      // them.
      it = it->second.running == 0 ? slots_.erase(it) : std::next(it);
    }
    waiter_keys_.clear();
  }
  for (auto& r : refused) r(Refusal::kClosed);
}

void AdmissionGate::leave(const std::string& key) {
  Granted next;
  {
    std::lock_guard lock(mu_);
    auto s = slots_.find(key);
    if (s == slots_.end()) return;
    Slot& slot = s->second;
    if (!slot.waiting.empty()) {
      // The turn passes straight to the first waiter.
      next = std::move(slot.waiting.front().granted);
      waiter_keys_.erase(slot.waiting.front().id);
      slot.waiting.pop_front();
    } else if (--slot.running == 0) {
      slots_.erase(s);
    }
  }
  if (next) next(Ticket(this, key));
}

int AdmissionGate::Running(std::string_view key) const {
  std::lock_guard lock(mu_);
  auto s = slots_.find(std::string(key));
  return s == slots_.end() ? 0 : s->second.running;
}

int AdmissionGate::Waiting(std::string_view key) const {
  std::lock_guard lock(mu_);
  auto s = slots_.find(std::string(key));
  return s == slots_.end() ? 0 : static_cast<int>(s->second.waiting.size());
}

}  // namespace vantrel::web
