// The crawl store against real database files in a temporary directory.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/hash.h"
#include "db/sqlite_store.h"
#include "old_layouts.h"
#include "support/fixture_server.h"

using namespace vantrel;
using namespace vantrel::db;
using core::Context;
using vantrel::testing::TempDir;

namespace {

// Test node with fixed size and time. NormalizedURL equals URL so lookups by URL hit it, and only
// status 200 counts as indexable.
CrawlNode Node(const std::string& crawl, const std::string& url, int64_t status = 200, int64_t depth = 1) {
  CrawlNode n;
  n.CrawlID = crawl;
  n.URL = url;
  n.NormalizedURL = url;
  n.StatusCode = status;
  n.StatusText = "OK";
  n.Title = "Title of " + url;
  n.H1 = "Heading";
  n.Depth = depth;
  n.SizeBytes = 1000;
  n.ResponseTimeMs = 10;
  n.IsIndexable = status == 200;
  return n;
}

// Test issue, always in the metadata category, with a message derived from the rule ID.
AuditIssue Issue(const std::string& crawl, const std::string& url, const std::string& rule, const char* severity,
                 double impact = 0) {
  AuditIssue i;
  i.CrawlID = crawl;
  i.URL = url;
  i.Category = IssueCategory::kMetadata;
  i.Severity = severity;
  i.RuleID = rule;
  i.Message = rule + " message";
  i.ImpactScore = impact;
  return i;
}

// Declared ahead because OpenStore and the tests use them before their definitions further down.
void Exec(const std::string& path, const std::string& sql);
int64_t QueryInt(const std::string& path, const std::string& sql);

// The layout a test's database files start from: every test runs on a new
// file and on empty files of earlier layouts, upgraded when first opened.
const char* g_start_layout = nullptr;

// If a start layout is set and the file does not exist yet, it is first created with that older
// schema, so Open has to upgrade it. An existing file is opened as is, so a second open in one
// test does not lay the schema down again. On failure the test is marked failed and null is
// returned.
std::unique_ptr<SQLiteStore> OpenStore(const std::string& path) {
  if (g_start_layout != nullptr && !std::filesystem::exists(path)) Exec(path, g_start_layout);
  auto s = SQLiteStore::Open(path);
  EXPECT_TRUE(s) << (s ? "" : s.error().Message());
  return s ? std::move(*s) : nullptr;
}

// Runs one or more statements on a connection of its own, apart from any store. The ASSERT returns
// early from this void function if the file cannot be opened.
void Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// Needs at least two nodes, since the one edge links node 0 to node 1. It also adds one warning
// issue on node 0.
void SaveCrawl(Store& s, const std::string& crawl, int nodes) {
  std::vector<CrawlNode> batch;
  for (int i = 0; i < nodes; ++i) batch.push_back(Node(crawl, "https://" + crawl + "/p" + std::to_string(i)));
  ASSERT_TRUE(s.SaveNodesBatch(Context::Background(), batch));
  // The edge is built positionally: a zero first field, then crawl, source and target, with every
  // later field at its default.
  ASSERT_TRUE(s.SaveEdgesBatch(Context::Background(), {CrawlEdge{0, crawl, batch[0].URL, batch[1].URL}}));
  ASSERT_TRUE(s.SaveIssuesBatch(Context::Background(), {Issue(crawl, batch[0].URL, "TITLE_MISSING", "warning")}));
}

const Context bg = Context::Background();

}  // namespace

struct StartLayout {
  const char* name;
  const char* sql;  // null for a new file
};

class StoreTest : public ::testing::TestWithParam<StartLayout> {
 protected:
  // The global is how OpenStore learns the layout. TearDown clears it so the non-parameterised
  // tests further down start from new files.
  void SetUp() override { g_start_layout = GetParam().sql; }
  void TearDown() override { g_start_layout = nullptr; }
};

// Each StoreTest case runs three times, named New, Released and First after the layout the file
// starts from.
INSTANTIATE_TEST_SUITE_P(Layouts, StoreTest,
                         ::testing::Values(StartLayout{"New", nullptr},
                                           StartLayout{"Released", vantrel::testing::kReleasedLayout},
                                           StartLayout{"First", vantrel::testing::kFirstLayout}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(StoreTest, NodeUpsertKeepsFirstUrlDepthAndTime) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  CrawlNode first = Node("c1", "https://a.test/x", 200, 1);
  // The nanosecond part (5) must survive the round trip for the equality check below.
  first.CreatedAt = core::Time::FromUnix(1700000000, 5);
  ASSERT_TRUE(store->SaveNodesBatch(bg, {first}));
  CrawlNode second = Node("c1", "https://a.test/x", 404, 7);
  // The normalised URL is the same, so this saves onto the same row. The differing URL must not
  // replace the stored one.
  second.URL = "https://A.test/x?again";
  second.Title = "Changed";
  second.LinkScore = 12.5;
  second.CreatedAt = core::Time::FromUnix(1800000000);
  ASSERT_TRUE(store->SaveNodesBatch(bg, {second}));

  // The upsert keeps URL, depth and creation time from the first save and takes status, title and
  // link score from the second.
  auto got = store->GetNodeByURL(bg, "c1", "https://a.test/x");
  // The outer result says whether the read worked, and the inner optional says whether a row was
  // found.
  ASSERT_TRUE(got && got->has_value());
  const CrawlNode& n = **got;
  EXPECT_EQ(n.URL, "https://a.test/x");
  EXPECT_EQ(n.Depth, 1);
  EXPECT_EQ(n.CreatedAt, first.CreatedAt);
  EXPECT_EQ(n.StatusCode, 404);
  EXPECT_EQ(n.Title, "Changed");
  EXPECT_EQ(n.LinkScore, 12.5);
  EXPECT_GT(n.ID, 0);
  EXPECT_EQ(store->GetAllNodes(bg, "c1")->size(), 1u);

  // An unknown URL is a successful read with no value, not an error.
  auto none = store->GetNodeByURL(bg, "c1", "https://a.test/unknown");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

// The analysis read leaves out exactly the texts the analysis never reads.
TEST_P(StoreTest, AnalysisNodesLeaveOutOnlyUnreadTexts) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  CrawlNode full = Node("crawl_with_a_long_identifier", "https://a.test/page-with-a-long-path");
  full.ContentType = "text/html; charset=utf-8";
  full.H2 = "A second heading long enough to need the heap";
  full.RobotsDirectives = "noarchive, max-snippet:-1";
  full.Canonical = "https://a.test/canonical-of-the-page";
  full.MetaDescription = "A description";
  full.IndexabilityReason = "Indexable";
  full.ContentHash = "0123456789abcdef";
  full.SimHash = 42;
  full.VisibleWordCount = 300;
  full.CreatedAt = core::Time::FromUnix(1700000000);
  ASSERT_TRUE(store->SaveNodesBatch(bg, {full}));

  auto all = store->GetAllNodes(bg, full.CrawlID);
  auto analysis = store->GetAnalysisNodes(bg, full.CrawlID);
  ASSERT_TRUE(all && analysis);
  ASSERT_EQ(all->size(), 1u);
  ASSERT_EQ(analysis->size(), 1u);
  // The expected record is the full read with the five fields the analysis read leaves empty
  // cleared. Comparing JSON then requires every other field to match exactly.
  CrawlNode expected = all->front();
  // Confirms the full read really returns H2, so clearing it in the expectation tests something.
  EXPECT_EQ(expected.H2, full.H2);
  expected.CrawlID.clear();
  expected.StatusText.clear();
  expected.ContentType.clear();
  expected.H2.clear();
  expected.RobotsDirectives.clear();
  EXPECT_EQ(core::DumpJSON(ToJson(analysis->front())), core::DumpJSON(ToJson(expected)));
}

TEST_P(StoreTest, DefaultsTimesAndHashes) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  // Taken before saving, because records without a creation time must get one no earlier than
  // this.
  auto before = core::Time::Now();
  ASSERT_TRUE(store->SaveNodesBatch(bg, {Node("c", "https://a/")}));
  ASSERT_TRUE(store->SaveIssuesBatch(bg, {Issue("c", "https://a/", "R", "info")}));
  CrawlEdge e{0, "c", "https://a/", "https://a/b"};
  // An edge with an empty target, used to check what hash such a target gets.
  CrawlEdge empty_target{0, "c", "https://a/", ""};
  empty_target.IsInternal = true;
  e.IsInternal = true;
  ASSERT_TRUE(store->SaveEdgesBatch(bg, {e, empty_target}));
  EXPECT_EQ(e.SourceHash, 0) << "the caller's record is not written to";

  auto n = store->GetNodeByURL(bg, "c", "https://a/");
  EXPECT_GE((*n)->CreatedAt, before);
  auto issues = store->QueryIssues(bg, {.CrawlID = "c"});
  EXPECT_GE(issues->items[0].CreatedAt, before);
  auto edges = store->GetAllInternalEdges(bg, "c");
  ASSERT_EQ(edges->size(), 2u);
  for (const auto& got : *edges) {
    EXPECT_EQ(got.SourceHash, core::URLHash("https://a/"));
    // A target hash is the URL's hash, except that an empty target gets 0.
    EXPECT_EQ(got.TargetHash, got.TargetURL.empty() ? 0 : core::URLHash("https://a/b"));
  }
}

