// The whole-crawl exports written page by page from a real SQLite store:
// the text must be the document (or CSV) of all the records, the same
// however the sink is fed, across page boundaries and limits, and the
// export must stop when its receiver goes.
#include "service/dataset_export.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/sqlite_store.h"
#include "export/issues_csv.h"
#include "support/fixture_server.h"

namespace vantrel::service {
namespace {

const core::Context bg = core::Context::Background();
// Every fixture row is saved under this one crawl ID.
constexpr const char* kCrawl = "crawl_export";

class DatasetExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh SQLite file per test keeps crawls from leaking between tests.
    auto s = db::NewSQLiteStore(dir_.File("export.db"));
    ASSERT_TRUE(s) << s.error().Message();
    store_ = std::move(*s);
  }

  // Enough nodes and issues to span several pages, with text that JSON and
  // CSV must escape.
  void Fill(int nodes, int issues) {
    std::vector<db::CrawlNode> batch;
    for (int i = 0; i < nodes; ++i) {
      db::CrawlNode n;
      n.CrawlID = kCrawl;
      n.URL = "https://site.example/p/" + std::to_string(i);
      n.NormalizedURL = n.URL;
      // Every seventh node, starting with node 0, is a 404 and so not indexable.
      n.StatusCode = i % 7 == 0 ? 404 : 200;
      // The quote, tab, angle bracket and ampersand must pass through JSON escaping intact.
      n.Title = "Page \"" + std::to_string(i) + "\"\t<b>&";
      n.IsIndexable = n.StatusCode == 200;
      batch.push_back(std::move(n));
    }
    ASSERT_TRUE(store_->SaveNodesBatch(bg, batch));
    std::vector<db::AuditIssue> found;
    for (int i = 0; i < issues; ++i) {
      db::AuditIssue is;
      is.CrawlID = kCrawl;
      // Issues are spread round-robin over the node URLs.
      is.URL = "https://site.example/p/" + std::to_string(i % nodes);
      is.Category = "metadata";
      is.Severity = i % 3 == 0 ? "critical" : "warning";
      is.RuleID = "TITLE_TOO_LONG";
      // Starts with "=" and holds quotes, a comma and a newline; the expected CSV for it comes
      // from GenerateIssuesCSV.
      is.Message = "=cmd|' /C calc'!A0, \"quoted\"\nnext line";
      is.ImpactScore = (i * 37) % 100;
      found.push_back(std::move(is));
    }
    ASSERT_TRUE(store_->SaveIssuesBatch(bg, found));
  }

  testing::TempDir dir_;
  std::unique_ptr<db::Store> store_;
};

TEST_F(DatasetExportTest, CrawlJSONHoldsEveryRecordInTheIndentedLayout) {
  // Two full pages plus 17 makes three node pages, the last one partial; the issues run one page
  // plus 5.
  const int kNodes = 2 * kExportPageRecords + 17;
  Fill(kNodes, kExportPageRecords + 5);
  // A fixed time with milliseconds, so exported_at is deterministic; it is written in UTC with
  // three fractional digits.
  const core::Time at = core::Time::FromUnixNanos(1'767'225'600'123'000'000);

  // Streamed in the pieces the writer makes, and collected whole.
  std::string streamed;
  int pieces = 0;
  // Returning true keeps the writer going, and each call counts as one piece.
  ASSERT_TRUE(WriteCrawlJSON(bg, *store_, kCrawl, [&](std::string_view p) {
    ++pieces;
    streamed.append(p);
    return true;
  }, at));
  std::string whole;
  ASSERT_TRUE(WriteCrawlJSON(bg, *store_, kCrawl, StringSink(whole), at));
  EXPECT_EQ(streamed, whole);
  // Matching text from more than one piece shows the document is written incrementally, not
  // assembled and sent once.
  EXPECT_GT(pieces, 1);

  auto doc = core::ParseJSON(whole);
  ASSERT_TRUE(doc) << doc.error().Message();
  // Exactly the two-space layout of the JSON library, keys in order.
  EXPECT_EQ(core::DumpJSON(*doc, {.indent = 2}), whole);
  std::vector<std::string> keys;
  for (auto it = doc->begin(); it != doc->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"crawl_id", "exported_at", "issues", "nodes", "stats", "summary",
                                            "total_nodes"}));
  EXPECT_EQ((*doc)["exported_at"], "2026-01-01T00:00:00.123Z");

  // Every node once, in stored order, as the store gives them.
  auto all = store_->GetAllNodes(bg, kCrawl);
  ASSERT_TRUE(all);
  ASSERT_EQ((*doc)["nodes"].size(), all->size());
  EXPECT_EQ((*doc)["total_nodes"], kNodes);
  for (size_t i = 0; i < all->size(); ++i) ASSERT_EQ((*doc)["nodes"][i], db::ToJson((*all)[i])) << i;
  // The same issue limit the export uses, so both sides hold the same issues.
  auto issues = store_->QueryIssues(bg, {.CrawlID = kCrawl, .Limit = kDatasetIssueLimit});
  ASSERT_TRUE(issues);
  ASSERT_EQ((*doc)["issues"].size(), issues->items.size());
  for (size_t i = 0; i < issues->items.size(); ++i) ASSERT_EQ((*doc)["issues"][i], db::ToJson(issues->items[i]));
  EXPECT_TRUE((*doc)["stats"].is_object());
  EXPECT_TRUE((*doc)["summary"].is_object());
}

