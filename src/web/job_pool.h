// A fixed set of threads for long handlers (crawls, live checks, tool
// calls) with a bounded queue, so slow work never runs on the I/O threads
// and a flood of it is refused instead of piling up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::web {

// Thread safety: TrySubmit may be called from any thread; Shutdown from
// one. mu_ guards queue_ and stopping_.
class JobPool {
 public:
  JobPool(int threads, size_t max_queued);
  ~JobPool();  // Shutdown()
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Queues the job; false (and the job is not run) when the queue is full
  // or the pool is shutting down.
  bool TrySubmit(std::function<void()> job);

  // Runs what is queued, then joins the threads. Idempotent.
  void Shutdown();

 private:
  void loop();

  const size_t max_queued_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vantrel::web
