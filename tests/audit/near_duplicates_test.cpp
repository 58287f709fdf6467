#include "audit/near_duplicates.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

namespace vantrel::audit {
namespace {

// Flips `count` distinct bits of fp chosen by rng.
uint64_t FlipBits(uint64_t fp, int count, std::mt19937_64& rng) {
  uint64_t mask = 0;
  while (std::popcount(mask) < count) mask |= uint64_t{1} << (rng() % 64);
  return fp ^ mask;
}

std::vector<uint64_t> Random(size_t n, std::mt19937_64& rng) {
  std::vector<uint64_t> fps(n);
  for (auto& fp : fps) fp = rng();
  return fps;
}

// Groups of fingerprints scattered 0 to 9 bits around a few centres, so
// distances on both sides of the bound are common.
std::vector<uint64_t> Clustered(size_t n, std::mt19937_64& rng) {
  std::vector<uint64_t> centres = Random(20, rng);
  std::vector<uint64_t> fps(n);
  for (auto& fp : fps) fp = FlipBits(centres[rng() % centres.size()], static_cast<int>(rng() % 10), rng);
  return fps;
}

// Inputs that strain the index: bits flipped in exactly six different
// bytes (only one byte pair agrees), every pair of bytes as the agreeing
// one, repeated fingerprints, a shared prefix that puts everything in one
// bucket of some tables, and pairs at exactly 6 and 7 bits.
std::vector<uint64_t> Adversarial(std::mt19937_64& rng) {
  std::vector<uint64_t> fps;
  const uint64_t base = rng();
  for (int p = 0; p < 8; ++p) {
    for (int q = p + 1; q < 8; ++q) {
      uint64_t fp = base;
      for (int k = 0; k < 8; ++k) {
        if (k != p && k != q) fp ^= uint64_t{1} << (8 * k + static_cast<int>(rng() % 8));
      }
      fps.push_back(fp);
    }
  }
  for (int i = 0; i < 20; ++i) fps.push_back(base);
  for (int i = 0; i < 60; ++i) fps.push_back((base & 0xffff'ffff'0000'0000ULL) | (rng() & 0xffff'ffffULL));
  for (int i = 0; i < 40; ++i) fps.push_back(FlipBits(base, 6 + i % 2, rng));
  fps.push_back(0);
  fps.push_back(~uint64_t{0});
  return fps;
}

TEST(NearPairs, IndexFindsExactlyThePairwisePairsInOrder) {
  std::mt19937_64 rng(42);
  struct Case {
    std::string name;
    std::vector<uint64_t> fps;
  };
  const std::vector<Case> cases = {
      {"random", Random(3000, rng)},
      {"clustered", Clustered(2000, rng)},
      {"adversarial", Adversarial(rng)},
      {"empty", {}},
      {"single", {123}},
  };
  for (const Case& c : cases) {
    for (int d : {0, 3, 6, 7}) {
      SCOPED_TRACE(c.name + " max distance " + std::to_string(d));
      std::vector<NearPair> expected = FindNearPairsPairwise(c.fps, d);
      EXPECT_EQ(FindNearPairsIndexed(c.fps, d), expected);
    }
  }
}

TEST(NearPairs, BoundIsInclusive) {
  const std::vector<uint64_t> fps = {0, 0b111111, 0b1111111};
  const std::vector<NearPair> expected = {{0, 1, 6}, {1, 2, 1}};
  EXPECT_EQ(FindNearPairsIndexed(fps, kNearDuplicateMaxDistance), expected);
}

}  // namespace
}  // namespace vantrel::audit
