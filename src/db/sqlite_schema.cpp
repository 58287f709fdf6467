// Opening the database, creating and upgrading its layout, and removing
// the small crawls left behind by aborted or trivial runs.
#include <fmt/format.h>

#include <mutex>

#include "db/sqlite_conn.h"
#include "db/sqlite_store.h"

namespace vantrel::db {

namespace {

// The columns of a link after its ID, shared by crawl_links and the
// unindexed side table new links are first written to, which must match.
// A link refers to its crawl by the number in crawls and to its URLs,
// anchor and rel by their numbers in crawl_texts; a link read from outside
// with no anchor or rel holds NULL there.
#define VANTREL_LINK_COLUMNS               \
  "  crawl INTEGER NOT NULL,\n"             \
  "  source INTEGER NOT NULL,\n"            \
  "  target INTEGER NOT NULL,\n"            \
  "  anchor INTEGER,\n"                     \
  "  rel INTEGER,\n"                        \
  "  position INTEGER NOT NULL DEFAULT 0,\n" \
  "  is_internal BOOLEAN NOT NULL\n"

constexpr const char* kCreateTables = R"sql(
CREATE TABLE IF NOT EXISTS crawl_nodes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  crawl_id TEXT NOT NULL,
  url TEXT NOT NULL,
  normalized_url TEXT NOT NULL,
  status_code INTEGER NOT NULL,
  status_text TEXT,
  content_type TEXT,
  title TEXT,
  title_count INTEGER NOT NULL DEFAULT 0,
  title_pixel_width INTEGER NOT NULL DEFAULT 0,
  meta_description TEXT,
  meta_desc_count INTEGER NOT NULL DEFAULT 0,
  desc_pixel_width INTEGER NOT NULL DEFAULT 0,
  h1 TEXT,
  h1_count INTEGER NOT NULL DEFAULT 0,
  h2 TEXT DEFAULT '',
  h2_count INTEGER NOT NULL DEFAULT 0,
  canonical TEXT,
  canonical_count INTEGER NOT NULL DEFAULT 0,
  robots_directives TEXT,
  visible_word_count INTEGER NOT NULL DEFAULT 0,
  depth INTEGER NOT NULL,
  size_bytes INTEGER NOT NULL,
  response_time_ms INTEGER NOT NULL,
  is_indexable BOOLEAN NOT NULL,
  indexability_reason TEXT,
  content_hash TEXT,
  sim_hash INTEGER NOT NULL DEFAULT 0,
  link_score REAL NOT NULL DEFAULT 0.0,
  inlinks_count INTEGER NOT NULL DEFAULT 0,
  outlinks_count INTEGER NOT NULL DEFAULT 0,
  created_at DATETIME NOT NULL
);
CREATE TABLE IF NOT EXISTS crawls (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  crawl_id TEXT NOT NULL UNIQUE,
  end_state TEXT
);
CREATE TABLE IF NOT EXISTS crawl_texts (
  crawl INTEGER NOT NULL,
  id INTEGER NOT NULL,
  hash INTEGER NOT NULL,
  text TEXT NOT NULL,
  PRIMARY KEY (crawl, id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS crawl_links (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
)sql" VANTREL_LINK_COLUMNS R"sql(
);
CREATE TABLE IF NOT EXISTS crawl_links_pending (
  id INTEGER PRIMARY KEY,
)sql" VANTREL_LINK_COLUMNS R"sql(
);
CREATE TABLE IF NOT EXISTS audit_issues (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  crawl_id TEXT NOT NULL,
  url TEXT NOT NULL,
  category TEXT NOT NULL,
  severity TEXT NOT NULL,
  rule_id TEXT NOT NULL,
  message TEXT NOT NULL,
  details TEXT,
  impact_score REAL NOT NULL DEFAULT 0.0,
  created_at DATETIME NOT NULL
);
)sql";
#undef VANTREL_LINK_COLUMNS

// Columns and indexes that older layouts lack, in the order they were added.
constexpr const char* kUpgrades[] = {
    "ALTER TABLE crawl_nodes ADD COLUMN title_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_nodes ADD COLUMN title_pixel_width INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_nodes ADD COLUMN meta_desc_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_nodes ADD COLUMN desc_pixel_width INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_nodes ADD COLUMN h1_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_nodes ADD COLUMN h2 TEXT DEFAULT ''",
    "ALTER TABLE crawl_nodes ADD COLUMN h2_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_nodes ADD COLUMN canonical_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_nodes ADD COLUMN robots_directives TEXT DEFAULT ''",
    "ALTER TABLE crawl_nodes ADD COLUMN visible_word_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_nodes ADD COLUMN content_hash TEXT DEFAULT ''",
    "ALTER TABLE crawl_nodes ADD COLUMN sim_hash INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_nodes ADD COLUMN link_score REAL NOT NULL DEFAULT 0.0",
    "ALTER TABLE crawl_nodes ADD COLUMN inlinks_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_nodes ADD COLUMN outlinks_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_edges ADD COLUMN source_hash INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_edges ADD COLUMN target_hash INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE crawl_edges ADD COLUMN position INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE audit_issues ADD COLUMN impact_score REAL NOT NULL DEFAULT 0.0",
    // The text layout of links, kept until its rows have moved to the
    // numbered tables; on a file of the numbered layout these fail.
    "CREATE INDEX IF NOT EXISTS idx_edges_source_hash ON crawl_edges(crawl_id, source_hash)",
    "CREATE INDEX IF NOT EXISTS idx_edges_target_hash ON crawl_edges(crawl_id, target_hash)",
};

// Besides the lookups, three indexes hold narrow copies of columns so that
// the filtered reads of a crawl's pages and issues scan them instead of the
// wide table rows (one table lookup per row costs far more than reading a
// short index entry). Their keys grow with the row ID within a crawl (and
// within a rule), so a crawl's batches append to them:
// - idx_nodes_search: a crawl's nodes in row order with every column the
//   node filters test, so a filtered page and its count are one scan.
// - idx_issues_rule_groups: a crawl's issues by rule in row order with the
//   columns the issue groups aggregate; it replaces the plain (crawl_id,
//   rule_id) index, which is its prefix.
// - idx_issues_rule_impact: a rule's issues by falling impact, the order of
//   the groups' sample URLs and of issue pages of one rule. Impacts are
//   written after the crawl, so during it entries append per rule too.
constexpr const char* kCreateIndexes = R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS idx_nodes_crawl_url ON crawl_nodes(crawl_id, normalized_url);
CREATE INDEX IF NOT EXISTS idx_nodes_status ON crawl_nodes(crawl_id, status_code);
CREATE INDEX IF NOT EXISTS idx_nodes_indexable ON crawl_nodes(crawl_id, is_indexable);
CREATE INDEX IF NOT EXISTS idx_nodes_link_score ON crawl_nodes(crawl_id, link_score DESC);
CREATE INDEX IF NOT EXISTS idx_nodes_search ON crawl_nodes(crawl_id, id, status_code, is_indexable, url, title, h1);
CREATE UNIQUE INDEX IF NOT EXISTS idx_texts_hash ON crawl_texts(crawl, hash, text);
CREATE INDEX IF NOT EXISTS idx_links_source ON crawl_links(crawl, source, is_internal);
CREATE INDEX IF NOT EXISTS idx_links_target ON crawl_links(crawl, target);
CREATE INDEX IF NOT EXISTS idx_issues_crawl_sev ON audit_issues(crawl_id, severity);
CREATE INDEX IF NOT EXISTS idx_issues_crawl_cat ON audit_issues(crawl_id, category);
DROP INDEX IF EXISTS idx_issues_crawl_rule;
CREATE INDEX IF NOT EXISTS idx_issues_rule_groups
  ON audit_issues(crawl_id, rule_id, id, severity, category, impact_score, message, details);
CREATE INDEX IF NOT EXISTS idx_issues_rule_impact ON audit_issues(crawl_id, rule_id, impact_score DESC);
CREATE INDEX IF NOT EXISTS idx_issues_url ON audit_issues(crawl_id, url);
CREATE INDEX IF NOT EXISTS idx_issues_impact ON audit_issues(crawl_id, impact_score DESC);
)sql";

// How much log a checkpoint waits for. Checkpoints copy the log into the
// database and sync it; every 256 MB rather than every 1,000 pages (the
// default) keeps a crawl's writes cheap, and a page changed many times in
// between reaches the database file once.
constexpr int64_t kCheckpointBytes = 256 << 20;

int64_t PageSize(sqlite3* db) {
  auto stmt = Stmt::Prepare(db, "PRAGMA page_size");
  if (!stmt || stmt->Step() != SQLITE_ROW) return 4096;
  int64_t size = stmt->Int(0);
  return size > 0 ? size : 4096;
}

constexpr const char* kSmallCrawls =
    "SELECT crawl_id FROM crawl_nodes GROUP BY crawl_id "
    "HAVING COUNT(*) < 5 AND SUM(status_code >= 200 AND status_code < 300) = 0";

}  // namespace

