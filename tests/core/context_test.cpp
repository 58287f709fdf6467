/*
 * Tests error wrapping and the context type: cancellation flowing from parent to children,
 * deadlines inherited from the parent, Wait returning on cancel, deadline or predicate, and cancel
 * callbacks.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/context.h"

using namespace vantrel::core;
using namespace std::chrono_literals;

// Each Wrap prefixes "op: " to the message, while IsCanceled and IsEndOfInput still see the
// innermost cause through every layer.
TEST(ErrorTest, WrapKeepsCauseInspectable) {
  Error e = Wrap("fetch nodes", Wrap("query", CanceledError()));
  EXPECT_EQ(e.Message(), "fetch nodes: query: context canceled");
  EXPECT_TRUE(IsCanceled(e));
  EXPECT_FALSE(IsDeadlineExceeded(e));
  EXPECT_TRUE(IsEndOfInput(Wrap("read", EndOfInputError())));
  EXPECT_EQ(Error("plain").Message(), "plain");
}

TEST(ContextTest, CancelPropagatesToChildrenNotParents) {
  auto [parent, cancel_parent] = WithCancel(Context::Background());
  auto [child, cancel_child] = WithCancel(parent);
  auto [grandchild, cancel_gc] = WithTimeout(child, 1h);
  // Cancelling the middle context also ends the grandchild despite its hour-long timeout, with a
  // canceled error, and leaves the parent running.
  cancel_child();
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(grandchild.Done());
  EXPECT_TRUE(IsCanceled(*grandchild.Err()));
  EXPECT_FALSE(parent.Done());
  cancel_parent();
  auto [late, cancel_late] = WithCancel(parent);
  EXPECT_TRUE(late.Done()) << "a child of a cancelled context starts cancelled";
  EXPECT_FALSE(Context::Background().Done());
}

TEST(ContextTest, DeadlineIsInheritedAndReported) {
  auto [outer, c1] = WithTimeout(Context::Background(), 30ms);
  // The inner context asks for an hour but keeps the outer context's 30 ms deadline.
  auto [inner, c2] = WithTimeout(outer, 1h);
  ASSERT_TRUE(inner.Deadline().has_value());
  EXPECT_EQ(*inner.Deadline(), *outer.Deadline()) << "a child never outlives its parent's deadline";
  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock lk(mu);
  // The predicate never holds, so Wait returns only when the deadline passes, about 30 ms later.
  // It returns a deadline-exceeded error, which the outer context reports too.
  Status st = inner.Wait(lk, cv, [] { return false; });
  ASSERT_FALSE(st);
  EXPECT_TRUE(IsDeadlineExceeded(st.error()));
  EXPECT_TRUE(IsDeadlineExceeded(*outer.Err()));
}

TEST(ContextTest, WaitWakesOnCancelAndOnPredicate) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;
  // The cancel function is copied into the thread, which cancels after 20 ms while Wait blocks on
  // a predicate that stays false.
  std::thread t([&, cancel = cancel] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  {
    std::unique_lock lk(mu);
    Status st = ctx.Wait(lk, cv, [&] { return ready; });
    ASSERT_FALSE(st);
    EXPECT_TRUE(IsCanceled(st.error()));
  }
  t.join();

  auto [ctx2, cancel2] = WithCancel(Context::Background());
  std::thread setter([&] {
    std::this_thread::sleep_for(10ms);
    std::lock_guard g(mu);
    ready = true;
    cv.notify_all();
  });
  std::unique_lock lk(mu);
  // Here the predicate turns true under the mutex, followed by a notify, so Wait succeeds with no
  // cancel involved.
  EXPECT_TRUE(ctx2.Wait(lk, cv, [&] { return ready; }));
  lk.unlock();
  setter.join();
}

TEST(ContextTest, OnCancelRunsOnceAndCanBeRemoved) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int fired = 0, removed = 0;
  ctx.OnCancel([&] { ++fired; });
  uint64_t id = ctx.OnCancel([&] { ++removed; });
  ctx.RemoveOnCancel(id);
  // A second cancel does not run the callback again.
  cancel();
  cancel();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(removed, 0);
  int late = 0;
  ctx.OnCancel([&] { ++late; });
  EXPECT_EQ(late, 1) << "registering on a cancelled context runs at once";
  // On a cancelled context SleepFor returns the canceled error at once instead of sleeping for an
  // hour.
  EXPECT_TRUE(IsCanceled(ctx.SleepFor(1h).error()));
  EXPECT_TRUE(Context::Background().SleepFor(1ms));
}
