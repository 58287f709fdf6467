#include "crawler/visited_set.h"

namespace vantrel::crawler {
namespace {

constexpr size_t kInitialCapacity = 1024;

// Fill limit of 4/5: linear probing stays short, and growing by half keeps
// the table between about 53% and 80% full.
bool overFull(size_t entries, size_t capacity) { return entries * 5 > capacity * 4; }

// Digests are uniformly distributed hash values, so the high bits of the
// product map them evenly onto any table size (no power of two needed).
size_t slotFor(uint64_t digest, size_t capacity) {
  return static_cast<size_t>((static_cast<unsigned __int128>(digest) * capacity) >> 64);
}

}  // namespace

size_t VisitedSet::slotOf(uint64_t digest) const { return slotFor(digest, capacity_); }

bool VisitedSet::Contains(uint64_t digest) const {
  if (digest == 0) return has_zero_;
  if (capacity_ == 0) return false;
  for (size_t i = slotOf(digest);; i = i + 1 == capacity_ ? 0 : i + 1) {
    if (slots_[i] == digest) return true;
    if (slots_[i] == 0) return false;
  }
}

bool VisitedSet::Insert(uint64_t digest) {
  if (digest == 0) {
    if (has_zero_) return false;
    has_zero_ = true;
    ++size_;
    return true;
  }
  if (capacity_ == 0 || overFull(size_ + 1, capacity_)) grow();
  for (size_t i = slotOf(digest);; i = i + 1 == capacity_ ? 0 : i + 1) {
    if (slots_[i] == digest) return false;
    if (slots_[i] == 0) {
      slots_[i] = digest;
      ++size_;
      return true;
    }
  }
}

void VisitedSet::grow() {
  size_t capacity = capacity_ == 0 ? kInitialCapacity : capacity_ + capacity_ / 2;
  auto slots = std::make_unique<uint64_t[]>(capacity);  // zeroed: all free
  for (size_t k = 0; k < capacity_; ++k) {
    uint64_t d = slots_[k];
    if (d == 0) continue;
    size_t i = slotFor(d, capacity);
    while (slots[i] != 0) i = i + 1 == capacity ? 0 : i + 1;
    slots[i] = d;
  }
  slots_ = std::move(slots);
  capacity_ = capacity;
}

}  // namespace vantrel::crawler
