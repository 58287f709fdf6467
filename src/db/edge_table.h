// The links of a crawl in the compact form whole-crawl analysis reads: every
// distinct text (URL, anchor, rel) is kept once in a pool and each link is a
// handful of integers. A large crawl repeats the same few hundred thousand
// URLs across millions of links, so this form is a fraction of the size of
// the records and lets a reader resolve each distinct URL once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/flat_text_slots.h"
#include "db/records.h"

namespace vantrel::db {

// Interned texts: equal texts get the same ID, so IDs compare as the texts
// do. ID 0 is the empty text.
class TextPool {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  TextPool();

  uint32_t Intern(std::string_view text);
  // The ID of text, or kNone when it was never interned.
  uint32_t Find(std::string_view text) const;
  std::string_view Text(uint32_t id) const {
    return {arena_.data() + starts_[id], static_cast<size_t>(starts_[id + 1] - starts_[id])};
  }
  // Number of distinct texts; IDs run from 0 to size() - 1.
  uint32_t size() const { return static_cast<uint32_t>(starts_.size() - 1); }

 private:
  auto textOf() const {
    return [this](uint32_t id) { return Text(id); };
  }

  std::string arena_;             // every text, back to back
  std::vector<uint64_t> starts_;  // by ID: where its text starts; one extra entry ends the last
  core::FlatTextSlots slots_;
};

// One link; texts are IDs in the table's pool.
struct EdgeRef {
  uint32_t source = 0;
  uint32_t target = 0;
  uint32_t anchor = 0;
  uint32_t rel = 0;
  // The stored position, saturated to 16 bits: positions are small codes and
  // anything outside them counts the same as any other unknown position.
  int16_t position = 0;
  bool is_internal = false;
};
static_assert(sizeof(EdgeRef) == 20, "a large crawl holds one per link");

// Links with their texts: source, target, anchor text, rel, position and
// whether the link is internal. Row IDs, crawl IDs and URL hashes are not kept.
struct EdgeTable {
  TextPool texts;
  std::vector<EdgeRef> edges;

  void Add(std::string_view source, std::string_view target, std::string_view anchor, std::string_view rel,
           int64_t position, bool is_internal);
  std::string_view Source(const EdgeRef& e) const { return texts.Text(e.source); }
  std::string_view Target(const EdgeRef& e) const { return texts.Text(e.target); }
  std::string_view Anchor(const EdgeRef& e) const { return texts.Text(e.anchor); }
  std::string_view Rel(const EdgeRef& e) const { return texts.Text(e.rel); }

  // The same links in the same order.
  static EdgeTable From(const std::vector<CrawlEdge>& edges);
};

}  // namespace vantrel::db
