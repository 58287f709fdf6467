// A counting semaphore for browser tabs whose wait a context can cancel.
#pragma once

#include <condition_variable>
#include <mutex>

#include "core/context.h"
#include "core/error.h"

namespace vantrel::headless {

class TabSlots {
 public:
  // Values below 1 count as 1.
  explicit TabSlots(int slots);

  // Takes a slot, waiting while all are in use; fails with the context's
  // error when it ends first (no slot is taken then).
  core::Status Acquire(const core::Context& ctx);
  void Release();

  int Capacity() const { return capacity_; }

 private:
  const int capacity_;
  std::mutex mu_;
  std::condition_variable cv_;
  int free_;
};

}  // namespace vantrel::headless
