#include "web/client_limits.h"

#include <algorithm>
#include <cmath>

namespace vantrel::web {

namespace {
constexpr auto kPruneEvery = std::chrono::seconds(60);
}

ClientRateLimiter::ClientRateLimiter(std::chrono::milliseconds interval, int burst)
    : interval_(interval), burst_(std::max(1, burst)), last_prune_(Clock::now()) {}

int ClientRateLimiter::TryTake(const std::string& client) {
  if (interval_.count() <= 0) return 0;
  const auto now = Clock::now();
  std::lock_guard lock(mu_);
  prune(now);
  auto [it, fresh] = buckets_.try_emplace(client, Bucket{burst_, now});
  Bucket& b = it->second;
  const double per_ms = 1.0 / static_cast<double>(interval_.count());
  const double elapsed_ms = std::chrono::duration<double, std::milli>(now - b.last).count();
  b.tokens = std::min(burst_, b.tokens + elapsed_ms * per_ms);
  b.last = now;
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return 0;
  }
  const double wait_ms = (1.0 - b.tokens) / per_ms;
  return std::max(1, static_cast<int>(std::ceil(wait_ms / 1000.0)));
}

void ClientRateLimiter::prune(Clock::time_point now) {
  if (now - last_prune_ < kPruneEvery) return;
  last_prune_ = now;
  const auto full_after = interval_ * static_cast<int>(burst_);
  std::erase_if(buckets_, [&](const auto& kv) { return now - kv.second.last >= full_after; });
}

AdmissionGate::AdmissionGate(int running, int queued)
    : max_running_(std::max(1, running)), max_queued_(std::max(0, queued)) {}

void AdmissionGate::Ticket::Release() {
  if (gate_) gate_->leave();
  gate_ = nullptr;
}

AdmissionGate::Ticket AdmissionGate::Enter(const core::Context& ctx) {
  std::unique_lock lock(mu_);
  if (running_ < max_running_) {
    ++running_;
    return Ticket(this);
  }
  if (waiting_ >= max_queued_) return Ticket();
  ++waiting_;
  auto waited = ctx.Wait(lock, cv_, [&] { return running_ < max_running_; });
  --waiting_;
  if (!waited) return Ticket();
  ++running_;
  return Ticket(this);
}

int AdmissionGate::Running() const {
  std::lock_guard lock(mu_);
  return running_;
}

int AdmissionGate::Waiting() const {
  std::lock_guard lock(mu_);
  return waiting_;
}

void AdmissionGate::leave() {
  {
    std::lock_guard lock(mu_);
    --running_;
  }
  cv_.notify_one();
}

}  // namespace vantrel::web
