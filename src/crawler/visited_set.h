// The frontier's memory of every URL it ever accepted, kept as 64-bit
// digests in one flat open-addressing table: 8 bytes per URL plus the
// table's free slots, with no per-entry allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantrel::crawler {

class VisitedSet {
 public:
  VisitedSet() = default;
  VisitedSet(VisitedSet&&) noexcept = default;
  VisitedSet& operator=(VisitedSet&&) noexcept = default;

  // Adds digest; false when it was already present.
  bool Insert(uint64_t digest);
  bool Contains(uint64_t digest) const;
  size_t Size() const { return size_; }
  // Bytes held by the table.
  size_t MemoryBytes() const { return capacity_ * sizeof(uint64_t); }

 private:
  size_t slotOf(uint64_t digest) const;
  void grow();

  // 0 marks a free slot; the digest 0 itself is remembered in has_zero_.
  std::unique_ptr<uint64_t[]> slots_;
  size_t capacity_ = 0;
  size_t size_ = 0;  // digests in slots_, plus has_zero_
  bool has_zero_ = false;
};

}  // namespace vantrel::crawler