TEST_P(StoreTest, UpgradesAnOlderLayoutKeepingRows) {
  TempDir dir;
  const std::string path = dir.File("old.db");
  // A file of the first layout, with one row written directly into each table.
  Exec(path, vantrel::testing::kFirstLayout);
  // The node's time is text ending in "+0000 UTC m=+1.0". The test expects it to read as Unix
  // second 1704164645 plus 0.5 s, with the zone name and monotonic part ignored.
  Exec(path, R"sql(
    INSERT INTO crawl_nodes (crawl_id, url, normalized_url, status_code, title, depth, size_bytes, response_time_ms,
      is_indexable, created_at) VALUES ('old', 'https://o/', 'https://o/', 200, 'Old', 0, 10, 5, 1,
      '2024-01-02 03:04:05.5 +0000 UTC m=+1.0');
    INSERT INTO crawl_edges (crawl_id, source_url, target_url, is_internal) VALUES ('old', 'https://o/', 'https://o/a', 1);
    INSERT INTO audit_issues (crawl_id, url, category, severity, rule_id, message, created_at)
      VALUES ('old', 'https://o/', 'metadata', 'warning', 'H1_MISSING', 'm', '2024-01-02T03:04:05Z');
  )sql");
  // Two opens: the first upgrades, and the second finds an upgraded file and must read the same
  // rows.
  for (int round = 0; round < 2; ++round) {
    auto store = OpenStore(path);
    ASSERT_TRUE(store);
    auto n = store->GetNodeByURL(bg, "old", "https://o/");
    ASSERT_TRUE(n && n->has_value()) << "round " << round;
    EXPECT_EQ((*n)->Title, "Old");
    // Columns the first layout lacks read as their defaults: empty H2, sim hash 0, position 0 and
    // impact 0.
    EXPECT_EQ((*n)->H2, "");
    EXPECT_EQ((*n)->SimHash, 0);
    EXPECT_EQ((*n)->CreatedAt, core::Time::FromUnix(1704164645, 500000000));
    auto edges = store->GetAllInternalEdges(bg, "old");
    ASSERT_EQ(edges->size(), 1u);
    EXPECT_EQ((*edges)[0].Position, 0);
    auto issues = store->QueryIssues(bg, {.CrawlID = "old"});
    ASSERT_EQ(issues->total, 1);
    EXPECT_EQ(issues->items[0].ImpactScore, 0);
    auto groups = store->GetIssueGroups(bg, "old", "warning", "");
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ((*groups)[0].Count, 1);
    // Search finds the old row by its title "Old" in any letter case, so search covers rows from
    // before the upgrade.
    EXPECT_EQ(store->QueryNodes(bg, {.CrawlID = "old", .SearchQuery = "old"})->total, 1);
    // New columns are writable after the upgrade.
    ASSERT_TRUE(store->UpdateNodeMetrics(bg, "old", {{"https://o/", NodeMetrics{50, 3, 4}}}));
    EXPECT_EQ((*store->GetNodeByURL(bg, "old", "https://o/"))->InlinksCount, 3);
  }
}

// Small crawls that fetched no page with a 2xx answer (a seed that failed)
// go once a real crawl exists, with their links, texts and issues; a small
// site with real pages stays.
TEST_P(StoreTest, OpeningRemovesSmallJunkCrawlsOnlyBesideARealOne) {
  TempDir dir;
  const std::string path = dir.File("v.db");
  // A junk crawl: three nodes with statuses 0, 404 and 301, none of them 2xx, plus a link, an
  // issue and a completed state.
  auto junk = [](Store& s, const std::string& crawl) {
    std::vector<CrawlNode> nodes = {Node(crawl, "https://" + crawl + "/", 0), Node(crawl, "https://" + crawl + "/x", 404),
                                    Node(crawl, "https://" + crawl + "/y", 301)};
    ASSERT_TRUE(s.SaveNodesBatch(bg, nodes));
    ASSERT_TRUE(s.SaveEdgesBatch(bg, {CrawlEdge{0, crawl, nodes[0].URL, nodes[1].URL, 0, 0, "x", "", 0, true}}));
    ASSERT_TRUE(s.SaveIssuesBatch(bg, {Issue(crawl, nodes[0].URL, "STATUS_0", "critical")}));
    ASSERT_TRUE(s.RecordCrawlState(bg, crawl, "completed"));
  };
  {
    auto store = OpenStore(path);
    junk(*store, "junk");
    SaveCrawl(*store, "three", 3);
    SaveCrawl(*store, "seven", 7);
  }
  {
    auto store = OpenStore(path);
    // At this open only crawls of 3 and 7 nodes exist beside the junk one. The next line adds one
    // of 12.
    EXPECT_EQ(store->GetAllNodes(bg, "junk")->size(), 3u) << "no crawl of 10 nodes yet: nothing is removed";
    SaveCrawl(*store, "twelve", 12);
  }
  auto store = OpenStore(path);
  // With the 12-node crawl saved, this open removes the junk crawl along with its nodes, issues
  // and links.
  EXPECT_TRUE(store->GetAllNodes(bg, "junk")->empty());
  EXPECT_EQ(store->QueryIssues(bg, {.CrawlID = "junk"})->total, 0);
  EXPECT_EQ(store->GetSummary(bg, "junk")->TotalEdges, 0);
  // Checked on a separate connection: the crawl's row in crawls is gone, and no text or link row
  // points at a crawl that no longer exists.
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawls WHERE crawl_id = 'junk'"), 0);
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_texts WHERE crawl NOT IN (SELECT id FROM crawls)"), 0);
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_links WHERE crawl NOT IN (SELECT id FROM crawls)"), 0);
  // "three" has only three nodes, but they answered 200, so it is not junk.
  EXPECT_EQ(store->GetAllNodes(bg, "three")->size(), 3u) << "a small site with real pages stays";
  EXPECT_EQ(store->GetSummary(bg, "three")->TotalEdges, 1);
  EXPECT_EQ(store->GetAllNodes(bg, "seven")->size(), 7u);
  EXPECT_EQ(store->GetAllNodes(bg, "twelve")->size(), 12u);
}

TEST_P(StoreTest, FailedBatchLeavesDatabaseAsBefore) {
  TempDir dir;
  const std::string path = dir.File("v.db");
  OpenStore(path);
  // The trigger aborts only the insert of the second node; the first node of the same batch was
  // inserted before it.
  Exec(path, "CREATE TRIGGER reject BEFORE INSERT ON crawl_nodes WHEN NEW.url = 'https://bad/' "
             "BEGIN SELECT RAISE(ABORT, 'rejected'); END;");
  auto store = OpenStore(path);
  auto st = store->SaveNodesBatch(bg, {Node("c", "https://good/"), Node("c", "https://bad/")});
  ASSERT_FALSE(st);
  // The error names the step and the URL, followed by the trigger's RAISE message.
  EXPECT_EQ(st.error().Message(), "exec insert node (https://bad/): rejected");
  // Neither node is there, because the batch is written in one transaction that rolled back whole.
  EXPECT_TRUE(store->GetAllNodes(bg, "c")->empty());
  // The store stays usable after the rollback.
  EXPECT_TRUE(store->SaveNodesBatch(bg, {Node("c", "https://good/")}));
  EXPECT_EQ(store->GetAllNodes(bg, "c")->size(), 1u);
}

TEST_P(StoreTest, CancellationReachesTheDatabase) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  // The context is cancelled before any call, so both a read and a write must fail with a
  // cancellation error.
  auto [ctx, cancel] = core::WithCancel(bg);
  cancel();
  auto nodes = store->GetAllNodes(ctx, "c");
  ASSERT_FALSE(nodes);
  EXPECT_TRUE(core::IsCanceled(nodes.error())) << nodes.error().Message();
  auto st = store->SaveNodesBatch(ctx, {Node("c", "https://a/")});
  ASSERT_FALSE(st);
  EXPECT_TRUE(core::IsCanceled(st.error()));
  // The cancelled write left nothing behind, as a read with a live context shows.
  EXPECT_TRUE(store->GetAllNodes(bg, "c")->empty());
}

TEST_P(StoreTest, DeleteCrawlAndEmptyWrites) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  SaveCrawl(*store, "a", 6);
  SaveCrawl(*store, "b", 6);
  // An empty crawl ID, an empty node batch and an empty impact map all succeed without touching
  // the two crawls.
  EXPECT_TRUE(store->DeleteCrawl(bg, ""));
  EXPECT_TRUE(store->SaveNodesBatch(bg, {}));
  EXPECT_TRUE(store->UpdateIssueImpacts(bg, "a", {}));
  ASSERT_TRUE(store->DeleteCrawl(bg, "a"));
  // A deleted crawl reads as an empty summary, not an error, and the other crawl keeps its six
  // nodes.
  EXPECT_EQ(store->GetSummary(bg, "a")->TotalURLs, 0);
  EXPECT_EQ(store->GetIssueStats(bg, "a")->TotalIssues, 0);
  EXPECT_EQ(store->GetSummary(bg, "b")->TotalURLs, 6);
}

TEST_P(StoreTest, ManyWritersAndReadersLoseNothing) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  // 4 writers × 20 batches × 50 gives 4000 nodes, each with one internal link.
  constexpr int kWriters = 4, kBatches = 20, kPerBatch = 50;
  // Threads only tally failures in an atomic, and the main thread checks the tally after joining.
  std::atomic<int> errors{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int b = 0; b < kBatches; ++b) {
        std::vector<CrawlNode> nodes;
        std::vector<CrawlEdge> edges;
        for (int i = 0; i < kPerBatch; ++i) {
          std::string url = "https://w" + std::to_string(w) + "/" + std::to_string(b) + "/" + std::to_string(i);
          nodes.push_back(Node("crawl", url));
          edges.push_back(CrawlEdge{0, "crawl", url, url + "/next", 0, 0, "a", "", 0, true});
        }
        if (!store->SaveNodesBatch(bg, nodes) || !store->SaveEdgesBatch(bg, edges)) ++errors;
      }
    });
  }
  for (int r = 0; r < 3; ++r) {
    threads.emplace_back([&] {
      // Readers loop until the writers finish, searching, summarising and listing while rows are
      // being written.
      while (!done) {
        if (!store->QueryNodes(bg, {.CrawlID = "crawl", .SearchQuery = "w1"})) ++errors;
        if (!store->GetSummary(bg, "crawl")) ++errors;
        if (!store->ListCrawls(bg)) ++errors;
      }
    });
  }
  // Writers hold the first four slots and are joined first. Only then is done set, so the readers,
  // which spin until done, can be joined.
  for (int w = 0; w < kWriters; ++w) threads[w].join();
  done = true;
  for (size_t t = kWriters; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(errors, 0);
  auto sum = store->GetSummary(bg, "crawl");
  // Every node and every link arrived: 4000 URLs and 4000 internal links.
  EXPECT_EQ(sum->TotalURLs, kWriters * kBatches * kPerBatch);
  EXPECT_EQ(sum->InternalLinks, kWriters * kBatches * kPerBatch);
}

