// The compact link form: interning and the conversion from records.
#include "db/edge_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::db {
namespace {

TEST(TextPoolTest, EqualTextsShareAnIdAcrossGrowth) {
  TextPool pool;
  // The empty text interned first gets ID 0, and Find on an unknown text returns kNone instead of
  // adding it.
  EXPECT_EQ(pool.Intern(""), 0u);
  EXPECT_EQ(pool.Find("/a"), TextPool::kNone);
  // Texts that share prefixes, differ only in case or hold a NUL byte, and
  // enough of them to grow the table several times.
  std::vector<std::string> texts = {"/a", "/A", "/a/", std::string("/a\0b", 4), std::string("/a\0c", 4)};
  for (int i = 0; i < 2000; ++i) texts.push_back("https://s.test/page-" + std::to_string(i));
  std::vector<uint32_t> ids;
  for (const std::string& t : texts) ids.push_back(pool.Intern(t));
  // The extra one is the empty text interned first.
  ASSERT_EQ(pool.size(), texts.size() + 1);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pool.Intern(texts[i]), ids[i]);
    EXPECT_EQ(pool.Find(texts[i]), ids[i]);
    EXPECT_EQ(pool.Text(ids[i]), texts[i]);
  }
  EXPECT_EQ(pool.size(), texts.size() + 1) << "interning again adds nothing";
  EXPECT_EQ(pool.Find(""), 0u);
}

TEST(EdgeTableTest, FromKeepsEveryLinkInOrder) {
  auto edge = [](std::string from, std::string to, std::string anchor, std::string rel, int64_t position,
                 bool internal) {
    CrawlEdge e;
    e.SourceURL = std::move(from);
    e.TargetURL = std::move(to);
    e.AnchorText = std::move(anchor);
    e.Rel = std::move(rel);
    e.Position = position;
    e.IsInternal = internal;
    return e;
  };
  constexpr int64_t kHuge = (int64_t{1} << 16) + 3;  // would read as main content if truncated
  // Records 0 and 2 are identical, and both must stay, so From does not merge duplicates.
  const std::vector<CrawlEdge> records = {
      edge("/a", "/b", "B", "", 3, true),
      edge("/b", "/a", "", "nofollow", 0, false),
      edge("/a", "/b", "B", "", 3, true),
      edge("/a", "", "", "redirect", kHuge, true),
      edge("/b", "/c", "/a", "", -kHuge, true),
      edge("/c", "/a", "", "", 5, true),  // the last position code
      edge("/c", "/b", "", "", 6, false),
  };
  const EdgeTable table = EdgeTable::From(records);
  ASSERT_EQ(table.edges.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const EdgeRef& e = table.edges[i];
    EXPECT_EQ(table.Source(e), records[i].SourceURL);
    EXPECT_EQ(table.Target(e), records[i].TargetURL);
    EXPECT_EQ(table.Anchor(e), records[i].AnchorText);
    EXPECT_EQ(table.Rel(e), records[i].Rel);
    EXPECT_EQ(e.is_internal(), records[i].IsInternal);
  }
  // Positions 0, 3 and 5 are kept, while 6, kHuge and -kHuge all read back as kOtherPosition.
  EXPECT_EQ(table.edges[0].position(), 3);
  EXPECT_EQ(table.edges[1].position(), 0);
  EXPECT_EQ(table.edges[3].position(), EdgeRef::kOtherPosition);
  EXPECT_EQ(table.edges[4].position(), EdgeRef::kOtherPosition);
  EXPECT_EQ(table.edges[5].position(), 5);
  EXPECT_EQ(table.edges[6].position(), EdgeRef::kOtherPosition);
  // The anchor "/a" and the source "/a" get the same ID.
  EXPECT_EQ(table.edges[4].anchor, table.edges[0].source) << "one pool for URLs and anchors";
  EXPECT_EQ(table.texts.size(), 7u);  // "", /a, /b, B, nofollow, redirect, /c
}

}  // namespace
}  // namespace vantrel::db
