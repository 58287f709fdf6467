#include "db/edge_table.h"

#include <algorithm>
#include <limits>

#include "core/hash.h"

namespace vantrel::db {

TextPool::TextPool() : starts_{0, 0}, slots_(64), mask_(63) {
  // ID 0 is the empty text.
  size_t pos;
  const uint64_t hash = core::XXH64Of({});
  lookup({}, hash, pos);
  slots_[pos] = {hash, 0};
}

uint32_t TextPool::lookup(std::string_view text, uint64_t hash, size_t& pos) const {
  for (pos = hash & mask_;; pos = (pos + 1) & mask_) {
    const Slot& slot = slots_[pos];
    if (slot.id == kNone) return kNone;
    if (slot.hash == hash && Text(slot.id) == text) return slot.id;
  }
}

uint32_t TextPool::Find(std::string_view text) const {
  size_t pos;
  return lookup(text, core::XXH64Of(text), pos);
}

uint32_t TextPool::Intern(std::string_view text) {
  const uint64_t hash = core::XXH64Of(text);
  size_t pos;
  if (uint32_t id = lookup(text, hash, pos); id != kNone) return id;
  const uint32_t id = size();
  arena_.append(text);
  starts_.push_back(arena_.size());
  slots_[pos] = {hash, id};
  // At most half full, so probe runs stay short.
  if (static_cast<size_t>(size()) * 2 > slots_.size()) grow();
  return id;
}

void TextPool::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  mask_ = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.id == kNone) continue;
    uint64_t pos = s.hash & mask_;
    while (slots_[pos].id != kNone) pos = (pos + 1) & mask_;
    slots_[pos] = s;
  }
}

void EdgeTable::Add(std::string_view source, std::string_view target, std::string_view anchor, std::string_view rel,
                    int64_t position, bool is_internal) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  edges.push_back({texts.Intern(source), texts.Intern(target), texts.Intern(anchor), texts.Intern(rel),
                   static_cast<int32_t>(std::clamp(position, kMin, kMax)), is_internal});
}

EdgeTable EdgeTable::From(const std::vector<CrawlEdge>& edges) {
  EdgeTable table;
  table.edges.reserve(edges.size());
  for (const CrawlEdge& e : edges) table.Add(e.SourceURL, e.TargetURL, e.AnchorText, e.Rel, e.Position, e.IsInternal);
  return table;
}

}  // namespace vantrel::db
