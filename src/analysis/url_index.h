// A flat open-addressing table from a URL to a node index, built once over
// the nodes of a crawl. Lookups of the millions of link endpoints in a large
// crawl dominate graph building, so the table keeps hashes and indices in one
// contiguous array, its own copy of the texts in another, and compares text
// only on a hash match.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/flat_text_slots.h"

namespace vantrel::analysis {

class URLIndex {
 public:
  static constexpr uint32_t kMissing = core::FlatTextSlots::kEmpty;

  explicit URLIndex(size_t expected);

  // Maps url to index; a later insert of the same url replaces the index.
  void Insert(std::string_view url, uint32_t index);
  uint32_t Find(std::string_view url) const;

 private:
  std::string_view keyOf(uint32_t index) const {
    return {arena_.data() + keys_[index].offset, keys_[index].size};
  }

  struct Key {
    size_t offset = 0;
    size_t size = 0;
  };
  core::FlatTextSlots slots_;
  std::string arena_;      // every inserted text, back to back
  std::vector<Key> keys_;  // by index: where its text is in arena_
};

}  // namespace vantrel::analysis
