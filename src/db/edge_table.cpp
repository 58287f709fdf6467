/*
 * Interns texts into one arena, indexed by start offsets and a hash slot table. EdgeTable::Add
 * packs each link as four text IDs plus its position and internal flag.
 */
#include "db/edge_table.h"

#include <stdexcept>

#include "core/hash.h"

namespace vantrel::db {

// Two zero offsets give ID 0 an empty text, so size() starts at 1.
TextPool::TextPool() : starts_{0, 0} {
  // ID 0 is the empty text.
  slots_.Insert({}, core::XXH64Of({}), 0, textOf());
}

uint32_t TextPool::Find(std::string_view text) const { return slots_.Find(text, core::XXH64Of(text), textOf()); }

uint32_t TextPool::Intern(std::string_view text) {
  const uint32_t next = size();
  const uint32_t id = slots_.Insert(text, core::XXH64Of(text), next, textOf());
  // Insert returns next only for a text not yet held; only then is the text appended and its end
  // offset recorded.
  if (id == next) {
    arena_.append(text);
    starts_.push_back(arena_.size());
  }
  return id;
}

void EdgeTable::Add(std::string_view source, std::string_view target, std::string_view anchor, std::string_view rel,
                    int64_t position, bool is_internal) {
  // Texts are interned in this order, so IDs follow first appearance.
  const uint32_t source_id = texts.Intern(source);
  const uint32_t target_id = texts.Intern(target);
  const uint32_t anchor_id = texts.Intern(anchor);
  const uint32_t rel_id = texts.Intern(rel);
  // EdgeRef shifts the rel ID left by 4, so it must fit in 28 bits.
  if (rel_id > EdgeRef::kMaxRelID) throw std::length_error("too many distinct texts for a link table");
  edges.emplace_back(source_id, target_id, anchor_id, rel_id, position, is_internal);
}

EdgeTable EdgeTable::From(const std::vector<CrawlEdge>& edges) {
  EdgeTable table;
  table.edges.reserve(edges.size());
  for (const CrawlEdge& e : edges) table.Add(e.SourceURL, e.TargetURL, e.AnchorText, e.Rel, e.Position, e.IsInternal);
  return table;
}

}  // namespace vantrel::db