TEST_P(StoreTest, QueryNodesFilters) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  std::vector<CrawlNode> nodes;
  // Nine statuses (the last is 0), 150 bulk 200s and the cafe node make 160 rows in crawl c. Crawl
  // "other" adds one more 404.
  int statuses[] = {200, 204, 301, 302, 404, 410, 500, 503, 0};
  for (int i = 0; i < 9; ++i) nodes.push_back(Node("c", "https://s/" + std::to_string(statuses[i]), statuses[i]));
  for (int i = 0; i < 150; ++i) nodes.push_back(Node("c", "https://s/bulk_" + std::to_string(i)));
  CrawlNode cafe = Node("c", "https://s/cafe");
  cafe.Title = "Crème brûlée";
  cafe.H1 = "Unique heading zeta";
  nodes.push_back(cafe);
  nodes.push_back(Node("other", "https://s/404", 404));
  ASSERT_TRUE(store->SaveNodesBatch(bg, nodes));
  struct Case {
    NodeFilter f;
    int64_t total;
    size_t page;
    std::string first_url;  // of the page, when not empty
  } cases[] = {
      {{.CrawlID = "c", .StatusCode = 404}, 2, 2, "https://s/404"},
      {{.CrawlID = "c", .StatusCode = 4}, 2, 2},
      {{.CrawlID = "c", .StatusCode = 302}, 1, 1},
      {{.CrawlID = "c", .StatusCode = 3}, 2, 2},
      {{.CrawlID = "c", .StatusCode = 500}, 2, 2},
      {{.CrawlID = "c", .StatusCode = 2}, 153, 100, "https://s/200"},
      {{.CrawlID = "c", .StatusCode = 0}, 160, 100, "https://s/200"},
      {{.CrawlID = "", .StatusCode = 404}, 3, 3, "https://s/404"},
      {{.CrawlID = "c", .SearchQuery = "%"}, 160, 100},
      {{.CrawlID = "c", .SearchQuery = "BULK_1"}, 61, 61, "https://s/bulk_1"},
      {{.CrawlID = "c", .IsIndexable = false}, 8, 8},
      {{.CrawlID = "c", .Limit = 10, .Offset = 155}, 160, 5, "https://s/bulk_146"},
      {{.CrawlID = "c", .Limit = 5, .Offset = -3}, 160, 5, "https://s/200"},
      {{.CrawlID = "c", .SearchQuery = "x' OR '1'='1"}, 0, 0},
      // A search pages like the rest: the count covers every match.
      {{.CrawlID = "c", .SearchQuery = "bulk_1", .Limit = 5, .Offset = 58}, 61, 3, "https://s/bulk_147"},
      {{.CrawlID = "c", .SearchQuery = "bulk_1", .Offset = 61}, 61, 0},
      // '_' stands for one character, as in LIKE: bulk_10..19 and bulk_100..149.
      {{.CrawlID = "c", .SearchQuery = "bulk_1_"}, 60, 60, "https://s/bulk_10"},
      // Search together with the other filters.
      {{.CrawlID = "c", .StatusCode = 2, .SearchQuery = "bulk_14"}, 11, 11, "https://s/bulk_14"},
      {{.CrawlID = "c", .StatusCode = 4, .SearchQuery = "bulk"}, 0, 0},
      {{.CrawlID = "c", .SearchQuery = "s/4", .IsIndexable = false}, 2, 2, "https://s/404"},
      {{.CrawlID = "c", .SearchQuery = "s/4", .IsIndexable = true}, 0, 0},
      {{.CrawlID = "", .SearchQuery = "s/404"}, 2, 2, "https://s/404"},
      // Title and heading are searched too; letters fold only in ASCII.
      {{.CrawlID = "c", .SearchQuery = "ZETA"}, 1, 1, "https://s/cafe"},
      {{.CrawlID = "c", .SearchQuery = "crème BRÛLÉE"}, 0, 0},
      {{.CrawlID = "c", .SearchQuery = "CRèME"}, 1, 1, "https://s/cafe"},
  };
  // Worked counts for the cases. Status 2 gives 200, 204, the 150 bulk rows and cafe, 153 in all,
  // capped at a page of 100 when no limit is set. Status 0 and an empty crawl ID filter nothing.
  // "BULK_1" matches bulk_1, bulk_10..19 and bulk_100..149, 61 in all; offset 58 into those lands
  // on bulk_147 with 3 left. Offset 155 of 160 in ID order is bulk_146, and a negative offset
  // reads as 0.
  for (const auto& c : cases) {
    const std::string label =
        fmt::format("status {} search '{}' offset {}", c.f.StatusCode, c.f.SearchQuery, c.f.Offset);
    // The 8 non-indexable rows are the non-200 statuses. "ZETA" matches only through the cafe
    // heading. "CRèME" matches because only its ASCII letters need folding, while "crème BRÛLÉE"
    // would need Û and É folded and matches nothing.
    auto page = store->QueryNodes(bg, c.f);
    ASSERT_TRUE(page) << label;
    EXPECT_EQ(page->total, c.total) << label;
    ASSERT_EQ(page->items.size(), c.page) << label;
    if (!c.first_url.empty()) EXPECT_EQ(page->items[0].URL, c.first_url) << label;
    // IDs rise within each page, so with no sort column rows come in row order.
    for (size_t i = 1; i < page->items.size(); ++i) EXPECT_LT(page->items[i - 1].ID, page->items[i].ID) << label;
  }
  // A node saved again is found by its new title only.
  cafe.Title = "Renamed";
  // Saving cafe again replaces its title, and search must follow the new title and drop the old
  // one.
  ASSERT_TRUE(store->SaveNodesBatch(bg, {cafe}));
  EXPECT_EQ(store->QueryNodes(bg, {.CrawlID = "c", .SearchQuery = "brûlée"})->total, 0);
  auto renamed = store->QueryNodes(bg, {.CrawlID = "c", .SearchQuery = "renamed"});
  ASSERT_EQ(renamed->items.size(), 1u);
  EXPECT_EQ(renamed->items[0].Title, "Renamed");
}

TEST_P(StoreTest, IssuesPagesGroupsAndStats) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  std::vector<AuditIssue> issues;
  // Eight warnings with impacts 90 down to 83, two criticals at 5, one info, and a critical in
  // crawl d that must not be counted.
  for (int i = 0; i < 8; ++i) issues.push_back(Issue("c", "https://s/w" + std::to_string(i), "WARN_RULE", "warning", 90 - i));
  for (int i = 0; i < 2; ++i) issues.push_back(Issue("c", "https://s/c" + std::to_string(i), "CRIT_RULE", "critical", 5));
  issues.push_back(Issue("c", "https://s/i", "INFO_RULE", "info", 0));
  issues.push_back(Issue("d", "https://s/x", "CRIT_RULE", "critical", 100));
  ASSERT_TRUE(store->SaveIssuesBatch(bg, issues));

  auto groups = store->GetIssueGroups(bg, "c", "", "");
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 3u);
  EXPECT_EQ((*groups)[0].RuleID, "CRIT_RULE") << "critical before warning despite lower impact";
  EXPECT_EQ((*groups)[0].Count, 2);
  EXPECT_EQ((*groups)[1].RuleID, "WARN_RULE");
  EXPECT_EQ((*groups)[1].MaxImpact, 90);
  // 90 + 89 + … + 83 = (83 + 90) × 8 / 2 = 692.
  EXPECT_EQ((*groups)[1].TotalImpact, 90 + 89 + 88 + 87 + 86 + 85 + 84 + 83);
  ASSERT_TRUE((*groups)[1].SampleURLs);
  // Five samples, highest impact first: w0..w4 carry impacts 90..86.
  EXPECT_EQ(*(*groups)[1].SampleURLs,
            (std::vector<std::string>{"https://s/w0", "https://s/w1", "https://s/w2", "https://s/w3", "https://s/w4"}));
  EXPECT_EQ(store->GetIssueGroups(bg, "c", "warning", "")->size(), 1u);

  // MinImpact 86 keeps the rows at 90, 89, 88, 87 and 86, so 5 in all, while Limit 2 returns only
  // the top two.
  auto page = store->QueryIssues(bg, {.CrawlID = "c", .MinImpact = 86, .Limit = 2});
  EXPECT_EQ(page->total, 5);
  ASSERT_EQ(page->items.size(), 2u);
  EXPECT_EQ(page->items[0].ImpactScore, 90);

  auto stats = store->GetIssueStats(bg, "c");
  EXPECT_EQ(stats->CriticalCount, 2);
  EXPECT_EQ(stats->WarningCount, 8);
  EXPECT_EQ(stats->InfoCount, 1);
  // 2 + 8 + 1 = 11; crawl d's critical is not counted.
  EXPECT_EQ(stats->TotalIssues, 11);

  auto all = store->QueryIssues(bg, {.CrawlID = "c", .Limit = 100});
  // ID 999999 matches no issue. The update must still succeed and change only the known row.
  std::map<int64_t, double> impacts{{all->items[0].ID, 1.5}, {999999, 3}};
  ASSERT_TRUE(store->UpdateIssueImpacts(bg, "c", impacts));
  auto updated = store->QueryIssues(bg, {.CrawlID = "c", .RuleID = all->items[0].RuleID, .Limit = 100});
  bool found = false;
  for (const auto& i : updated->items) found |= (i.ID == all->items[0].ID && i.ImpactScore == 1.5);
  EXPECT_TRUE(found);
}

