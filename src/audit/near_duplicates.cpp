#include "audit/near_duplicates.h"

#include <algorithm>
#include <bit>

namespace vantrel::audit {
namespace {

constexpr int kBytes = 8;
constexpr size_t kBucketCount = 1 << 16;

// Bit k is set when byte k of x is zero, that is when the two fingerprints
// whose XOR is x agree on byte k.
unsigned EqualBytes(uint64_t x) {
  unsigned mask = 0;
  for (int k = 0; k < kBytes; ++k) {
    if (((x >> (8 * k)) & 0xff) == 0) mask |= 1u << k;
  }
  return mask;
}

uint32_t BucketKey(uint64_t fp, int p, int q) {
  return static_cast<uint32_t>(((fp >> (8 * p)) & 0xff) << 8 | ((fp >> (8 * q)) & 0xff));
}

}  // namespace

std::vector<NearPair> FindNearPairsPairwise(std::span<const uint64_t> fingerprints, int max_distance) {
  std::vector<NearPair> pairs;
  const size_t n = fingerprints.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      int d = std::popcount(fingerprints[i] ^ fingerprints[j]);
      if (d <= max_distance) pairs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j), d});
    }
  }
  return pairs;
}

void VisitNearPairs(std::span<const uint64_t> fingerprints, int max_distance,
                    const std::function<void(const NearPair&)>& visit) {
  // Beyond six differing bytes two equal ones are no longer guaranteed.
  if (max_distance > kBytes - 2) {
    for (const NearPair& pair : FindNearPairsPairwise(fingerprints, max_distance)) visit(pair);
    return;
  }
  const size_t n = fingerprints.size();
  if (n < 2 || max_distance < 0) return;

  // Counting sort per table: stable, so positions stay ascending inside a
  // bucket and every pair comes out as (smaller, larger).
  std::vector<uint32_t> starts(kBucketCount + 1);
  std::vector<uint32_t> order(n);
  std::vector<uint64_t> sorted(n);
  for (int p = 0; p < kBytes; ++p) {
    for (int q = p + 1; q < kBytes; ++q) {
      std::fill(starts.begin(), starts.end(), 0);
      for (uint64_t fp : fingerprints) ++starts[BucketKey(fp, p, q) + 1];
      for (size_t b = 1; b <= kBucketCount; ++b) starts[b] += starts[b - 1];
      std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
      for (size_t i = 0; i < n; ++i) {
        uint32_t slot = next[BucketKey(fingerprints[i], p, q)]++;
        order[slot] = static_cast<uint32_t>(i);
        sorted[slot] = fingerprints[i];
      }
      const unsigned table_bytes = (1u << p) | (1u << q);
      for (size_t b = 0; b < kBucketCount; ++b) {
        const uint32_t begin = starts[b], end = starts[b + 1];
        for (uint32_t a = begin; a + 1 < end; ++a) {
          const uint64_t fa = sorted[a];
          for (uint32_t c = a + 1; c < end; ++c) {
            const uint64_t x = fa ^ sorted[c];
            const int d = std::popcount(x);
            if (d > max_distance) continue;
            // Keep the pair only in the table of its two lowest equal bytes.
            const unsigned equal = EqualBytes(x);
            const unsigned without_lowest = equal & (equal - 1);
            const unsigned beyond_second = without_lowest & (without_lowest - 1);
            if ((equal & ~beyond_second) != table_bytes) continue;
            visit({order[a], order[c], d});
          }
        }
      }
    }
  }
}

std::vector<NearPair> FindNearPairsIndexed(std::span<const uint64_t> fingerprints, int max_distance) {
  std::vector<NearPair> pairs;
  VisitNearPairs(fingerprints, max_distance, [&pairs](const NearPair& pair) { pairs.push_back(pair); });
  std::sort(pairs.begin(), pairs.end(), [](const NearPair& x, const NearPair& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  });
  return pairs;
}

}  // namespace vantrel::audit
