/*
 * Checks FindDuplicateGroups: pages that share a ContentHash form exact groups, and pages whose
 * SimHash values lie within a bit distance of each other are chained into near groups. Describe
 * flattens the groups to strings, so one assertion compares each group's kind, order and members.
 */
#include "analysis/duplicate_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::analysis {
namespace {

// The defaults give a 200, indexable, 100-word page.
db::CrawlNode Page(const std::string& url, const std::string& hash, int64_t simhash, double score = 0,
                   int64_t status = 200, bool indexable = true, int64_t words = 100) {
  return {.URL = url, .StatusCode = status, .VisibleWordCount = words, .IsIndexable = indexable,
          .ContentHash = hash, .SimHash = simhash, .LinkScore = score};
}

// "kind:url,url" per group.
std::vector<std::string> Describe(const DuplicateSummary& s) {
  std::vector<std::string> out;
  for (const auto& g : s.Groups) {
    std::string d = g.Exact ? "exact:" : "near:";
    for (size_t i = 0; i < g.Pages.size(); ++i) d += (i ? "," : "") + g.Pages[i].URL;
    out.push_back(d);
  }
  return out;
}

TEST(DuplicateGroupsTest, GroupsExactCopiesThenNearOnesJoinedThroughTheirPairs) {
  const int64_t base = 0x0F0F0F0F0F0F0F0F;
  const std::vector<db::CrawlNode> nodes = {
      Page("e1", "h", 0x1, 5), Page("e2", "h", 0x2, 9), Page("e3", "h", 0x3),
      // Excluded from every group: not 200, not indexable, too short.
      Page("x404", "h", base, 0, 404), Page("xnoindex", "h", base, 0, 200, false), Page("xshort", "h", base, 0, 200, true, 10),
      // n1-n2 and n2-n3 within the bound, n1-n3 not: one group through n2.
      Page("n1", "a", base), Page("n2", "b", base ^ 0x3F), Page("n3", "c", base ^ 0xFFF),
      Page("alone", "d", ~base),
      Page("m1", "f", 0x7000000000000000), Page("m2", "g", 0x7000000000000001),
  };
  const auto s = FindDuplicateGroups(nodes);
  // Exact members come in LinkScore order: 9, then 5, then 0. n1 and n2 differ in 6 bits, n2 and
  // n3 in 6, and n1 and n3 in 12, so the bound lies between 6 and 11 and n1 reaches n3 only
  // through n2. MaxDistance 6 is the widest pair that was joined.
  const std::vector<std::string> want = {"exact:e2,e1,e3", "near:n1,n2,n3", "near:m1,m2"};
  EXPECT_EQ(Describe(s), want);
  EXPECT_EQ(s.ExactGroups, 1);
  EXPECT_EQ(s.NearGroups, 2);
  EXPECT_EQ(s.ExactPages, 3);
  EXPECT_EQ(s.NearPages, 5);
  EXPECT_EQ(s.Groups[1].MaxDistance, 6);
  EXPECT_EQ(s.Groups[0].ContentHash, "h");
}

TEST(DuplicateGroupsTest, NoGroupsWithoutSharedContent) {
  // 0x1 and ~0x1 differ in all 64 bits.
  EXPECT_TRUE(FindDuplicateGroups({Page("a", "1", 0x1), Page("b", "2", ~0x1LL)}).Groups.empty());
  EXPECT_TRUE(FindDuplicateGroups({}).Groups.empty());
}

}  // namespace
}  // namespace vantrel::analysis