TEST_F(DatasetExportTest, UnknownCrawlIsAnEmptyDocument) {
  std::string text;
  // A crawl with nothing stored is not an error: it yields a valid document with empty arrays and
  // a zero total.
  ASSERT_TRUE(WriteCrawlJSON(bg, *store_, "nope", StringSink(text)));
  auto doc = core::ParseJSON(text);
  ASSERT_TRUE(doc) << text;
  EXPECT_EQ(core::DumpJSON(*doc, {.indent = 2}), text);
  EXPECT_EQ((*doc)["nodes"], core::Json::array());
  EXPECT_EQ((*doc)["issues"], core::Json::array());
  EXPECT_EQ((*doc)["total_nodes"], 0);
}

TEST_F(DatasetExportTest, IssuesCSVIsTheCSVOfTheFirstIssuesUpToTheLimit) {
  Fill(50, 2 * kExportPageRecords + 3);
  // The limits fall inside the first page, exactly at a page, one past it, and at the dataset cap.
  for (int limit : {10, kExportPageRecords, kExportPageRecords + 1, kDatasetIssueLimit}) {
    std::string text;
    ASSERT_TRUE(WriteIssuesCSV(bg, *store_, kCrawl, StringSink(text), limit));
    auto issues = store_->QueryIssues(bg, {.CrawlID = kCrawl, .Limit = limit});
    ASSERT_TRUE(issues);
    auto expected = exports::GenerateIssuesCSV(issues->items);
    ASSERT_TRUE(expected);
    EXPECT_EQ(text, *expected) << "limit " << limit;
  }
}

TEST_F(DatasetExportTest, AReceiverThatLeavesEndsTheExport) {
  Fill(3 * kExportPageRecords, 10);
  int pieces = 0;
  // The sink refuses on its second call, and the export stops there with kReceiverGone rather than
  // calling again.
  auto st = WriteCrawlJSON(bg, *store_, kCrawl, [&](std::string_view) { return ++pieces < 2; });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), kReceiverGone);
  EXPECT_EQ(pieces, 2);
}

TEST_F(DatasetExportTest, ANodeLoadFailureComesBackBeforeAnythingIsWritten) {
  // With the store closed, the node load fails and both exports return the error without ever
  // calling the sink.
  ASSERT_TRUE(store_->Close());
  bool wrote = false;
  auto st = WriteCrawlJSON(bg, *store_, kCrawl, [&](std::string_view) { return wrote = true; });
  EXPECT_FALSE(st);
  EXPECT_FALSE(wrote);
  auto csv = WriteIssuesCSV(bg, *store_, kCrawl, [&](std::string_view) { return wrote = true; });
  EXPECT_FALSE(csv);
  EXPECT_FALSE(wrote);
}

}  // namespace
}  // namespace vantrel::service
