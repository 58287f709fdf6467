// Indexes behind the similarity stages of migration mapping. Each answers
// "which listed item is the best match for this query" with exactly the
// answer a scan over every item in list order would give: the highest
// score, the earliest item among equal scores. Internal to analysis.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel::analysis {

// The best of a search: item is the position given at insertion, or
// kNoItem when nothing qualified.
struct IndexMatch {
  static constexpr uint32_t kNoItem = UINT32_MAX;
  uint32_t item = kNoItem;
  double score = 0;
};

// Nearest 64-bit fingerprint within a small Hamming distance. The 64 bits
// are cut into kBlocks blocks; two fingerprints at distance at most
// kBlocks - 1 agree exactly on at least one block, so only fingerprints
// that share a block value with the query are compared. Equal fingerprints
// are kept once, under their earliest item.
class HammingIndex {
 public:
  static constexpr int kBlocks = 5;
  static constexpr int kMaxDistance = kBlocks - 1;

  // items[i] is the fingerprint of item i.
  explicit HammingIndex(const std::vector<uint64_t>& fingerprints);

  // The item at the smallest distance (at most max_distance <= kMaxDistance)
  // from query, the earliest among equals; score is the distance.
  IndexMatch Nearest(uint64_t query, int max_distance) const;

 private:
  struct Entry {
    uint32_t key;
    uint32_t distinct;  // position in distinct_
  };
  struct Distinct {
    uint64_t fingerprint;
    uint32_t item;
  };
  std::vector<Distinct> distinct_;
  std::vector<Entry> blocks_[kBlocks];  // each sorted by key
};

// Token sets searched by Jaccard similarity above a threshold. Tokens are
// ranked rarest first over the indexed sets, and each set is indexed under
// the prefix of its ranked tokens that any set at or above the threshold
// must share with it (prefix filtering), so a query touches only the
// posting lists of its own rare tokens. Candidates are then measured in
// full. Identical sets are kept once, under their earliest item.
class JaccardIndex {
 public:
  // sets[i] is the token set of item i (sorted, no repeats); items with an
  // empty set are never matched. threshold is in (0, 1].
  JaccardIndex(const std::vector<std::vector<std::string>>& sets, double threshold);

  // The item whose set has the highest factor x similarity with query,
  // among those with similarity >= threshold; earliest among equal scores.
  // score is factor x similarity, computed as intersection / union. Keeps
  // a scratch mark per set: one query at a time.
  IndexMatch Best(const std::vector<std::string>& query, double factor) const;

 private:
  // Sets and posting lists live in flat arrays: candidates are visited in
  // no useful memory order, so one indirection less per candidate counts.
  struct Set {
    uint32_t item;
    uint32_t offset;  // into ranks_
    uint32_t size;
  };
  // Smallest overlap a set of n tokens needs with any set at the threshold.
  size_t minOverlap(size_t n) const;

  double threshold_;
  std::unordered_map<std::string, uint32_t> rank_of_;  // token -> rank (rarest first)
  std::vector<Set> sets_;
  std::vector<uint32_t> ranks_;             // each set's ranks, ascending
  std::vector<uint32_t> posting_offsets_;   // rank -> start in postings_; one more entry at the end
  std::vector<uint32_t> postings_;          // positions in sets_
  mutable std::vector<uint32_t> seen_;           // per set: last query stamp
  mutable uint32_t stamp_ = 0;
};

}  // namespace vantrel::analysis
