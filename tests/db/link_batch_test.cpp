// The packed batch a crawl hands the store: every link reads back as it
// went in, across packing from records and appending batches.
#include "db/link_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::db {
namespace {

CrawlEdge Edge(std::string crawl, std::string from, int64_t from_hash, std::string to, int64_t to_hash,
               std::string anchor, std::string rel, int64_t position, bool internal) {
  CrawlEdge e;
  e.CrawlID = std::move(crawl);
  e.SourceURL = std::move(from);
  e.SourceHash = from_hash;
  e.TargetURL = std::move(to);
  e.TargetHash = to_hash;
  e.AnchorText = std::move(anchor);
  e.Rel = std::move(rel);
  e.Position = position;
  e.IsInternal = internal;
  return e;
}

void ExpectSame(const LinkBatch& batch, const std::vector<CrawlEdge>& edges) {
  ASSERT_EQ(batch.size(), edges.size());
  for (size_t i = 0; i < edges.size(); ++i) {
    SCOPED_TRACE(i);
    const LinkBatch::Link l = batch[i];
    const CrawlEdge& e = edges[i];
    EXPECT_EQ(l.crawl_id, e.CrawlID);
    EXPECT_EQ(l.source_url, e.SourceURL);
    EXPECT_EQ(l.target_url, e.TargetURL);
    EXPECT_EQ(l.anchor_text, e.AnchorText);
    EXPECT_EQ(l.rel, e.Rel);
    EXPECT_EQ(l.source_hash, e.SourceHash);
    EXPECT_EQ(l.target_hash, e.TargetHash);
    EXPECT_EQ(l.position, e.Position);
    EXPECT_EQ(l.is_internal, e.IsInternal);
    EXPECT_EQ(batch.SourceCrawlID(batch.SourceOf(i)), e.CrawlID);
    EXPECT_EQ(batch.SourceURL(batch.SourceOf(i)), e.SourceURL);
  }
}

// Two crawls, a source seen again after another one, a source whose hash
// changes within its run, empty texts, a NUL byte and positions outside
// the usual codes.
std::vector<CrawlEdge> Records() {
  return {
      Edge("c1", "/a", 1, "/b", 2, "B", "", 0, true),
      Edge("c1", "/a", 1, "", 0, "", "nofollow", 5, false),
      Edge("c1", "/a", 7, "/c", 3, std::string("x\0y", 3), "", -4, true),
      Edge("c1", "/b", 2, "/a", 1, "A", "sponsored ugc", 1 << 20, true),
      Edge("c2", "/b", 2, "/a", 1, "A", "", 2, true),
      Edge("c1", "/a", 1, "https://ext.test/", 9, "Out", "", 3, false),
  };
}

TEST(LinkBatchTest, PacksRecordsAndAppendsBatchesWithoutLosingAField) {
  const std::vector<CrawlEdge> records = Records();
  const LinkBatch packed = LinkBatch::From(records);
  ExpectSame(packed, records);
  // A new run wherever the crawl, the source URL or its hash changes.
  EXPECT_EQ(packed.SourceCount(), 5u);

  // Appending moves every text and run of the appended batch; the batch
  // appended to may be empty or already hold links.
  LinkBatch joined;
  joined.Append(LinkBatch{});
  joined.Append(packed);
  LinkBatch by_hand;
  by_hand.AddSource("c3", "/z", 26);
  by_hand.AddLink("/y", 25, "Y", "", 4, true);
  by_hand.AddLink("", 0, "", "", 0, false);
  joined.Append(by_hand);
  joined.Append(packed);
  std::vector<CrawlEdge> expected = records;
  expected.push_back(Edge("c3", "/z", 26, "/y", 25, "Y", "", 4, true));
  expected.push_back(Edge("c3", "/z", 26, "", 0, "", "", 0, false));
  expected.insert(expected.end(), records.begin(), records.end());
  ExpectSame(joined, expected);

  // After clearing, the next links read back alone.
  joined.clear();
  EXPECT_TRUE(joined.empty());
  joined.Append(by_hand);
  ExpectSame(joined, {expected[6], expected[7]});
}

TEST(LinkBatchTest, ALinkNeedsItsSource) {
  LinkBatch batch;
  EXPECT_THROW(batch.AddLink("/b", 2, "", "", 0, true), std::logic_error);
}

}  // namespace
}  // namespace vantrel::db
