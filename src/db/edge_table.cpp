#include "db/edge_table.h"

#include <algorithm>
#include <limits>

#include "core/hash.h"

namespace vantrel::db {

TextPool::TextPool() : starts_{0, 0} {
  // ID 0 is the empty text.
  slots_.Insert({}, core::XXH64Of({}), 0, textOf());
}

uint32_t TextPool::Find(std::string_view text) const { return slots_.Find(text, core::XXH64Of(text), textOf()); }

uint32_t TextPool::Intern(std::string_view text) {
  const uint32_t next = size();
  const uint32_t id = slots_.Insert(text, core::XXH64Of(text), next, textOf());
  if (id == next) {
    arena_.append(text);
    starts_.push_back(arena_.size());
  }
  return id;
}

void EdgeTable::Add(std::string_view source, std::string_view target, std::string_view anchor, std::string_view rel,
                    int64_t position, bool is_internal) {
  constexpr int64_t kMin = std::numeric_limits<int16_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int16_t>::max();
  edges.push_back({texts.Intern(source), texts.Intern(target), texts.Intern(anchor), texts.Intern(rel),
                   static_cast<int16_t>(std::clamp(position, kMin, kMax)), is_internal});
}

EdgeTable EdgeTable::From(const std::vector<CrawlEdge>& edges) {
  EdgeTable table;
  table.edges.reserve(edges.size());
  for (const CrawlEdge& e : edges) table.Add(e.SourceURL, e.TargetURL, e.AnchorText, e.Rel, e.Position, e.IsInternal);
  return table;
}

}  // namespace vantrel::db
