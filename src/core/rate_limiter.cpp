#include "core/rate_limiter.h"

#include <algorithm>

namespace vantrel::core {

RateLimiter::RateLimiter(double rate_per_second, int burst)
    : rate_(rate_per_second), burst_(std::max(burst, 1)), tokens_(burst_), last_(Clock::now()) {}

void RateLimiter::refill(Clock::time_point now) {
  if (now <= last_) return;
  std::chrono::duration<double> elapsed = now - last_;
  tokens_ = std::min(burst_, tokens_ + elapsed.count() * rate_);
  last_ = now;
}

bool RateLimiter::TryTake() {
  if (rate_ <= 0) return true;
  std::lock_guard lock(mu_);
  refill(Clock::now());
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

Status RateLimiter::Wait(const Context& ctx) {
  if (auto err = ctx.Err()) return Fail(*err);
  if (rate_ <= 0) return Ok();
  Clock::duration wait{};
  {
    std::lock_guard lock(mu_);
    const auto now = Clock::now();
    refill(now);
    // Reserve the token now (the balance may go negative); the debt tells
    // how long until it is really ours.
    double debt = 1 - tokens_;
    if (debt > 0) {
      // Capped so that tiny rates cannot overflow the clock's duration type.
      double seconds = std::min(debt / rate_, 1e9);
      wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      if (auto deadline = ctx.Deadline(); deadline && now + wait > *deadline) {
        return Fail(Error("rate limiter: waiting for a token would exceed the context deadline",
                          ErrorKind::kDeadlineExceeded));
      }
    }
    tokens_ -= 1;
  }
  if (wait <= Clock::duration::zero()) return Ok();
  auto slept = ctx.SleepFor(wait);
  if (!slept) {
    // Give the unused reservation back for later callers.
    std::lock_guard lock(mu_);
    refill(Clock::now());
    tokens_ = std::min(burst_, tokens_ + 1);
  }
  return slept;
}

}  // namespace vantrel::core