TEST_P(StoreTest, IssueGroupsFilterAndAggregateEachRule) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  auto issue = [](const std::string& url, const std::string& rule, const char* severity, const char* category,
                  const std::string& message, const std::string& details, double impact) {
    AuditIssue i = Issue("c", url, rule, severity, impact);
    i.Category = category;
    i.Message = message;
    i.Details = details;
    return i;
  };
  // MIXED varies in every column, so each of its figures is a maximum over
  // rows that differ ("d2" > "d10" bytewise; "" is stored for no details).
  std::vector<AuditIssue> issues = {
      issue("https://s/m1", "MIXED", "warning", "metadata", "b msg", "d2", 1),
      issue("https://s/m3", "MIXED", "critical", "metadata", "a msg", "", 3),
      issue("https://s/m2", "MIXED", "warning", "links", "c msg", "d10", 2),
      issue("https://s/c1", "CRIT", "critical", "indexability", "crit", "x", 5),
      issue("https://s/c2", "CRIT", "critical", "indexability", "crit", "y", 5),
      issue("https://s/i", "INFO", "info", "links", "info", "", 0),
      issue("https://s/n", "NOTICE", "notice", "links", "notice", "", 0.5),
  };
  // Same URL and rule in crawl d, with an impact of 100 that would show in c's figures if crawls
  // were mixed.
  AuditIssue elsewhere = Issue("d", "https://s/c1", "CRIT", "critical", 100);
  elsewhere.Category = "indexability";
  issues.push_back(elsewhere);
  ASSERT_TRUE(store->SaveIssuesBatch(bg, issues));

  struct Group {
    std::string rule, severity, category, message, details;
    int64_t count;
    double max_impact, total_impact;
  };
  struct Case {
    std::string severity, category;
    std::vector<Group> groups;
  } cases[] = {
      {"", "", {{"CRIT", "critical", "indexability", "crit", "y", 2, 5, 10},
                {"MIXED", "warning", "metadata", "c msg", "d2", 3, 3, 6},
                {"NOTICE", "notice", "links", "notice", "", 1, 0.5, 0.5},
                {"INFO", "info", "links", "info", "", 1, 0, 0}}},
      {"critical", "", {{"CRIT", "critical", "indexability", "crit", "y", 2, 5, 10},
                        {"MIXED", "critical", "metadata", "a msg", "", 1, 3, 3}}},
      {"", "links", {{"MIXED", "warning", "links", "c msg", "d10", 1, 2, 2},
                     {"NOTICE", "notice", "links", "notice", "", 1, 0.5, 0.5},
                     {"INFO", "info", "links", "info", "", 1, 0, 0}}},
      {"warning", "metadata", {{"MIXED", "warning", "metadata", "b msg", "d2", 1, 1, 1}}},
      {"warning", "schema", {}},
  };
  // Worked figures for the first case. MIXED spans severities critical and warning, categories
  // metadata and links, and messages "a msg" to "c msg", so its group shows the greatest of each:
  // "warning", "metadata", "c msg" and "d2". Its count is 3, its max impact 3 and its total 1 + 3
  // + 2 = 6.
  for (const auto& c : cases) {
    const std::string label = "severity '" + c.severity + "' category '" + c.category + "'";
    // Filters apply before grouping. With severity "critical", MIXED keeps only the m3 row, so its
    // figures are that row's alone.
    auto got = store->GetIssueGroups(bg, "c", c.severity, c.category);
    ASSERT_TRUE(got) << label;
    ASSERT_EQ(got->size(), c.groups.size()) << label;
    for (size_t i = 0; i < got->size(); ++i) {
      const IssueGroup& g = (*got)[i];
      const Group& want = c.groups[i];
      EXPECT_EQ(g.RuleID, want.rule) << label;
      EXPECT_EQ(g.Severity, want.severity) << label << " " << want.rule;
      EXPECT_EQ(g.Category, want.category) << label << " " << want.rule;
      EXPECT_EQ(g.Message, want.message) << label << " " << want.rule;
      EXPECT_EQ(g.Details, want.details) << label << " " << want.rule;
      EXPECT_EQ(g.Count, want.count) << label << " " << want.rule;
      EXPECT_EQ(g.MaxImpact, want.max_impact) << label << " " << want.rule;
      EXPECT_EQ(g.TotalImpact, want.total_impact) << label << " " << want.rule;
    }
  }
  // Samples go by falling impact, then by row order.
  auto all = store->GetIssueGroups(bg, "c", "", "");
  ASSERT_TRUE(all && all->size() == 4u && (*all)[0].SampleURLs && (*all)[1].SampleURLs);
  // CRIT's two rows tie at impact 5 and keep row order. MIXED's go by impact 3, 2, 1, giving m3,
  // m2, m1.
  EXPECT_EQ(*(*all)[0].SampleURLs, (std::vector<std::string>{"https://s/c1", "https://s/c2"}));
  EXPECT_EQ(*(*all)[1].SampleURLs, (std::vector<std::string>{"https://s/m3", "https://s/m2", "https://s/m1"}));

  // Counts by severity; a severity outside the three counts in the total.
  for (const auto& [crawl, want] : std::vector<std::pair<std::string, IssueStats>>{
           {"c", {3, 2, 1, 7}}, {"d", {1, 0, 0, 1}}, {"unknown", {0, 0, 0, 0}}}) {
    // For c there are 3 critical (m3, c1, c2), 2 warning (m1, m2) and 1 info. The notice row adds
    // only to the total of 7. An unknown crawl reads as zeros.
    auto stats = store->GetIssueStats(bg, crawl);
    ASSERT_TRUE(stats) << crawl;
    EXPECT_EQ(stats->CriticalCount, want.CriticalCount) << crawl;
    EXPECT_EQ(stats->WarningCount, want.WarningCount) << crawl;
    EXPECT_EQ(stats->InfoCount, want.InfoCount) << crawl;
    EXPECT_EQ(stats->TotalIssues, want.TotalIssues) << crawl;
  }

  // A page past the last match is empty and still counts every match.
  for (const IssueFilter& f : {IssueFilter{.CrawlID = "c", .Offset = 7}, IssueFilter{.CrawlID = "c", .Offset = 50},
                               IssueFilter{.CrawlID = "c", .Severity = "critical", .Category = "schema"}}) {
    auto page = store->QueryIssues(bg, f);
    ASSERT_TRUE(page);
    // Offsets 7 and 50 lie at and past c's seven issues, so the total is 7 with no items. The
    // critical-and-schema filter matches nothing, so both its numbers are 0.
    EXPECT_EQ(page->total, f.Severity.empty() ? 7 : 0);
    EXPECT_TRUE(page->items.empty());
  }
}

TEST_P(StoreTest, SummariesAndCrawlList) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  // An unknown crawl still gets a summary: zero counts, no seed, and start and finish both at
  // about the current time.
  auto unknown = store->GetSummary(bg, "nothing");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->TotalURLs, 0);
  EXPECT_EQ(unknown->SeedURL, "");
  EXPECT_EQ(unknown->StartedAt, unknown->FinishedAt);
  // The difference is in nanoseconds, so this means within 5 seconds of now.
  EXPECT_LT(std::abs(unknown->StartedAt.Sub(core::Time::Now())), int64_t{5'000'000'000});
  EXPECT_EQ(unknown->DurationSeconds, 0);

  std::vector<CrawlNode> nodes;
  CrawlNode deep = Node("c", "https://s/deep", 200, 3);
  deep.CreatedAt = core::Time::FromUnix(1700000000);
  CrawlNode seed = Node("c", "https://s/", 200, 0);
  // The seed is saved second and is not the earliest, so it must be found by its depth of 0, not
  // by order.
  seed.CreatedAt = core::Time::FromUnix(1700000002, 500000000);
  seed.ResponseTimeMs = 30;
  CrawlNode broken = Node("c", "https://s/missing", 404, 1);
  broken.CreatedAt = core::Time::FromUnix(1700000001, 100000000);
  ASSERT_TRUE(store->SaveNodesBatch(bg, {deep, seed, broken}));
  ASSERT_TRUE(store->SaveEdgesBatch(bg, {CrawlEdge{0, "c", "https://s/", "https://s/deep", 0, 0, "", "", 0, true},
                                         CrawlEdge{0, "c", "https://s/", "https://x/", 0, 0, "", "", 0, false}}));
  auto sum = store->GetSummary(bg, "c");
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->SeedURL, "https://s/");
  EXPECT_EQ(sum->TotalURLs, 3);
  EXPECT_EQ(sum->Status2xxCount, 2);
  EXPECT_EQ(sum->Status4xxCount, 1);
  EXPECT_EQ(sum->IndexableCount, 2);
  // (10 + 30 + 10) / 3 ms.
  EXPECT_NEAR(sum->AvgResponseMs, 50.0 / 3, 1e-9);
  EXPECT_EQ(sum->TotalSizeBytes, 3000);
  EXPECT_EQ(sum->InternalLinks, 1);
  EXPECT_EQ(sum->ExternalLinks, 1);
  // Start is the earliest creation time (deep's). Duration runs to the latest (seed's):
  // 1700000002.5 − 1700000000 = 2.5 s.
  EXPECT_EQ(sum->StartedAt, deep.CreatedAt);
  EXPECT_NEAR(sum->DurationSeconds, 2.5, 1e-9);

  // 60 crawls: the 50 whose earliest node is newest are listed, newest first.
  for (int i = 0; i < 60; ++i) {
    // Each crawl_i has one node created at 1600000000 + i, all earlier than crawl c's nodes.
    CrawlNode n = Node("crawl_" + std::to_string(i), "https://s/");
    n.CreatedAt = core::Time::FromUnix(1600000000 + i);
    ASSERT_TRUE(store->SaveNodesBatch(bg, {n}));
  }
  auto list = store->ListCrawls(bg);
  ASSERT_TRUE(list);
  // Only 50 crawls are listed: c first, then crawl_59 down to crawl_11, so crawl_0..crawl_10 drop
  // out.
  ASSERT_EQ(list->size(), 50u);
  EXPECT_EQ((*list)[0].CrawlID, "c");
  EXPECT_EQ((*list)[1].CrawlID, "crawl_59");
  EXPECT_EQ((*list)[49].CrawlID, "crawl_11");
}

