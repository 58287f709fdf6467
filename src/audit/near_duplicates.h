// Near-duplicate search over 64-bit content fingerprints: every pair of
// fingerprints whose Hamming distance is at most a small bound.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vantrel::audit {

// Two fingerprints at this distance or less count as near duplicates.
inline constexpr int kNearDuplicateMaxDistance = 6;

// A pair of positions in the fingerprint list, first < second.
struct NearPair {
  uint32_t first = 0;
  uint32_t second = 0;
  int distance = 0;

  friend bool operator==(const NearPair&, const NearPair&) = default;
};

// Compares every pair: quadratic, kept as the reference the index is
// checked against. Pairs come in (first, second) order.
std::vector<NearPair> FindNearPairsPairwise(std::span<const uint64_t> fingerprints, int max_distance);

// The same pairs, in the same order, found through an index. The 64 bits
// are cut into eight bytes; two fingerprints within distance 6 differ in at
// most six bytes, so they agree exactly on at least two. One table per pair
// of byte positions (28 tables) buckets the fingerprints by those two bytes,
// and only fingerprints sharing a bucket are compared. A pair that agrees
// on several byte pairs is kept only in the table of its first two equal
// bytes, so every pair is found once. Bounds above 6 fall back to the
// pairwise scan.
std::vector<NearPair> FindNearPairsIndexed(std::span<const uint64_t> fingerprints, int max_distance);

// Hands each of those pairs to visit as it is found, in no set order,
// without collecting them: a site of near-copies has pairs by the square of
// its pages (4.5 million for 3,000 pages).
void VisitNearPairs(std::span<const uint64_t> fingerprints, int max_distance,
                    const std::function<void(const NearPair&)>& visit);

}  // namespace vantrel::audit
