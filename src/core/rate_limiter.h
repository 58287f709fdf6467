// A token bucket: tokens refill at a steady rate up to a burst size, and each
// request takes one. Safe for use from many threads.
#pragma once

#include <chrono>
#include <mutex>

#include "core/context.h"
#include "core/error.h"

namespace vantrel::core {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // rate_per_second tokens are added each second, up to burst tokens (values
  // below 1 count as 1). The bucket starts full. A rate of 0 or less means no
  // limit at all.
  RateLimiter(double rate_per_second, int burst);

  // Takes a token, waiting until one is available. Fails at once, taking
  // nothing, when the context is already done or its deadline would pass
  // before the token arrives (an error that IsDeadlineExceeded recognises);
  // ends early with the context's error when it is cancelled while waiting.
  Status Wait(const Context& ctx);

  // Takes a token when one is available now; never waits.
  bool TryTake();

 private:
  // Adds the tokens earned since the last update. Caller holds mu_.
  void refill(Clock::time_point now);

  std::mutex mu_;
  const double rate_;
  const double burst_;
  double tokens_;
  Clock::time_point last_;
};

}  // namespace vantrel::core
