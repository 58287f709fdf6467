/*
 * Builds two search indexes over a fixed list of items whose answers equal a scan in list order.
 * HammingIndex finds the nearest 64-bit fingerprint by comparing only fingerprints that agree with
 * the query on one of five bit blocks. JaccardIndex ranks tokens rarest first, files each distinct
 * set under the prefix of its ranks, and measures in full the sets reached from the query's
 * prefix. Both constructors keep only the earliest item of each duplicate, and both searches
 * prefer the lower item on a tie. Best marks visited sets in mutable scratch, so queries on one
 * JaccardIndex must run one at a time.
 */
#include "analysis/similarity_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace vantrel::analysis {

namespace {

constexpr int kBlockBits = 13;  // four blocks of 13 bits and one of 12

uint32_t BlockKey(uint64_t fingerprint, int block) {
  const int shift = block * kBlockBits;
  // The last block takes whatever bits remain: for block 4 the shift is 52 and bits is 12, so the
  // key covers bits 52 to 63.
  const int bits = block == HammingIndex::kBlocks - 1 ? 64 - shift : kBlockBits;
  return static_cast<uint32_t>((fingerprint >> shift) & ((uint64_t{1} << bits) - 1));
}

// True when (score, item) beats best: higher score, or equal score and an
// earlier item.
bool Beats(double score, uint32_t item, const IndexMatch& best) {
  if (best.item == IndexMatch::kNoItem) return true;
  return score > best.score || (score == best.score && item < best.item);
}

}  // namespace

HammingIndex::HammingIndex(const std::vector<uint64_t>& fingerprints) {
  std::unordered_map<uint64_t, uint32_t> first;
  first.reserve(fingerprints.size());
  for (uint32_t i = 0; i < fingerprints.size(); ++i) {
    // emplace fails for a fingerprint already seen, so only its first item reaches distinct_, and
    // distinct_ stays in item order.
    if (first.emplace(fingerprints[i], static_cast<uint32_t>(distinct_.size())).second) {
      distinct_.push_back({fingerprints[i], i});
    }
  }
  // Sorting by key and then by distinct position puts each key's run in item order, and lets
  // lower_bound in Nearest find the start of a run.
  for (int b = 0; b < kBlocks; ++b) {
    auto& table = blocks_[b];
    table.reserve(distinct_.size());
    for (uint32_t d = 0; d < distinct_.size(); ++d) table.push_back({BlockKey(distinct_[d].fingerprint, b), d});
    std::sort(table.begin(), table.end(), [](const Entry& x, const Entry& y) {
      return x.key != y.key ? x.key < y.key : x.distinct < y.distinct;
    });
  }
}

IndexMatch HammingIndex::Nearest(uint64_t query, int max_distance) const {
  // Beyond kMaxDistance two fingerprints can differ in every block and never meet in a table, so
  // larger limits are cut down.
  max_distance = std::min(max_distance, kMaxDistance);
  IndexMatch best;
  for (int b = 0; b < kBlocks; ++b) {
    const uint32_t key = BlockKey(query, b);
    const auto& table = blocks_[b];
    auto it = std::lower_bound(table.begin(), table.end(), key, [](const Entry& e, uint32_t k) { return e.key < k; });
    // A fingerprint that shares several blocks with the query is seen once per shared block; the
    // repeat fails the closer test and leaves best as it is.
    for (; it != table.end() && it->key == key; ++it) {
      const Distinct& d = distinct_[it->distinct];
      const int distance = std::popcount(d.fingerprint ^ query);
      if (distance > max_distance) continue;
      // Unlike Beats, a smaller score wins here, because score holds the distance. Example:
      // distances 3 (item 7) and 3 (item 2) keep item 2.
      const bool closer = best.item == IndexMatch::kNoItem || distance < best.score ||
                          (distance == best.score && d.item < best.item);
      if (closer) best = {d.item, static_cast<double>(distance)};
    }
  }
  return best;
}

