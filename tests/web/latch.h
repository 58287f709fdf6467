// Holds every answer of a fixture until released, so a test knows a crawl
// is in progress without guessing at times.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantrel::web {

struct Latch {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void Wait() {
    std::unique_lock lock(mu);
    ++waiting;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
  }
  void WaitForVisitor() {
    std::unique_lock lock(mu);
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return waiting > 0; });
  }
  void Open() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

}  // namespace vantrel::web
