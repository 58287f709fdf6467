// Open-addressing slots from a text to a 32-bit ID, for tables that keep
// their texts themselves (back to back in one arena) and want a lookup that
// touches one flat array: each slot holds the text's hash and its ID, and a
// text is compared only on a hash match. The owner says which text an ID
// stands for through a text_of(id) callable. Kept at most half full so probe
// runs stay short.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrel::core {

class FlatTextSlots {
 public:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  explicit FlatTextSlots(size_t expected = 0) {
    slots_.resize(std::bit_ceil(std::max<size_t>(16, expected * 2)));
    mask_ = slots_.size() - 1;
  }

  // The ID stored for text, or kEmpty.
  template <typename TextOf>
  uint32_t Find(std::string_view text, uint64_t hash, const TextOf& text_of) const {
    return slots_[probe(text, hash, text_of)].id;
  }

  // The ID of an equal text already present; otherwise stores id for text
  // and returns it.
  template <typename TextOf>
  uint32_t Insert(std::string_view text, uint64_t hash, uint32_t id, const TextOf& text_of) {
    const size_t pos = probe(text, hash, text_of);
    if (slots_[pos].id != kEmpty) return slots_[pos].id;
    place(pos, hash, id);
    return id;
  }

  // Stores id for text, replacing the ID of an equal text.
  template <typename TextOf>
  void Put(std::string_view text, uint64_t hash, uint32_t id, const TextOf& text_of) {
    const size_t pos = probe(text, hash, text_of);
    if (slots_[pos].id != kEmpty) {
      slots_[pos].id = id;
      return;
    }
    place(pos, hash, id);
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t id = kEmpty;
  };

  // The slot holding text, or the empty slot where it would go.
  template <typename TextOf>
  size_t probe(std::string_view text, uint64_t hash, const TextOf& text_of) const {
    for (size_t pos = hash & mask_;; pos = (pos + 1) & mask_) {
      const Slot& slot = slots_[pos];
      if (slot.id == kEmpty || (slot.hash == hash && text_of(slot.id) == text)) return pos;
    }
  }

  void place(size_t pos, uint64_t hash, uint32_t id) {
    slots_[pos] = {hash, id};
    if (++used_ * 2 > slots_.size()) grow();
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id == kEmpty) continue;
      size_t pos = s.hash & mask_;
      while (slots_[pos].id != kEmpty) pos = (pos + 1) & mask_;
      slots_[pos] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
};

}  // namespace vantrel::core