// The compact read scans rows in row order and sorts them afterwards; it
// must give the very links, in the very order, of the record read, which
// walks the target-hash index: another crawl's rows in between, external
// links, missing anchors and rels, repeated targets and old rows without
// hashes all take part.
// The compact read orders links three ways: every target with its own hash
// (crawl "c"), two targets sharing a hash (crawl "shared"), and rows from
// before hashes were stored, whose URLs come with two hashes (crawl "old").
TEST_P(StoreTest, EdgeTableMatchesTheRecordRead) {
  TempDir dir;
  const std::string path = dir.File("t.db");
  auto store = OpenStore(path);
  std::vector<CrawlEdge> batch;
  // In each crawl, a third of the links (i % 3 == 0) go to crawl "other" instead, so the crawl's
  // rows sit between rows that are not its own.
  for (const std::string crawl : {"c", "shared", "old"}) {
    for (int i = 0; i < 40; ++i) {
      // Sources cycle over four pages and targets over eleven via i * 7 % 11. For example, i = 2
      // links p2 to t3, so targets repeat out of write order.
      CrawlEdge e{0, i % 3 == 0 ? "other" : crawl, "https://a/p" + std::to_string(i % 4),
                  "https://a/t" + std::to_string(i * 7 % 11)};
      // Every fifth anchor is empty, and rels mix nofollow, redirect and none. Every eighth link
      // is external, which the internal reads must skip.
      e.AnchorText = i % 5 == 0 ? "" : "anchor " + std::to_string(i);
      e.Rel = i % 6 == 0 ? "nofollow" : (i % 7 == 0 ? "redirect" : "");
      e.Position = i % 6;
      e.IsInternal = i % 8 != 0;
      // t3 under t5's hash: their links interleave by row in the order.
      if (crawl == "shared" && e.TargetURL == "https://a/t3") e.TargetHash = core::URLHash("https://a/t5");
      batch.push_back(std::move(e));
    }
  }
  ASSERT_TRUE(store->SaveEdgesBatch(bg, batch));
  // Two rows go straight into crawl_edges without hash columns, as an old file would hold them.
  Exec(path,
       "INSERT INTO crawl_edges (crawl_id, source_url, target_url, anchor_text, rel, position, is_internal) "
       "VALUES ('old', 'https://a/old', 'https://a/t9', NULL, NULL, 4, 1), "
       "('old', 'https://a/old', 'https://a/t1', 'x', NULL, 1, 1)");

  for (const std::string crawl : {"c", "shared", "old"}) {
    SCOPED_TRACE(crawl);
    auto records = store->GetAllInternalEdges(bg, crawl);
    auto table = store->GetInternalEdgeTable(bg, crawl);
    ASSERT_TRUE(records && table);
    // The compact table and the record read list the same number of links. Below, link by link,
    // they must give the same texts in the same order.
    ASSERT_EQ(table->edges.size(), records->size());
    std::vector<int64_t> ids;
    for (size_t i = 0; i < records->size(); ++i) {
      SCOPED_TRACE(i);
      const CrawlEdge& want = (*records)[i];
      const EdgeRef& got = table->edges[i];
      EXPECT_EQ(table->Source(got), want.SourceURL);
      EXPECT_EQ(table->Target(got), want.TargetURL);
      EXPECT_EQ(table->Anchor(got), want.AnchorText);
      EXPECT_EQ(table->Rel(got), want.Rel);
      EXPECT_EQ(got.position(), want.Position);
      // Only internal links are in either read.
      EXPECT_TRUE(got.is_internal());
      ids.push_back(want.ID);
    }
    EXPECT_FALSE(std::is_sorted(ids.begin(), ids.end())) << "the fixture must not come back in row order";
  }

  // An unknown crawl gives an empty table, not an error.
  auto none = store->GetInternalEdgeTable(bg, "missing");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->edges.empty());
}

TEST_P(StoreTest, LinksByHashAndExactText) {
  TempDir dir;
  auto store = OpenStore(dir.File("v.db"));
  std::vector<CrawlEdge> edges;
  for (int i = 0; i < 150; ++i) {
    // 150 links from distinct pages go into one target, and a 151st goes from p0 into the same URL
    // in upper case.
    edges.push_back(CrawlEdge{0, "c", "https://s/p" + std::to_string(i), "https://s/target", 0, 0, "", "", 0, true});
  }
  edges.push_back(CrawlEdge{0, "c", "https://s/p0", "https://S/TARGET", 0, 0, "", "", 0, true});
  ASSERT_TRUE(store->SaveEdgesBatch(bg, edges));
  // A limit of 0 returns 100 links, and 500 returns all 150.
  EXPECT_EQ(store->GetInlinks(bg, "c", "https://s/target", 0)->size(), 100u);
  EXPECT_EQ(store->GetInlinks(bg, "c", "https://s/target", 500)->size(), 150u);
  // The upper-case URL is a target of its own: only its one link is found.
  EXPECT_EQ(store->GetInlinks(bg, "c", "https://S/TARGET", 0)->size(), 1u);
  auto out = store->GetOutlinks(bg, "c", "https://s/p0", 10);
  // p0 has two outlinks, one to each spelling of the target.
  ASSERT_EQ(out->size(), 2u);
  // Another crawl sees none of these links.
  EXPECT_TRUE(store->GetOutlinks(bg, "other", "https://s/p0", 10)->empty());
}

