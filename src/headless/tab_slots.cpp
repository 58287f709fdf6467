/*
 * Acquire waits on cv_ under mu_ until free_ is positive and takes a slot; Release returns one and
 * wakes every waiter.
 */
#include "headless/tab_slots.h"

#include <algorithm>

namespace vantrel::headless {

TabSlots::TabSlots(int slots) : capacity_(std::max(1, slots)), free_(capacity_) {}

core::Status TabSlots::Acquire(const core::Context& ctx) {
  std::unique_lock lock(mu_);
  if (auto waited = ctx.Wait(lock, cv_, [&] { return free_ > 0; }); !waited) return waited;
  --free_;
  return core::Ok();
}

void TabSlots::Release() {
  {
    std::lock_guard lock(mu_);
    // An extra Release is ignored once all slots are free, so free_ never exceeds the capacity.
    if (free_ < capacity_) ++free_;
  }
  cv_.notify_all();
}

}  // namespace vantrel::headless