core::Result<std::unique_ptr<SQLiteStore>> SQLiteStore::Open(const std::string& path) {
  // Allocation statistics take a global mutex on every allocation; the
  // store never reads them. Must be set before SQLite initialises.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    core::Error err(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return core::Fail(core::Wrap("failed to open sqlite database", err));
  }
  sqlite3_extended_result_codes(db, 1);
  // A new file gets 64 KiB pages (an existing one keeps its size): a crawl
  // writes millions of rows into a few large indexes, and bigger pages halve
  // the B-tree work of those writes.
  const char* pragmas =
      "PRAGMA busy_timeout = 10000;"
      "PRAGMA page_size = 65536;"
      "PRAGMA journal_mode = WAL;"
      "PRAGMA synchronous = NORMAL;"
      "PRAGMA temp_store = MEMORY;";
  auto st = ExecSQL(db, pragmas);
  if (st) st = SetPageCacheKiB(db, kCacheKiB);
  if (st) st = ExecSQL(db, fmt::format("PRAGMA wal_autocheckpoint = {};", kCheckpointBytes / PageSize(db)).c_str());
  if (!st) {
    sqlite3_close_v2(db);
    return core::Fail(core::Wrap("failed to open sqlite database", st.error()));
  }
  InstallCancellation(db);
  InstallSiteHostFunction(db);
  std::unique_ptr<SQLiteStore> store(new SQLiteStore(db));
  if (auto st = store->Init(core::Context::Background()); !st) {
    store->Close();
    return core::Fail(core::Wrap("failed to initialize schema", st.error()));
  }
  return store;
}

