#include "analysis/url_index.h"

#include <bit>

#include "core/hash.h"

namespace vantrel::analysis {

URLIndex::URLIndex(size_t expected) {
  // At most half full, so probe runs stay short.
  size_t size = std::bit_ceil(std::max<size_t>(16, expected * 2));
  slots_.resize(size);
  mask_ = size - 1;
  keys_.reserve(expected);
}

void URLIndex::Insert(std::string_view url, uint32_t index) {
  if (index >= keys_.size()) keys_.resize(index + 1);
  keys_[index] = {arena_.size(), url.size()};
  arena_.append(url);
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  uint64_t hash = core::XXH64Of(url);
  for (uint64_t pos = hash & mask_;; pos = (pos + 1) & mask_) {
    Slot& slot = slots_[pos];
    if (slot.index == kMissing) {
      slot = {hash, index};
      ++used_;
      return;
    }
    if (slot.hash == hash && keyOf(slot.index) == url) {
      slot.index = index;
      return;
    }
  }
}

void URLIndex::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  mask_ = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.index == kMissing) continue;
    uint64_t pos = s.hash & mask_;
    while (slots_[pos].index != kMissing) pos = (pos + 1) & mask_;
    slots_[pos] = s;
  }
}

uint32_t URLIndex::Find(std::string_view url) const {
  const uint64_t hash = core::XXH64Of(url);
  for (uint64_t pos = hash & mask_;; pos = (pos + 1) & mask_) {
    const Slot& slot = slots_[pos];
    if (slot.index == kMissing) return kMissing;
    if (slot.hash == hash && keyOf(slot.index) == url) return slot.index;
  }
}

}  // namespace vantrel::analysis