TEST_P(StoreTest, RecordsSerialiseWithTheirKeys) {
  CrawlNode n = Node("c", "https://s/");
  n.CreatedAt = core::Time::FromUnix(1700000000, 120000000);
  std::string json = core::DumpJSON(ToJson(n));
  // Keys come out in field order, starting with crawl_id.
  EXPECT_NE(json.find(R"("crawl_id":"c","url":"https://s/","normalized_url":"https://s/","status_code":200)"),
            std::string::npos);
  // The 120000000 ns fraction prints as ".12", with trailing zeros dropped and a Z suffix.
  EXPECT_NE(json.find(R"("link_score":0,"inlinks_count":0,"outlinks_count":0,"created_at":"2023-11-14T22:13:20.12Z")"),
            std::string::npos);
  IssueGroup g;
  // A group without samples serialises sample_urls as null, not as an empty list.
  EXPECT_NE(core::DumpJSON(ToJson(g)).find(R"("sample_urls":null)"), std::string::npos);
}

namespace {

// One number from a query on a second connection, as another process sees
// the file.
int64_t QueryInt(const std::string& path, const std::string& sql) {
  // Opens its own connection, so it sees only what has been committed to the file. Returns -1 when
  // the statement fails to prepare or yields no row.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  int64_t v = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    v = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

// Three batches, two crawls interleaved: crawl "c" links pages p0..p3 to
// targets t0..t4 (every fourth link external), crawl "d" repeats some of
// the same URLs so a read that ignores the crawl shows up.
std::vector<std::vector<CrawlEdge>> EdgeBatches() {
  // n runs 0..35 across the three batches. Batch 1 belongs to crawl "d" and batches 0 and 2 to
  // "c", so c has 24 links.
  std::vector<std::vector<CrawlEdge>> batches(3);
  for (int b = 0; b < 3; ++b) {
    for (int i = 0; i < 12; ++i) {
      int n = b * 12 + i;
      // Sources cycle p0..p3 and targets t0..t4 by n; for example, n = 13 links p1 to t3.
      CrawlEdge e{0, b == 1 ? "d" : "c", "https://s/p" + std::to_string(n % 4), "https://s/t" + std::to_string(n % 5)};
      e.AnchorText = "a" + std::to_string(n);
      // Links with n % 4 == 3 are external: 6 of c's 24, leaving 18 internal.
      e.IsInternal = n % 4 != 3;
      batches[b].push_back(std::move(e));
    }
  }
  return batches;
}

// Crawl "c"'s edges in the order they were written.
std::vector<CrawlEdge> WrittenOrderOfC() {
  // Rebuilt from EdgeBatches on each call, which is deterministic, so it matches what a test
  // wrote.
  std::vector<CrawlEdge> out;
  for (const auto& batch : EdgeBatches()) {
    for (const auto& e : batch) {
      if (e.CrawlID == "c") out.push_back(e);
    }
  }
  return out;
}

std::vector<std::string> Anchors(const std::vector<CrawlEdge>& edges) {
  std::vector<std::string> out;
  for (const auto& e : edges) out.push_back(e.AnchorText);
  return out;
}

}  // namespace

// Edges are written to a side table and moved into the indexed one before
// a read. Each read path is the first read of a fresh store, so each must do
// the move itself and see every written edge, with row IDs in write order.
TEST_P(StoreTest, EveryEdgeReadSeesEdgesJustWritten) {
  const std::vector<CrawlEdge> written = WrittenOrderOfC();
  std::vector<CrawlEdge> internal_by_target;
  for (const auto& e : written) {
    if (e.IsInternal) internal_by_target.push_back(e);
  }
  // The record read's expected order is by target hash, then by write order within one hash, which
  // the stable sort keeps.
  std::stable_sort(internal_by_target.begin(), internal_by_target.end(), [](const CrawlEdge& a, const CrawlEdge& b) {
    return core::URLHash(a.TargetURL) < core::URLHash(b.TargetURL);
  });
  auto with = [&](auto pred) {
    std::vector<std::string> out;
    for (const auto& e : written) {
      if (pred(e)) out.push_back(e.AnchorText);
    }
    return out;
  };
  // For crawl c, internal is 18 and total is 24.
  const int64_t internal = static_cast<int64_t>(with([](const CrawlEdge& e) { return e.IsInternal; }).size());
  const int64_t total = static_cast<int64_t>(written.size());

  struct Case {
    const char* read;
    std::function<void(SQLiteStore&)> check;
  } cases[] = {
      {"GetAllInternalEdges",
       [&](SQLiteStore& s) {
         auto got = s.GetAllInternalEdges(bg, "c");
         ASSERT_TRUE(got) << got.error().Message();
         EXPECT_EQ(Anchors(*got), Anchors(internal_by_target));
         // Sorting the result by ID must give back the write order, which shows IDs were handed
         // out as the links were written.
         std::stable_sort(got->begin(), got->end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
         EXPECT_EQ(Anchors(*got), with([](const CrawlEdge& e) { return e.IsInternal; })) << "row IDs in write order";
       }},
      {"GetInternalEdgeTable",
       [&](SQLiteStore& s) {
         auto got = s.GetInternalEdgeTable(bg, "c");
         ASSERT_TRUE(got) << got.error().Message();
         std::vector<std::string> anchors;
         for (const auto& e : got->edges) anchors.emplace_back(got->Anchor(e));
         EXPECT_EQ(anchors, Anchors(internal_by_target));
       }},
      {"GetInlinks",
       [&](SQLiteStore& s) {
         // t2's links are n = 2, 7, 27 and 32. Links 7 and 27 are external yet expected in the
         // list.
         auto got = s.GetInlinks(bg, "c", "https://s/t2", 100);
         ASSERT_TRUE(got) << got.error().Message();
         EXPECT_EQ(Anchors(*got), with([](const CrawlEdge& e) { return e.TargetURL == "https://s/t2"; }));
       }},
      {"GetOutlinks",
       [&](SQLiteStore& s) {
         auto got = s.GetOutlinks(bg, "c", "https://s/p1", 100);
         ASSERT_TRUE(got) << got.error().Message();
         EXPECT_EQ(Anchors(*got), with([](const CrawlEdge& e) { return e.SourceURL == "https://s/p1"; }));
       }},
      {"GetSummary",
       [&](SQLiteStore& s) {
         auto got = s.GetSummary(bg, "c");
         ASSERT_TRUE(got) << got.error().Message();
         EXPECT_EQ(got->TotalEdges, total);
         EXPECT_EQ(got->InternalLinks, internal);
         EXPECT_EQ(got->ExternalLinks, total - internal);
       }},
      {"ListCrawls",
       [&](SQLiteStore& s) {
         auto got = s.ListCrawls(bg);
         ASSERT_TRUE(got) << got.error().Message();
         auto c = std::find_if(got->begin(), got->end(), [](const CrawlSummary& x) { return x.CrawlID == "c"; });
         ASSERT_NE(c, got->end());
         EXPECT_EQ(c->TotalEdges, total);
       }},
  };
  // Every case gets a new file and store, so its read is the first one after the writes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    TempDir dir;
    auto store = OpenStore(dir.File("v.db"));
    ASSERT_TRUE(store->SaveNodesBatch(bg, {Node("c", "https://s/p0"), Node("d", "https://s/p0")}));
    for (const auto& batch : EdgeBatches()) ASSERT_TRUE(store->SaveEdgesBatch(bg, batch));
    c.check(*store);
  }
}

// A store closed with edges pending moves them first; edges a run left
// pending (it ended without closing) show up once the file is opened again,
// after the rows already there.
TEST_P(StoreTest, PendingEdgesSurviveCloseAndAnUncleanEnd) {
  TempDir dir;
  const std::string path = dir.File("v.db");
  {
    auto store = OpenStore(path);
    for (const auto& batch : EdgeBatches()) ASSERT_TRUE(store->SaveEdgesBatch(bg, batch));
    // Close has to move the pending links before it returns.
    ASSERT_TRUE(store->Close());
  }
  // After closing, the side table is empty and all 36 links of both crawls read through
  // crawl_edges.
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_links_pending"), 0);
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_edges"), 36);

  // A run that ends without closing (its process exits) leaves its last
  // links pending.
  const std::string left = "https://s/left";
  // The child opens the file, saves two links and ends with _exit, which skips destructors. Its
  // store is never closed, so the links stay pending.
  if (const pid_t child = fork(); child == 0) {
    auto store = SQLiteStore::Open(path);
    bool saved = store && (*store)->SaveEdgesBatch(bg, {CrawlEdge{0, "c", left, "https://s/t9", 0, 0, "left1", "", 0, true},
                                                       CrawlEdge{0, "c", left, "https://s/t9", 0, 0, "left2", "", 0, true}});
    _exit(saved ? 0 : 1);
  } else {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have exited normally with status 0, which means the save worked.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_links_pending"), 2);
  auto store = OpenStore(path);
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_links_pending"), 0) << "moved on open";
  auto out = store->GetOutlinks(bg, "c", left, 10);
  ASSERT_TRUE(out);
  ASSERT_EQ(Anchors(*out), (std::vector<std::string>{"left1", "left2"}));
  auto all = store->GetAllInternalEdges(bg, "c");
  ASSERT_TRUE(all);
  // The highest ID among the links saved before the child ran.
  int64_t max_before = 0;
  for (const auto& e : *all) {
    if (e.SourceURL != left) max_before = std::max(max_before, e.ID);
  }
  // The late links come after every earlier row and keep their order, left1 before left2.
  EXPECT_GT((*out)[0].ID, max_before);
  EXPECT_LT((*out)[0].ID, (*out)[1].ID);
}

// A move that fails (here a trigger rejects one row) rolls back: reads
// report it, writes go on, and once the cause is gone every row is there,
// including after closing and opening the file while the move still fails.
TEST_P(StoreTest, FailedEdgeMoveLosesNothing) {
  TempDir dir;
  const std::string path = dir.File("v.db");
  auto store = OpenStore(path);
  auto batches = EdgeBatches();
  // One internal link of batch 0 (n = 5) now points at the URL the trigger rejects.
  batches[0][5].TargetURL = "https://bad/";
  ASSERT_TRUE(store->SaveEdgesBatch(bg, batches[0]));
  // The trigger looks up the URL's text ID in crawl_texts for the same crawl, so it fires only
  // when the bad target is being moved into crawl_links.
  Exec(path, "CREATE TRIGGER reject BEFORE INSERT ON crawl_links WHEN NEW.target = (SELECT id FROM crawl_texts "
             "WHERE crawl = NEW.crawl AND text = 'https://bad/') BEGIN SELECT RAISE(ABORT, 'rejected'); END;");

  auto edges = store->GetAllInternalEdges(bg, "c");
  ASSERT_FALSE(edges);
  EXPECT_EQ(edges.error().Message(), "merge pending edges: rejected");
  // The summary also needs the move first, so it fails too.
  EXPECT_FALSE(store->GetSummary(bg, "c"));
  ASSERT_TRUE(store->SaveEdgesBatch(bg, batches[1])) << "writes do not wait for the move";
  // Close fails because it cannot move the pending links.
  EXPECT_FALSE(store->Close());
  // Batches 0 and 1, 24 links, are all still pending and none reached crawl_links, so the failed
  // move left nothing half done.
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_links_pending"), 24);
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_links"), 0);

  store = OpenStore(path);
  ASSERT_TRUE(store) << "a failing move does not stop the open";
  // After reopening, reads still fail while the trigger exists.
  EXPECT_FALSE(store->GetInlinks(bg, "c", "https://s/t1", 10));
  Exec(path, "DROP TRIGGER reject");
  // With the trigger dropped, this read moves everything; crawl d holds the 12 links of batch 1.
  auto sum = store->GetSummary(bg, "d");
  ASSERT_TRUE(sum) << sum.error().Message();
  EXPECT_EQ(sum->TotalEdges, 12);
  auto all = store->GetAllInternalEdges(bg, "c");
  ASSERT_TRUE(all);
  std::sort(all->begin(), all->end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
  std::vector<std::string> want;
  for (const auto& e : batches[0]) {
    if (e.IsInternal) want.push_back(e.AnchorText);
  }
  // Crawl c's internal links are those of batch 0, in write order, including the one to the
  // rejected URL.
  EXPECT_EQ(Anchors(*all), want);
}

TEST_P(StoreTest, DeleteCrawlRemovesItsPendingEdges) {
  TempDir dir;
  const std::string path = dir.File("v.db");
  {
    auto store = OpenStore(path);
    auto batches = EdgeBatches();
    ASSERT_TRUE(store->SaveEdgesBatch(bg, batches[0]));
    // Reading c's summary moves batch 0. Batches 1 and 2 are written after it and stay pending.
    EXPECT_EQ(store->GetSummary(bg, "c")->TotalEdges, 12) << "these are moved";
    ASSERT_TRUE(store->SaveEdgesBatch(bg, batches[1]));
    ASSERT_TRUE(store->SaveEdgesBatch(bg, batches[2]));  // these wait
    ASSERT_TRUE(store->DeleteCrawl(bg, "c"));
    EXPECT_EQ(store->GetSummary(bg, "c")->TotalEdges, 0);
    // Crawl d's pending batch 1 survives c's deletion and is counted.
    EXPECT_EQ(store->GetSummary(bg, "d")->TotalEdges, 12);
  }
  // Once the store has closed, no row of c is left in the view, the side table, crawls or texts.
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_edges WHERE crawl_id = 'c'"), 0);
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_links_pending"), 0);
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawls WHERE crawl_id = 'c'"), 0);
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_texts WHERE crawl NOT IN (SELECT id FROM crawls)"), 0);
}

// Without any read the side table is still emptied once it has grown
// large, so a long crawl does not pile up an unbounded backlog.
TEST_P(StoreTest, ManyPendingEdgesMoveWithoutARead) {
  TempDir dir;
  const std::string path = dir.File("v.db");
  auto store = OpenStore(path);
  // 25 batches of 10000 give 250000 links, more than the 200000 limit set here, so a move must
  // happen during the writes.
  store->SetAutoMergeRows(200'000);
  std::vector<CrawlEdge> batch;
  for (int i = 0; i < 10000; ++i) batch.push_back(CrawlEdge{0, "c", "https://s/", "https://s/" + std::to_string(i)});
  int64_t written = 0;
  for (int b = 0; b < 25; ++b, written += 10000) ASSERT_TRUE(store->SaveEdgesBatch(bg, batch));
  int64_t pending = QueryInt(path, "SELECT COUNT(*) FROM crawl_links_pending");
  EXPECT_LT(pending, written);
  // Moved plus pending equals written, so no link was lost or doubled.
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_links") + pending, written);
}

// A crawl with millions of links has its later merges inserted in target
// order; the rows still get their IDs in write order, follow on from the
// earlier merges without gaps, even with another crawl's edges pending
// beside them, and every read finds them.
TEST_P(StoreTest, LargeCrawlsMergeSortedKeepingWriteOrder) {
  TempDir dir;
  const std::string path = dir.File("v.db");
  auto store = OpenStore(path);
  // Once this crawl has 20000 links, its merges are sorted by target.
  store->SetSortedMergeEdges(20'000);
  constexpr int kBatch = 1000;
  constexpr int kBatches = 25;
  std::vector<CrawlEdge> batch(kBatch);
  for (int b = 0; b < kBatches; ++b) {
    for (int i = 0; i < kBatch; ++i) {
      // Targets cycle through 997 pages so that hash order differs from write order.
      batch[i] = CrawlEdge{0, "big", "https://s/" + std::to_string(b), "https://s/t" + std::to_string((b * kBatch + i) % 997)};
      // Position records the write index 0..24999, which the ID check below compares against.
      batch[i].Position = b * kBatch + i;
    }
    ASSERT_TRUE(store->SaveEdgesBatch(bg, batch));
    // The first ten batches are merged in write order by this read, the rest sorted by the next.
    if (b == 9) {
      // Ten batches make 10000 links, under the 20000 limit, so this read merges them in write
      // order.
      EXPECT_EQ(store->GetSummary(bg, "big")->TotalEdges, 10 * kBatch);
    }
    if (b == 10) {
      // The small crawl's one link is written after the eleventh batch and waits beside big's
      // pending rows.
      ASSERT_TRUE(store->SaveEdgesBatch(bg, {CrawlEdge{0, "small", "https://o/", "https://o/x"}}));
    }
  }
  EXPECT_EQ(store->GetSummary(bg, "big")->TotalEdges, kBatch * kBatches);
  EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM crawl_links_pending"), 0);
  // IDs run without gaps in write order, the small crawl's edge after the eleventh batch.
  constexpr int kSmallID = 11 * kBatch + 1;
  // For big, the ID is position + 1 up to the small link and position + 2 after it; for example,
  // position 11000 must have ID 11002.
  EXPECT_EQ(QueryInt(path, fmt::format("SELECT COUNT(*) FROM crawl_edges WHERE crawl_id = 'big' AND "
                                       "position != id - 1 - (id > {})", kSmallID)), 0);
  EXPECT_EQ(QueryInt(path, "SELECT id FROM crawl_edges WHERE crawl_id = 'small'"), kSmallID);
  // 25000 big links plus the small one give IDs 1..25001 with no gap.
  EXPECT_EQ(QueryInt(path, "SELECT MAX(id) FROM crawl_edges"), kBatch * kBatches + 1);
  auto in = store->GetInlinks(bg, "big", "https://s/t5", 1000000);
  ASSERT_TRUE(in);
  // Positions with k % 997 == 5 up to 24999 number 24994 / 997 + 1 = 26.
  EXPECT_EQ(in->size(), static_cast<size_t>((kBatch * kBatches - 6) / 997 + 1));
  // A crawl after the large one continues the IDs.
  ASSERT_TRUE(store->SaveEdgesBatch(bg, {CrawlEdge{0, "next", "https://n/", "https://n/x"}}));
  EXPECT_EQ(store->GetSummary(bg, "next")->TotalEdges, 1);
  // The next crawl's link continues at 25002.
  EXPECT_EQ(QueryInt(path, "SELECT id FROM crawl_edges WHERE crawl_id = 'next'"), kBatch * kBatches + 2);
}

namespace {

// Every row of crawl_edges in the order a plain read gives, with each
// value quoted, so NULL, '' and a number all read differently.
std::vector<std::string> EdgeRows(const std::string& path, bool hashes = true) {
  // quote() writes NULL as NULL, text in single quotes and numbers bare, so an empty anchor and a
  // missing one differ. The select has no ORDER BY, so rows come in the order crawl_edges yields
  // them.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  std::vector<std::string> rows;
  // Without the hash and position columns (the first layout) they read as
  // their defaults.
  const std::string sql = fmt::format(
      "SELECT quote(id) || ' ' || quote(crawl_id) || ' ' || quote(source_url) || ' ' || quote(target_url) || ' ' || "
      "{} || ' ' || quote(anchor_text) || ' ' || quote(rel) || ' ' || {} || ' ' || quote(is_internal) "
      "FROM crawl_edges",
      hashes ? "quote(source_hash) || ' ' || quote(target_hash)" : "'0 0'", hashes ? "quote(position)" : "'0'");
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  while (sqlite3_step(st) == SQLITE_ROW) rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

std::string IntegrityCheck(const std::string& path) {
  // Concatenates every line of SQLite's integrity check; a sound file gives just "ok".
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

}  // namespace

// Files of earlier layouts keep every link through the upgrade: the same
// rows in the same order under crawl_edges, NULL anchors and rels, URLs
// without hashes (or with two), links left pending by the last release
// after the stored ones; opening again changes nothing, and inserts through
// the view continue the row IDs.
TEST(LinkLayoutTest, UpgradeKeepsEveryLinkAsItWas) {
  struct Layout {
    const char* name;
    const char* sql;
    bool hashes;   // links carry source_hash, target_hash and position
    bool pending;  // and the side table of links not yet moved
  } layouts[] = {
      {"released", vantrel::testing::kReleasedLayout, true, true},
      {"first", vantrel::testing::kFirstLayout, false, false},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    TempDir dir;
    const std::string path = dir.File("old.db");
    Exec(path, layout.sql);
    std::string rows;
    for (int i = 0; i < 60; ++i) {
      // Every third link belongs to crawl b, the rest to a.
      const std::string crawl = i % 3 == 0 ? "b" : "a";
      const std::string source = fmt::format("https://s/p{}", i % 5);
      const std::string target = fmt::format("https://s/t{}", i % 7);
      // Anchors are NULL on every fourth link, and rels are NULL, '' or nofollow, all written as
      // SQL literals.
      const std::string anchor = i % 4 == 0 ? "NULL" : fmt::format("'anchor {}'", i % 6);
      const std::string rel = i % 5 == 0 ? "NULL" : (i % 5 == 1 ? "''" : "'nofollow'");
      if (layout.hashes) {
        // Some links come without hashes, as rows stored before hashes were.
        const int64_t target_hash = i % 9 == 0 ? 0 : core::URLHash(target);
        // Each row is appended as one SQL tuple, preceded by a comma after the first.
        rows += fmt::format("{}('{}', '{}', '{}', {}, {}, {}, {}, {}, {})", rows.empty() ? "" : ", ", crawl, source,
                            target, core::URLHash(source), target_hash, anchor, rel, i % 6, i % 8 != 0);
      } else {
        rows += fmt::format("{}('{}', '{}', '{}', {}, {}, {})", rows.empty() ? "" : ", ", crawl, source, target,
                            anchor, rel, i % 8 != 0);
      }
    }
    const std::string columns = layout.hashes ? "crawl_id, source_url, target_url, source_hash, target_hash, "
                                                "anchor_text, rel, position, is_internal"
                                              : "crawl_id, source_url, target_url, anchor_text, rel, is_internal";
    Exec(path, fmt::format("INSERT INTO crawl_edges ({}) VALUES {}", columns, rows));
    if (layout.pending) {
      // Two links left pending by the released build, one in crawl a and one in crawl c.
      Exec(path, fmt::format("INSERT INTO crawl_edges_pending ({}) VALUES ('a', 'https://s/p9', 'https://s/t1', {}, {}, "
                             "'late', '', 3, 1), ('c', 'https://s/', 'https://x/', {}, {}, '', '', 0, 0)",
                             columns, core::URLHash("https://s/p9"), core::URLHash("https://s/t1"),
                             core::URLHash("https://s/"), core::URLHash("https://x/")));
    }
    // What the last release showed: its rows, then its pending rows moved
    // after them.
    std::vector<std::string> before = EdgeRows(path, layout.hashes);
    // The pending rows are expected after the 60 stored ones, as IDs 61 and 62, in the order they
    // sat in the side table.
    if (layout.pending) {
      before.push_back(fmt::format("61 'a' 'https://s/p9' 'https://s/t1' {} {} 'late' '' 3 1",
                                   core::URLHash("https://s/p9"), core::URLHash("https://s/t1")));
      before.push_back(fmt::format("62 'c' 'https://s/' 'https://x/' {} {} '' '' 0 0", core::URLHash("https://s/"),
                                   core::URLHash("https://x/")));
    }
    ASSERT_EQ(before.size(), layout.pending ? 62u : 60u);

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      auto store = OpenStore(path);
      ASSERT_TRUE(store);
      // Closing first makes sure every pending link is moved before another connection reads the
      // file.
      ASSERT_TRUE(store->Close());
      // Read with hash columns in both layouts, so first-layout rows must now show 0 0 and 0, as
      // EdgeRows wrote them for the old file.
      EXPECT_EQ(EdgeRows(path), before);
      EXPECT_EQ(IntegrityCheck(path), "ok");
      // The old layout's side table and the tables used during the move are all gone.
      EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('crawl_edges_text', 'crawl_edges_text_moved', "
                               "'crawl_edges_pending')"), 0);
    }
    auto store = OpenStore(path);
    ASSERT_TRUE(store->SaveEdgesBatch(bg, {CrawlEdge{0, "a", "https://s/p1", "https://s/new", 0, 0, "", "", 0, true}}));
    auto in = store->GetInlinks(bg, "a", "https://s/new", 10);
    ASSERT_TRUE(in && in->size() == 1u);
    // A new link continues the IDs: 63 for the released file, 61 for the first.
    EXPECT_EQ((*in)[0].ID, static_cast<int64_t>(before.size()) + 1);
    auto out = store->GetOutlinks(bg, "a", "https://s/p1", 100);
    ASSERT_TRUE(out);
    // Links stored before hashes were carry hash 0 and are not found by
    // their URL, as before the upgrade.
    EXPECT_EQ(out->size(), layout.hashes ? 9u : 1u) << "the upgraded links of p1 and the new one";
  }
}

namespace {

// A file of the released layout with `crawls` crawls of `links` links each.
void WriteReleasedFile(const std::string& path, int crawls, int links) {
  Exec(path, vantrel::testing::kReleasedLayout);
  // A recursive CTE numbers rows 0 up to crawls × links − 1. Row i goes to crawl i % crawls, with
  // a new source every 40 rows and computed hash values, so here 12 × 9000 = 108000 links.
  Exec(path, fmt::format("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < {}) "
                         "INSERT INTO crawl_edges (crawl_id, source_url, target_url, source_hash, target_hash, "
                         "anchor_text, rel, position, is_internal) "
                         "SELECT 'crawl' || (i % {}), 'https://s/p' || (i / 40), 'https://s/t' || (i % 997), "
                         "i % 1000003, (i * 7) % 1000003, 'anchor ' || (i % 50), CASE WHEN i % 9 = 0 THEN "
                         "'nofollow' END, i % 6, i % 10 != 0 FROM n",
                         crawls * links, crawls));
}

// A digest of every link under crawl_edges.
std::string EdgeDigest(const std::string& path) {
  // The count plus weighted sums over IDs, lengths, rel (NULL counted as -1), position and hashes,
  // so a lost, changed or renumbered link changes the digest. Anchors are summed for crawl3 only.
  return fmt::format("{} {} {} {}", QueryInt(path, "SELECT COUNT(*) FROM crawl_edges"),
                     QueryInt(path, "SELECT SUM(id * 3 + length(source_url) * 5 + length(target_url) * 7 + "
                                    "COALESCE(length(rel), -1) * 11 + position * 13 + is_internal) FROM crawl_edges"),
                     QueryInt(path, "SELECT SUM((source_hash + 1) * id + target_hash) FROM crawl_edges"),
                     QueryInt(path, "SELECT SUM(length(anchor_text) * id) FROM crawl_edges WHERE crawl_id = 'crawl3'"));
}

// Runs fn in a child process with its standard error on a pipe; the
// parent reads it line by line and kills the child with SIGKILL once
// kill_after(line) says so (or lets it end). Returns whether it was killed.
bool RunAndKill(const std::function<void()>& fn, const std::function<bool(const std::string&)>& kill_after) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The child closes the read end and points its standard error at the pipe, so progress lines
    // written there reach the parent.
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);
    fn();
    // _exit ends the child without running destructors or test teardown copied from the parent.
    _exit(0);
  }
  // The parent closes its write end so fgets sees end of file once the child exits.
  close(fds[1]);
  FILE* in = fdopen(fds[0], "r");
  bool killed = false;
  char line[512];
  while (fgets(line, sizeof line, in) != nullptr) {
    if (kill_after(line)) {
      // SIGKILL gives the child no chance to clean up, like kill -9.
      kill(child, SIGKILL);
      killed = true;
      break;
    }
  }
  fclose(in);
  int status = 0;
  // The child is reaped whether it was killed or ended by itself.
  waitpid(child, &status, 0);
  return killed;
}

}  // namespace

// kill -9 at moments through the upgrade of a large file: each time the
// file passes the integrity check, the next open finishes the move, and
// every link is there as it was.
TEST(LinkLayoutTest, KilledUpgradeFinishesOnTheNextOpen) {
  TempDir dir;
  const std::string original = dir.File("original.db");
  WriteReleasedFile(original, 12, 9'000);
  const std::string want = EdgeDigest(original);
  // The kill waits for a standard error line containing the moment, such as "5 of 12", and the
  // test expects the upgrade to print such lines.
  for (const char* moment : {"0 of 12", "5 of 12", "12 of 12"}) {
    SCOPED_TRACE(moment);
    // Each moment works on a fresh copy, so kills do not build on each other.
    const std::string path = dir.File(std::string("copy ") + moment + ".db");
    std::filesystem::copy_file(original, path);
    // The child only opens the file, which is what runs the upgrade.
    const bool killed = RunAndKill([&] { (void)SQLiteStore::Open(path); },
                                   [&](const std::string& line) { return line.find(moment) != std::string::npos; });
    EXPECT_TRUE(killed) << "the upgrade reports its progress";
    // After the kill the file is sound, and the next open and close must finish the move with the
    // digest unchanged.
    EXPECT_EQ(IntegrityCheck(path), "ok");
    auto store = OpenStore(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->Close());
    EXPECT_EQ(EdgeDigest(path), want);
    EXPECT_EQ(QueryInt(path, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('crawl_edges_text', 'crawl_edges_text_moved', "
                               "'crawl_edges_pending')"), 0);
  }
}

// kill -9 while a crawl writes its batches and while the analysis after
// it reads the links and writes metrics back: the file passes the
// integrity check and holds every batch that was saved, whole.
TEST(LinkLayoutTest, KilledWritesKeepEverySavedBatch) {
  constexpr int kLinks = 500;
  // Kill after 1, 6 or 15 acknowledged batches. Batches 6 and 15 are followed by an analysis pass,
  // so the kill can land while links are read and metrics written.
  for (int kill_at : {1, 6, 15}) {
    SCOPED_TRACE(kill_at);
    TempDir dir;
    const std::string path = dir.File("v.db");
    // Set by the parent's line reader; the child works on its own copy after fork.
    int acknowledged = 0;
    RunAndKill(
        [&] {
          auto store = SQLiteStore::Open(path);
          if (!store) return;
          for (int b = 0;; ++b) {
            std::vector<CrawlNode> nodes;
            std::vector<CrawlEdge> edges;
            for (int i = 0; i < kLinks; ++i) {
              const std::string url = fmt::format("https://s/{}/{}", b, i);
              // One node per ten links, so each batch adds 50 nodes and 500 links.
              if (i % 10 == 0) nodes.push_back(Node("c", url));
              edges.push_back(CrawlEdge{0, "c", url, fmt::format("https://s/{}", i % 37), 0, 0, "a", "", 2, true});
            }
            if (!(*store)->SaveNodesBatch(bg, nodes) || !(*store)->SaveEdgesBatch(bg, edges)) return;
            // Printed only after both saves return, so a batch counts as acknowledged only once it
            // is saved.
            std::fprintf(stderr, "saved %d\n", b + 1);
            if (b % 3 == 2) {
              // What the analysis does: read every link, write metrics.
              auto table = (*store)->GetInternalEdgeTable(bg, "c");
              if (!table) return;
              (void)(*store)->UpdateNodeMetrics(bg, "c", {{nodes[0].NormalizedURL, NodeMetrics{1, 2, 3}}});
              std::fprintf(stderr, "analysed %d\n", b + 1);
            }
          }
        },
        [&](const std::string& line) {
          // Reads the count from "saved N" lines, and "analysed" lines leave it unchanged.
          if (line.rfind("saved ", 0) == 0) acknowledged = std::stoi(line.substr(6));
          return acknowledged >= kill_at;
        });
    EXPECT_EQ(IntegrityCheck(path), "ok");
    auto store = OpenStore(path);
    ASSERT_TRUE(store);
    auto sum = store->GetSummary(bg, "c");
    ASSERT_TRUE(sum);
    // At least the acknowledged batches are there; more may have been saved before the kill
    // landed.
    EXPECT_GE(sum->TotalEdges, int64_t{kill_at} * kLinks);
    EXPECT_EQ(sum->TotalEdges % kLinks, 0) << "a batch is saved whole or not at all";
    // Each batch adds 50 nodes to 500 links, so the totals are expected to stay at a ratio of one
    // to ten.
    EXPECT_EQ(sum->TotalURLs * 10, sum->TotalEdges);
    auto table = store->GetInternalEdgeTable(bg, "c");
    ASSERT_TRUE(table);
    // The compact read sees as many links as the summary counts.
    EXPECT_EQ(static_cast<int64_t>(table->edges.size()), sum->TotalEdges);
  }
}

// Two crawls of one site in one file: deleting one leaves every read of
// the other as it was, down to the rows under crawl_edges.
TEST_P(StoreTest, DeletingACrawlLeavesTheOtherUntouched) {
  TempDir dir;
  const std::string path = dir.File("v.db");
  auto store = OpenStore(path);
  for (const char* crawl : {"first", "second"}) {
    for (const auto& batch : EdgeBatches()) {
      // Every batch, crawl d's included, is relabelled, so both crawls hold the same 36 links
      // between the same URLs.
      std::vector<CrawlEdge> edges = batch;
      for (auto& e : edges) e.CrawlID = crawl;
      ASSERT_TRUE(store->SaveEdgesBatch(bg, edges));
    }
    SaveCrawl(*store, crawl, 6);
  }
  // A snapshot of second's reads (records, the compact table, the inlinks of t2 and the summary),
  // serialised for exact comparison.
  auto reads = [&] {
    std::vector<std::string> out;
    auto all = store->GetAllInternalEdges(bg, "second");
    for (const auto& e : *all) out.push_back(core::DumpJSON(ToJson(e)));
    auto table = store->GetInternalEdgeTable(bg, "second");
    for (const auto& e : table->edges) out.push_back(fmt::format("{} {} {}", table->Source(e), table->Target(e), table->Anchor(e)));
    auto in = store->GetInlinks(bg, "second", "https://s/t2", 0);
    for (const auto& e : *in) out.push_back(core::DumpJSON(ToJson(e)));
    out.push_back(core::DumpJSON(ToJson(*store->GetSummary(bg, "second"))));
    return out;
  };
  const std::vector<std::string> before = reads();
  std::vector<std::string> rows_before;
  // Second's rows as stored, IDs included.
  for (const auto& row : EdgeRows(path)) {
    if (row.find("'second'") != std::string::npos) rows_before.push_back(row);
  }
  ASSERT_TRUE(store->DeleteCrawl(bg, "first"));
  EXPECT_EQ(reads(), before);
  // Deleting the first crawl renumbers nothing, so second's rows keep their IDs.
  EXPECT_EQ(EdgeRows(path), rows_before);
  EXPECT_EQ(store->GetSummary(bg, "first")->TotalEdges, 0);
}

// How a crawl ended is stored with it; one left running by a process that
// is gone reads back as interrupted.
TEST_P(StoreTest, CrawlStatesSurviveAndAnUnendedCrawlReadsInterrupted) {
  TempDir dir;
  const std::string path = dir.File("v.db");
  {
    auto store = OpenStore(path);
    for (const char* crawl : {"done", "halted", "cut"}) {
      SaveCrawl(*store, crawl, 6);
      ASSERT_TRUE(store->RecordCrawlState(bg, crawl, "running"));
    }
    // While the store that recorded "running" is still open, the state reads back as running.
    EXPECT_EQ(store->GetSummary(bg, "cut")->EndState, "running");
    ASSERT_TRUE(store->RecordCrawlState(bg, "done", "completed"));
    ASSERT_TRUE(store->RecordCrawlState(bg, "halted", "stopped"));
  }
  auto store = OpenStore(path);
  std::map<std::string, std::string> states;
  auto list = store->ListCrawls(bg);
  for (const auto& s : *list) states[s.CrawlID] = s.EndState;
  // After reopening, cut, still running when the previous store closed, reads as interrupted, and
  // the others keep the ends recorded for them.
  EXPECT_EQ(states, (std::map<std::string, std::string>{{"cut", "interrupted"}, {"done", "completed"}, {"halted", "stopped"}}));
  // A crawl with no recorded state gives an empty one.
  EXPECT_EQ(store->GetSummary(bg, "never recorded")->EndState, "");
  // The state is serialised under the key end_state.
  EXPECT_NE(core::DumpJSON(ToJson(*store->GetSummary(bg, "halted"))).find(R"("end_state":"stopped")"), std::string::npos);
}
