/*
 * Runs submitted callbacks on a fixed set of worker threads that share one mutex-guarded deque and
 * condition variable. TrySubmit appends a job and wakes one worker, and loop takes jobs in FIFO
 * order and runs each one outside the lock. Shutdown sets stopping_, and workers exit only once
 * the queue is empty.
 */
#include "web/job_pool.h"

#include <algorithm>

namespace vantrel::web {

JobPool::JobPool(int threads, size_t max_queued) : max_queued_(max_queued) {
  // A thread count of zero or below still starts one thread.
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { loop(); });
}

JobPool::~JobPool() { Shutdown(); }

bool JobPool::TrySubmit(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    if (stopping_ || queue_.size() >= max_queued_) return false;
    queue_.push_back(std::move(job));
  }
  cv_.notify_one();
  return true;
}

void JobPool::Shutdown() {
  {
    std::lock_guard lock(mu_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void JobPool::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // The queue can be empty at this point only when stopping_ is set, so every job queued
      // before Shutdown still runs.
      if (queue_.empty()) return;  // stopping and drained
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

}  // namespace vantrel::web
