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

// One link; texts are IDs in the table's pool. The rel ID shares a word
// with the link's position and whether it is internal, so a link is 16
// bytes: a large crawl holds one per link.
struct EdgeRef {
  // Positions are the codes 0 (body) to 5 (footer); any other stored value
  // reads back as kOtherPosition, which every reader counts as body.
  static constexpr int64_t kOtherPosition = -1;
  // Text IDs of rels stop short of the flag bits.
  static constexpr uint32_t kMaxRelID = (1u << 28) - 1;

  EdgeRef() = default;
  EdgeRef(uint32_t source_id, uint32_t target_id, uint32_t anchor_id, uint32_t rel_id, int64_t position_code,
          bool internal)
      : source(source_id),
        target(target_id),
        anchor(anchor_id),
        rel_position_internal(rel_id << 4 | (position_code >= 0 && position_code <= 5 ? position_code : 6) << 1 |
                              (internal ? 1u : 0u)) {}

  uint32_t source = 0;
  uint32_t target = 0;
  uint32_t anchor = 0;

  uint32_t rel() const { return rel_position_internal >> 4; }
  int64_t position() const {
    const uint32_t code = (rel_position_internal >> 1) & 7;
    return code <= 5 ? code : kOtherPosition;
  }
  bool is_internal() const { return (rel_position_internal & 1) != 0; }

 private:
  uint32_t rel_position_internal = 0;
};
static_assert(sizeof(EdgeRef) == 16, "a large crawl holds one per link");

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
  std::string_view Rel(const EdgeRef& e) const { return texts.Text(e.rel()); }

  // The same links in the same order.
  static EdgeTable From(const std::vector<CrawlEdge>& edges);
};

}  // namespace vantrel::db
