// Context: cancellation and deadline that travel with a request, with
// parent/child derivation. A cancelled parent cancels all its children; a
// child's deadline is never later than its parent's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/error.h"

namespace vantrel::core {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // Never cancelled, no deadline.
  static Context Background();

  // True once cancelled or past the deadline.
  bool Done() const { return Err().has_value(); }
  // CanceledError() after cancellation, DeadlineExceededError() after the
  // deadline, nothing while the context is live.
  std::optional<Error> Err() const;
  std::optional<Clock::time_point> Deadline() const;
  // Time left before the deadline (nullopt when there is none; zero when past).
  std::optional<Clock::duration> Remaining() const;

  // Runs fn once when the context is cancelled (at once when it already is).
  // A deadline that passes fires the callbacks the next time anyone looks at
  // the context (Err, Done, Wait). Returns an id for RemoveOnCancel.
  uint64_t OnCancel(std::function<void()> fn) const;
  void RemoveOnCancel(uint64_t id) const;

  // Waits on cv (lk locked) until pred() holds or the context ends. Returns
  // Ok when pred holds, else the context's error. Wakes for cancellation
  // and for the deadline.
  template <typename Pred>
  Status Wait(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, Pred pred) const;

  // Sleeps for d unless the context ends first (then returns its error).
  Status SleepFor(Clock::duration d) const;

  struct State;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}

 private:
  friend std::pair<Context, std::function<void()>> WithDeadline(const Context&, Clock::time_point);
  friend std::pair<Context, std::function<void()>> WithCancel(const Context&);
  std::shared_ptr<State> state_;
};

// The function that cancels a derived context; safe to call many times and
// from any thread.
using CancelFunc = std::function<void()>;

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Context::Clock::duration timeout);

template <typename Pred>
Status Context::Wait(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, Pred pred) const {
  // The cancel callback notifies without the caller's mutex (it may run on a
  // thread that holds it), so a wake-up can slip between the check and the
  // wait; the bounded wait slice closes that gap.
  constexpr auto kSlice = std::chrono::milliseconds(50);
  auto* cvp = &cv;
  uint64_t id = OnCancel([cvp] { cvp->notify_all(); });
  Status result;
  for (;;) {
    if (pred()) break;
    if (auto err = Err()) {
      result = Fail(*err);
      break;
    }
    auto until = Clock::now() + kSlice;
    if (auto dl = Deadline(); dl && *dl < until) until = *dl;
    cv.wait_until(lk, until);
  }
  RemoveOnCancel(id);
  return result;
}

}  // namespace vantrel::core
