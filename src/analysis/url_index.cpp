/*
 * Keeps each inserted URL's text in arena_ and its offset and size in keys_ by index, and gives
 * the slot table an XXH64 hash plus a callback that rebuilds a key's text for comparison.
 */
#include "analysis/url_index.h"

#include "core/hash.h"

namespace vantrel::analysis {

URLIndex::URLIndex(size_t expected) : slots_(expected) { keys_.reserve(expected); }

void URLIndex::Insert(std::string_view url, uint32_t index) {
  if (index >= keys_.size()) keys_.resize(index + 1);
  keys_[index] = {arena_.size(), url.size()};
  arena_.append(url);
  slots_.Put(url, core::XXH64Of(url), index, [this](uint32_t i) { return keyOf(i); });
}

uint32_t URLIndex::Find(std::string_view url) const {
  return slots_.Find(url, core::XXH64Of(url), [this](uint32_t i) { return keyOf(i); });
}

}  // namespace vantrel::analysis
