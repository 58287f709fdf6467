// Exact and near-duplicate groups of a crawl's pages, by the same rules as
// the audit's duplicate content findings: indexable 200 pages of at least
// kDuplicateMinWords visible words; exact groups share a content hash, near
// groups are the pages (not in an exact group) linked by fingerprints
// within audit::kNearDuplicateMaxDistance, joined transitively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "db/records.h"

namespace vantrel::analysis {

inline constexpr int64_t kDuplicateMinWords = 30;

struct DuplicateMember {
  std::string URL;
  std::string Title;
  int64_t Words = 0;
  double LinkScore = 0;
};

struct DuplicateGroup {
  bool Exact = false;
  std::string ContentHash;  // exact groups
  int MaxDistance = 0;      // near groups: the largest distance of a pair linking the group
  std::vector<DuplicateMember> Pages;  // highest link score first, then by URL
};

struct DuplicateSummary {
  std::vector<DuplicateGroup> Groups;  // largest first, exact before near, then by first URL
  int64_t ExactGroups = 0, NearGroups = 0;
  int64_t ExactPages = 0, NearPages = 0;
};

DuplicateSummary FindDuplicateGroups(const std::vector<db::CrawlNode>& nodes);

// Keys: kind ("exact" or "near"), content_hash, max_distance, pages [{url,
// title, words, link_score}].
core::Json ToJson(const DuplicateGroup& g);

}  // namespace vantrel::analysis
