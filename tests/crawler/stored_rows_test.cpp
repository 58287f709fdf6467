// Pins what a crawl of the test site stores: every column of every row of
// the three tables (except row IDs, crawl IDs, times and response times),
// after the full post-crawl analysis, compared with a recorded file. A
// change to crawling, extraction, auditing or analysis that alters a stored
// value shows up here as a line diff.
//
// To record the file again after an intended change:
//   VANTREL_RECORD_STORED_ROWS=1 build/tests/crawler_tests --gtest_filter='StoredRows*'
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/hash.h"
#include "crawler/engine.h"
#include "db/sqlite_store.h"
#include "support/test_site.h"

using namespace vantrel;

namespace {

const std::filesystem::path kRecorded =
    std::filesystem::path(VANTREL_TESTS_DIR) / "crawler" / "testdata" / "test_site_stored_rows.txt";

// Columns whose values change from run to run (the URL hashes change with
// the test site's port; they are checked against the URLs instead).
const std::set<std::string> kVolatile = {"id",          "crawl_id",    "created_at", "response_time_ms",
                                         "source_hash", "target_hash"};

// Which page of a redirect loop reports it follows the links' order by URL
// hash, so with the port: a loop's row is kept as its sorted members.
std::string LoopRow(const std::string& row) {
  static const std::regex member(R"(SITE[^ ]*)");
  const auto details = row.find("details=");
  std::set<std::string> members;
  for (std::sregex_iterator it(row.begin() + static_cast<std::ptrdiff_t>(details), row.end(), member), end;
       it != end; ++it) {
    members.insert(it->str());
  }
  std::string out = "audit_issues rule_id=REDIRECT_LOOP members=";
  for (const auto& m : members) out += m + ",";
  return out;
}

// One sorted line per row: "table col=value col=value ...", the site's
// address replaced by "SITE" and measured times by "N".
std::vector<std::string> DumpRows(const std::string& path, const std::string& site) {
  std::vector<std::string> lines;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const std::regex took(R"(took \d+ ms)");
  for (const char* table : {"crawl_nodes", "crawl_edges", "audit_issues"}) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT * FROM ") + table;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<std::pair<std::string, int64_t>> hashes;
    std::vector<std::pair<std::string, std::string>> urls;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string line = table;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const std::string name = sqlite3_column_name(st, c);
        const unsigned char* text = sqlite3_column_text(st, c);
        if (name == "source_hash" || name == "target_hash") hashes.emplace_back(name, sqlite3_column_int64(st, c));
        if (name == "source_url" || name == "target_url") urls.emplace_back(name, text ? (const char*)text : "");
        if (kVolatile.count(name)) continue;
        std::string value = text ? reinterpret_cast<const char*>(text) : "NULL";
        for (size_t at; (at = value.find(site)) != std::string::npos;) value.replace(at, site.size(), "SITE");
        value = std::regex_replace(value, took, "took N ms");
        for (char& ch : value) {
          if (ch == '\n') ch = ' ';
        }
        line += " " + name + "=" + value;
      }
      // Every stored hash is the hash of its stored URL.
      for (const auto& [col, hash] : hashes) {
        const std::string want = col == "source_hash" ? "source_url" : "target_url";
        for (const auto& [ucol, url] : urls) {
          if (ucol == want) EXPECT_EQ(hash, core::URLHash(url)) << ucol << " " << url;
        }
      }
      hashes.clear();
      urls.clear();
      if (line.find("rule_id=REDIRECT_LOOP") != std::string::npos) line = LoopRow(line);
      // Only the deliberately slow page is slow on every machine; others
      // may cross the threshold on a loaded one.
      if (line.find("rule_id=SLOW_RESPONSE") != std::string::npos && line.find("url=SITE/slow ") == std::string::npos) {
        continue;
      }
      lines.push_back(std::move(line));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(StoredRowsTest, TestSiteCrawlStoresTheRecordedRows) {
  vantrel::testing::TestSite site;
  vantrel::testing::TempDir dir;
  const std::string path = dir.File("crawl.db");
  {
    auto store = std::move(*db::SQLiteStore::Open(path));
    crawler::CrawlerConfig cfg = crawler::DefaultCrawlerConfig();
    cfg.CrawlID = "crawl_pinned";
    cfg.SeedURL = site.Seed();
    // One worker: the order of discovery, and so every depth, is fixed.
    cfg.Concurrency = 1;
    cfg.FrontierConfig.RequestsPerSecond = 0;
    auto engine = crawler::NewCrawlerEngine(cfg, store.get(), nullptr);
    ASSERT_TRUE(engine);
    ASSERT_TRUE((*engine)->Start(core::Context::Background()));
    // Reading the links moves any edges still waiting into their table.
    ASSERT_TRUE(store->GetAllInternalEdges(core::Context::Background(), "crawl_pinned"));
    ASSERT_TRUE(store->Close());
  }
  std::string origin = site.URL("");
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  const std::vector<std::string> rows = DumpRows(path, origin);
  ASSERT_GT(rows.size(), 50u);

  if (std::getenv("VANTREL_RECORD_STORED_ROWS") != nullptr) {
    std::filesystem::create_directories(kRecorded.parent_path());
    std::ofstream out(kRecorded);
    for (const auto& r : rows) out << r << '\n';
    GTEST_SKIP() << "recorded " << rows.size() << " rows into " << kRecorded;
  }
  std::ifstream in(kRecorded);
  ASSERT_TRUE(in) << "no recorded rows at " << kRecorded;
  std::vector<std::string> recorded;
  for (std::string line; std::getline(in, line);) recorded.push_back(line);

  std::vector<std::string> missing, extra;
  std::set_difference(recorded.begin(), recorded.end(), rows.begin(), rows.end(), std::back_inserter(missing));
  std::set_difference(rows.begin(), rows.end(), recorded.begin(), recorded.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty() && extra.empty())
      << "recorded but not stored now:\n  " << ::testing::PrintToString(missing) << "\nstored now but not recorded:\n  "
      << ::testing::PrintToString(extra);
}

}  // namespace