JaccardIndex::JaccardIndex(const std::vector<std::vector<std::string>>& sets, double threshold)
    : threshold_(threshold) {
  // Identical sets are measured once, under their earliest item.
  std::unordered_map<std::string, uint32_t> seen_sets;
  std::vector<const std::vector<std::string>*> distinct;
  std::vector<uint32_t> items;
  std::string key;
  for (uint32_t i = 0; i < sets.size(); ++i) {
    if (sets[i].empty()) continue;
    // Each token is followed by a NUL byte, so {"ab"} gives "ab\0" and {"a","b"} gives "a\0b\0",
    // and the two keys differ.
    key.clear();
    for (const auto& token : sets[i]) {
      key += token;
      key += '\0';
    }
    if (seen_sets.emplace(key, static_cast<uint32_t>(distinct.size())).second) {
      distinct.push_back(&sets[i]);
      items.push_back(i);
    }
  }

  // Rank tokens rarest first; ties by text so the order is total.
  std::unordered_map<std::string_view, uint32_t> frequency;
  // The string_views point into the caller's sets and live only during construction; rank_of_
  // below stores copies of the texts.
  for (const auto* set : distinct) {
    for (const auto& token : *set) ++frequency[token];
  }
  std::vector<std::pair<uint32_t, std::string_view>> order;
  order.reserve(frequency.size());
  for (const auto& [token, count] : frequency) order.emplace_back(count, token);
  std::sort(order.begin(), order.end());
  rank_of_.reserve(order.size());
  for (uint32_t r = 0; r < order.size(); ++r) rank_of_.emplace(std::string(order[r].second), r);

  sets_.reserve(distinct.size());
  std::vector<uint32_t> prefix_counts(order.size() + 1, 0);
  for (uint32_t d = 0; d < distinct.size(); ++d) {
    Set set{items[d], static_cast<uint32_t>(ranks_.size()), static_cast<uint32_t>(distinct[d]->size())};
    for (const auto& token : *distinct[d]) ranks_.push_back(rank_of_.find(token)->second);
    std::sort(ranks_.begin() + set.offset, ranks_.end());
    // Any set at the threshold shares at least minOverlap tokens with this one, so it holds one of
    // the first size - minOverlap + 1 ranks. Example: threshold 0.8 and 5 tokens give overlap 4
    // and a prefix of 2.
    const size_t prefix = set.size - minOverlap(set.size) + 1;
    // Counts go to rank + 1, so after the running sum each entry holds the start of its rank's
    // posting list.
    for (size_t k = 0; k < prefix; ++k) ++prefix_counts[ranks_[set.offset + k] + 1];
    sets_.push_back(set);
  }
  // Posting lists in one array, each in set order.
  for (size_t r = 1; r < prefix_counts.size(); ++r) prefix_counts[r] += prefix_counts[r - 1];
  // The starts are copied before prefix_counts is reused as a write cursor per rank. Because sets
  // are visited in order, each list comes out in set order.
  posting_offsets_ = prefix_counts;
  postings_.resize(prefix_counts.back());
  for (uint32_t d = 0; d < sets_.size(); ++d) {
    const Set& set = sets_[d];
    const size_t prefix = set.size - minOverlap(set.size) + 1;
    for (size_t k = 0; k < prefix; ++k) postings_[prefix_counts[ranks_[set.offset + k]]++] = d;
  }
  // stamp_ starts at 0 and the first query uses 1, so the initial zero marks never count as seen.
  seen_.assign(sets_.size(), 0);
}

size_t JaccardIndex::minOverlap(size_t n) const {
  // The small slack keeps the bound on the safe side of rounding: a longer
  // prefix only adds candidates, which are measured in full anyway.
  const double bound = std::ceil(threshold_ * static_cast<double>(n) - 1e-9);
  // The result is never zero, so the prefix n - minOverlap + 1 never exceeds n.
  return std::max<size_t>(1, static_cast<size_t>(bound));
}

IndexMatch JaccardIndex::Best(const std::vector<std::string>& query, double factor) const {
  IndexMatch best;
  if (query.empty() || sets_.empty()) return best;
  // Tokens no indexed set holds rank before all others: they take prefix
  // places but find nothing.
  std::vector<uint32_t> ranks;
  ranks.reserve(query.size());
  size_t unknown = 0;
  for (const auto& token : query) {
    auto it = rank_of_.find(token);
    if (it == rank_of_.end()) {
      ++unknown;
    } else {
      ranks.push_back(it->second);
    }
  }
  std::sort(ranks.begin(), ranks.end());

  const size_t a = query.size();
  const size_t prefix = a - minOverlap(a) + 1;
  // Unknown tokens fill the prefix first. Example: 4 query tokens at threshold 0.5 give overlap 2
  // and a prefix of 3, so 3 unknown tokens leave no token to search with.
  if (prefix <= unknown) return best;
  const size_t known_prefix = std::min(prefix - unknown, ranks.size());
  // A set of b tokens at the threshold has t*a <= b <= a/t.
  const size_t min_size = minOverlap(a);
  const auto max_size = static_cast<size_t>(std::floor(static_cast<double>(a) / threshold_ + 1e-9));

  // When the stamp wraps to 0, the marks are cleared and counting restarts at 1, so old marks
  // cannot pass for the current query.
  if (++stamp_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    stamp_ = 1;
  }
  for (size_t k = 0; k < known_prefix; ++k) {
    for (uint32_t p = posting_offsets_[ranks[k]], end = posting_offsets_[ranks[k] + 1]; p < end; ++p) {
      const uint32_t s = postings_[p];
      if (seen_[s] == stamp_) continue;
      seen_[s] = stamp_;
      const Set& set = sets_[s];
      const size_t b = set.size;
      // The size test comes after marking, so a set that is rejected is also skipped when another
      // prefix token reaches it.
      if (b < min_size || b > max_size) continue;
      const uint32_t* other = ranks_.data() + set.offset;
      size_t inter = 0;
      // This is a merge of two ascending rank arrays. Unknown query tokens are absent from ranks,
      // so they never count toward the intersection.
      for (size_t x = 0, y = 0; x < ranks.size() && y < b;) {
        if (ranks[x] < other[y]) {
          ++x;
        } else if (other[y] < ranks[x]) {
          ++y;
        } else {
          ++inter, ++x, ++y;
        }
      }
      // a still counts unknown tokens in the union. Example: a = 4 with one unknown token, b = 5
      // and inter 3 give 3 / 6 = 0.5.
      const double similarity = static_cast<double>(inter) / static_cast<double>(a + b - inter);
      if (similarity < threshold_) continue;
      const double score = factor * similarity;
      // Beats keeps the earlier item among equal scores, which matches a scan in list order.
      if (Beats(score, set.item, best)) best = {set.item, score};
    }
  }
  return best;
}

}  // namespace vantrel::analysis
