/*
 * Checks VisitedSet against std::unordered_set over 50,000 inserts from a fixed seed, so every run
 * sees the same values. Insert must report true exactly when a digest is new, and size,
 * membership, random lookups and a memory lower bound are compared afterwards. A separate case
 * pins the empty set.
 */
#include "crawler/visited_set.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

namespace vantrel::crawler {
namespace {

TEST(VisitedSet, AgreesWithAReferenceSetThroughGrowth) {
  VisitedSet set;
  std::unordered_set<uint64_t> reference;
  std::mt19937_64 rng(7);
  // Small values collide often; zero is a legal digest.
  for (int i = 0; i < 50000; ++i) {
    // A third of the values fall below 1000, so repeats and zero are both exercised.
    uint64_t d = (i % 3 == 0) ? rng() % 1000 : rng();
    EXPECT_EQ(set.Insert(d), reference.insert(d).second) << d;
  }
  EXPECT_EQ(set.Size(), reference.size());
  for (uint64_t d : reference) ASSERT_TRUE(set.Contains(d));
  for (int i = 0; i < 1000; ++i) {
    uint64_t d = rng();
    EXPECT_EQ(set.Contains(d), reference.count(d) == 1);
  }
  EXPECT_TRUE(set.Contains(0));
  // MemoryBytes must cover at least eight bytes per stored digest.
  EXPECT_GE(set.MemoryBytes(), set.Size() * sizeof(uint64_t));
}

TEST(VisitedSet, EmptySet) {
  VisitedSet set;
  EXPECT_FALSE(set.Contains(0));
  EXPECT_FALSE(set.Contains(42));
  EXPECT_EQ(set.Size(), 0u);
  EXPECT_EQ(set.MemoryBytes(), 0u);
}

}  // namespace
}  // namespace vantrel::crawler
