/*
 * Each Context shares one State behind its mutex, holding the error once ended, an optional
 * deadline, weak links to children and pending callbacks. Derive links a new State under its
 * parent. CancelState records the error once, then runs the callbacks and walks the live children
 * outside the lock. No timer watches deadlines: CheckDeadline cancels the context when someone
 * looks at it, so SleepFor and Wait poll in bounded slices.
 */
#include "core/context.h"

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

namespace vantrel::core {

struct Context::State {
  std::mutex mu;
  std::optional<Error> err;
  std::optional<Clock::time_point> deadline;
  std::vector<std::weak_ptr<State>> children;
  std::map<uint64_t, std::function<void()>> callbacks;
  uint64_t next_id = 1;
  bool background = false;  // never cancelled: children need no link
};

namespace {

void CancelState(const std::shared_ptr<Context::State>& s, const Error& err) {
  std::vector<std::weak_ptr<Context::State>> children;
  std::map<uint64_t, std::function<void()>> callbacks;
  {
    std::lock_guard lock(s->mu);
    // A second cancel does nothing, so the first error stays; a deadline that passes after a
    // cancel still reports CanceledError.
    if (s->err) return;
    s->err = err;
    children.swap(s->children);
    callbacks.swap(s->callbacks);
  }
  // Callbacks and children run after the lock is released, so a callback may call Err or
  // RemoveOnCancel on this context without deadlocking.
  for (auto& [id, fn] : callbacks) fn();
  for (auto& weak : children) {
    // Children already destroyed are skipped. Each live child gets the parent's error, so a
    // deadline on the parent shows as deadline exceeded in every descendant.
    if (auto child = weak.lock()) CancelState(child, err);
  }
}

// Applies a passed deadline lazily: the first observer cancels the state.
void CheckDeadline(const std::shared_ptr<Context::State>& s) {
  bool expired = false;
  {
    std::lock_guard lock(s->mu);
    expired = !s->err && s->deadline && Context::Clock::now() >= *s->deadline;
  }
  if (expired) CancelState(s, DeadlineExceededError());
}

std::pair<Context, CancelFunc> Derive(const Context& parent, std::optional<Context::Clock::time_point> deadline,
                                      const std::shared_ptr<Context::State>& parent_state) {
  auto child = std::make_shared<Context::State>();
  // The child keeps the earlier of the two deadlines: a parent ending in 5 s and a requested 10 s
  // give the child 5 s.
  if (auto pd = parent.Deadline(); pd && (!deadline || *pd < *deadline)) deadline = pd;
  child->deadline = deadline;
  std::optional<Error> inherited;
  // Background is never cancelled, so its children are not recorded and its list never grows.
  if (parent_state && !parent_state->background) {
    std::lock_guard lock(parent_state->mu);
    if (parent_state->err) {
      inherited = parent_state->err;
    } else {
      // Drop links to children that are gone so long-lived parents stay small.
      auto& kids = parent_state->children;
      std::erase_if(kids, [](const std::weak_ptr<Context::State>& w) { return w.expired(); });
      kids.push_back(child);
    }
  }
  if (inherited) child->err = inherited;
  std::weak_ptr<Context::State> weak = child;
  // The cancel function holds only a weak link, so keeping it does not keep the state alive; once
  // the context is gone it does nothing.
  CancelFunc cancel = [weak] {
    if (auto s = weak.lock()) CancelState(s, CanceledError());
  };
  return {Context(child), cancel};
}

}  // namespace

Context Context::Background() {
  static auto background = [] {
    auto s = std::make_shared<State>();
    s->background = true;
    return s;
  }();
  return Context(background);
}

std::optional<Error> Context::Err() const {
  CheckDeadline(state_);
  std::lock_guard lock(state_->mu);
  return state_->err;
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

std::optional<Context::Clock::duration> Context::Remaining() const {
  auto dl = Deadline();
  if (!dl) return std::nullopt;
  auto left = *dl - Clock::now();
  return left > Clock::duration::zero() ? left : Clock::duration::zero();
}

uint64_t Context::OnCancel(std::function<void()> fn) const {
  CheckDeadline(state_);
  {
    std::lock_guard lock(state_->mu);
    if (!state_->err) {
      uint64_t id = state_->next_id++;
      state_->callbacks.emplace(id, std::move(fn));
      return id;
    }
  }
  fn();
  // Zero means no callback was kept, because ids start at 1, and RemoveOnCancel ignores it.
  return 0;
}

void Context::RemoveOnCancel(uint64_t id) const {
  if (id == 0) return;
  std::lock_guard lock(state_->mu);
  state_->callbacks.erase(id);
}

Status Context::SleepFor(Clock::duration d) const {
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock lk(mu);
  const auto until = Clock::now() + d;
  uint64_t id = OnCancel([&cv] { cv.notify_all(); });
  Status result;
  for (;;) {
    if (auto err = Err()) {
      result = Fail(*err);
      break;
    }
    auto now = Clock::now();
    if (now >= until) break;
    // Wakes at least every 50 ms and at the deadline. A notify can land between the Err check and
    // the wait, and a deadline only fires when someone observes it.
    auto wake = std::min(until, now + std::chrono::milliseconds(50));
    if (auto dl = Deadline(); dl && *dl < wake) wake = *dl;
    cv.wait_until(lk, wake);
  }
  RemoveOnCancel(id);
  return result;
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  return Derive(parent, std::nullopt, parent.state_);
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Context::Clock::time_point deadline) {
  return Derive(parent, deadline, parent.state_);
}

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Context::Clock::duration timeout) {
  return WithDeadline(parent, Context::Clock::now() + timeout);
}

}  // namespace vantrel::core
