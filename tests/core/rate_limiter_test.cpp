#include "core/rate_limiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vantrel::core {
namespace {

using std::chrono::milliseconds;

TEST(RateLimiter, StartsFullWithBurstTokens) {
  RateLimiter limiter(0.001, 3);
  EXPECT_TRUE(limiter.TryTake());
  EXPECT_TRUE(limiter.TryTake());
  EXPECT_TRUE(limiter.TryTake());
  EXPECT_FALSE(limiter.TryTake());

  RateLimiter tiny_burst(0.001, 0);  // counts as a burst of 1
  EXPECT_TRUE(tiny_burst.TryTake());
  EXPECT_FALSE(tiny_burst.TryTake());
}

TEST(RateLimiter, NonPositiveRateMeansNoLimit) {
  RateLimiter limiter(0, 1);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(limiter.Wait(Context::Background()).has_value());
}

TEST(RateLimiter, WaitsForTheNextToken) {
  RateLimiter limiter(20, 1);  // a token every 50 ms
  ASSERT_TRUE(limiter.TryTake());
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(limiter.Wait(Context::Background()).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(30));
}

TEST(RateLimiter, FailsAtOnceWhenTheDeadlineComesFirst) {
  RateLimiter limiter(0.001, 1);
  ASSERT_TRUE(limiter.TryTake());
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(30));
  auto start = std::chrono::steady_clock::now();
  auto st = limiter.Wait(ctx);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(IsDeadlineExceeded(st.error()));
  // It did not sit out the 30 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  cancel();
}

TEST(RateLimiter, DoneContextFailsWithItsError) {
  RateLimiter limiter(1, 1);
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  auto st = limiter.Wait(ctx);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(IsCanceled(st.error()));
  EXPECT_TRUE(limiter.TryTake());  // the failed wait took nothing
}

TEST(RateLimiter, CancellationEndsTheWaitAndReturnsTheToken) {
  RateLimiter limiter(10, 1);  // a token every 100 ms
  ASSERT_TRUE(limiter.TryTake());
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([&, cancel = cancel] {
    std::this_thread::sleep_for(milliseconds(20));
    cancel();
  });
  auto st = limiter.Wait(ctx);
  canceller.join();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(IsCanceled(st.error()));

  // With the reservation given back the next token is at most 100 ms away;
  // had it been kept, this wait would need more than the deadline allows.
  auto [short_ctx, short_cancel] = WithTimeout(Context::Background(), milliseconds(120));
  EXPECT_TRUE(limiter.Wait(short_ctx).has_value());
  short_cancel();
}

}  // namespace
}  // namespace vantrel::core