core::Result<std::unique_ptr<Store>> NewSQLiteStore(const std::string& path) {
  auto s = SQLiteStore::Open(path);
  if (!s) return core::Fail(s.error());
  return std::unique_ptr<Store>(std::move(*s));
}

SQLiteStore::~SQLiteStore() { Close(); }

core::Status SQLiteStore::Close() {
  std::unique_lock lock(mu_);
  if (db_ == nullptr) return core::Ok();
  // A closed database holds no pending links unless the merge failed; then
  // the next open tries again.
  core::Status merged = core::Ok();
  {
    ContextScope uncancellable(core::Context::Background());
    merged = mergePendingEdgesLocked();
  }
  int rc = sqlite3_close_v2(db_);
  db_ = nullptr;
  if (!merged) return merged;
  if (rc != SQLITE_OK) return core::Fail(core::Error(sqlite3_errstr(rc)));
  return core::Ok();
}

core::Status SQLiteStore::Init(const core::Context& ctx) {
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  if (auto st = ExecSQL(db_, kCreateTables); !st) return st;
  for (const char* upgrade : kUpgrades) {
    // Fails when the column is already there; the next one still runs.
    (void)ExecSQL(db_, upgrade);
  }
  if (auto st = ExecSQL(db_, kCreateIndexes); !st) return st;
  if (auto st = upgradeLinkLayoutLocked(); !st) return core::Fail(core::Wrap("upgrade the link table", st.error()));
  crawl_texts_.clear();

  // Links a previous run left pending. A failed merge does not stop the
  // open: the rows stay pending and the next link read tries again.
  edges_pending_.store(true, std::memory_order_relaxed);
  if (!mergePendingEdgesLocked()) {
    if (auto q = Stmt::Prepare(db_, "SELECT COUNT(*) FROM crawl_links_pending"); q && q->Step() == SQLITE_ROW) {
      pending_rows_ = q->Int(0);
    }
    auto_merge_at_ = pending_rows_ + auto_merge_rows_;
  }

  // Small crawls go only once a real crawl exists, so a fresh database's
  // first tiny crawls survive; and only those that fetched no page with a
  // 2xx answer (a seed that failed, a mistyped host), never a small site.
  int64_t big = 0;
  if (auto q = Stmt::Prepare(db_, "SELECT COUNT(*) FROM (SELECT crawl_id FROM crawl_nodes GROUP BY crawl_id "
                                  "HAVING COUNT(*) >= 10)")) {
    if (q->Step() == SQLITE_ROW) big = q->Int(0);
  }
  if (big > 0) {
    std::vector<std::string> small;
    if (auto q = Stmt::Prepare(db_, kSmallCrawls)) {
      while (q->Step() == SQLITE_ROW) small.push_back(q->Text(0));
    }
    for (const std::string& crawl_id : small) {
      Transaction tx(db_);
      if (!tx.Begin()) continue;
      if (deleteCrawlRowsLocked(crawl_id)) (void)tx.Commit();
    }
  }
  return core::Ok();
}

}  // namespace vantrel::db
