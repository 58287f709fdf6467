// The text face of the numbered link tables, and the upgrade of files whose
// links are still stored as text.
//
// crawl_edges is a view with the columns links always had (id, crawl_id,
// source_url, target_url, source_hash, target_hash, anchor_text, rel,
// position, is_internal), in row order, so the sqlite3 shell and users'
// scripts read what they always read; an INSTEAD OF trigger turns an
// insert into it into rows of the numbered tables. Rows still pending
// (crawl_links_pending) show up in it once moved, as they always did.
//
// A file of the text layout has a table crawl_edges. Opening it renames
// that table to crawl_edges_text and puts the view in its place, in one
// transaction; then each crawl's links move to the numbered tables in a
// transaction of their own, and the renamed table goes once all have
// moved. A crawl's move is recorded in crawl_edges_text_moved in the same
// transaction, so a process killed at any point leaves a file that opens,
// holds every link once, and finishes the move on its next open.
#include <fmt/format.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "db/crawl_texts.h"
#include "db/sqlite_conn.h"
#include "db/sqlite_insert.h"
#include "db/text_key.h"
#include "db/sqlite_store.h"

namespace vantrel::db {

namespace {

// The view runs over the links in row order (CROSS JOIN keeps the planner
// from starting anywhere else), as a plain read of the old table did. The
// trigger numbers each new text of the crawl (one statement per text, so
// each sees the one before) and inserts the link; a missing crawl ID, URL
// or internal flag fails on the link's NOT NULL columns as it did on the
// table's. Omitted hashes and positions are 0, the table's defaults.
constexpr const char* kCreateEdgeView = R"sql(
CREATE VIEW IF NOT EXISTS crawl_edges (id, crawl_id, source_url, target_url, source_hash, target_hash,
  anchor_text, rel, position, is_internal) AS
SELECT l.id, c.crawl_id, s.text, t.text, s.hash, t.hash, a.text, r.text, l.position, l.is_internal
FROM crawl_links AS l
CROSS JOIN crawls AS c ON c.id = l.crawl
CROSS JOIN crawl_texts AS s ON s.crawl = l.crawl AND s.id = l.source
CROSS JOIN crawl_texts AS t ON t.crawl = l.crawl AND t.id = l.target
LEFT JOIN crawl_texts AS a ON a.crawl = l.crawl AND a.id = l.anchor
LEFT JOIN crawl_texts AS r ON r.crawl = l.crawl AND r.id = l.rel;

CREATE TRIGGER IF NOT EXISTS crawl_edges_insert INSTEAD OF INSERT ON crawl_edges
BEGIN
  INSERT OR IGNORE INTO crawls (crawl_id) VALUES (NEW.crawl_id);
  INSERT OR IGNORE INTO crawl_texts (crawl, id, hash, text)
    SELECT c.id, (SELECT COALESCE(MAX(x.id), 0) + 1 FROM crawl_texts AS x WHERE x.crawl = c.id), COALESCE(NEW.source_hash, 0), NEW.source_url
    FROM crawls AS c WHERE c.crawl_id = NEW.crawl_id AND NEW.source_url IS NOT NULL;
  INSERT OR IGNORE INTO crawl_texts (crawl, id, hash, text)
    SELECT c.id, (SELECT COALESCE(MAX(x.id), 0) + 1 FROM crawl_texts AS x WHERE x.crawl = c.id), COALESCE(NEW.target_hash, 0), NEW.target_url
    FROM crawls AS c WHERE c.crawl_id = NEW.crawl_id AND NEW.target_url IS NOT NULL;
  INSERT OR IGNORE INTO crawl_texts (crawl, id, hash, text)
    SELECT c.id, (SELECT COALESCE(MAX(x.id), 0) + 1 FROM crawl_texts AS x WHERE x.crawl = c.id), 0, NEW.anchor_text
    FROM crawls AS c WHERE c.crawl_id = NEW.crawl_id AND NEW.anchor_text IS NOT NULL;
  INSERT OR IGNORE INTO crawl_texts (crawl, id, hash, text)
    SELECT c.id, (SELECT COALESCE(MAX(x.id), 0) + 1 FROM crawl_texts AS x WHERE x.crawl = c.id), 0, NEW.rel
    FROM crawls AS c WHERE c.crawl_id = NEW.crawl_id AND NEW.rel IS NOT NULL;
  INSERT INTO crawl_links (id, crawl, source, target, anchor, rel, position, is_internal)
    SELECT NEW.id, c.id,
      (SELECT x.id FROM crawl_texts AS x WHERE x.crawl = c.id AND x.hash = COALESCE(NEW.source_hash, 0)
         AND x.text = NEW.source_url),
      (SELECT x.id FROM crawl_texts AS x WHERE x.crawl = c.id AND x.hash = COALESCE(NEW.target_hash, 0)
         AND x.text = NEW.target_url),
      (SELECT x.id FROM crawl_texts AS x WHERE x.crawl = c.id AND x.hash = 0 AND x.text = NEW.anchor_text),
      (SELECT x.id FROM crawl_texts AS x WHERE x.crawl = c.id AND x.hash = 0 AND x.text = NEW.rel),
      COALESCE(NEW.position, 0), NEW.is_internal
    FROM (SELECT 1) LEFT JOIN crawls AS c ON c.crawl_id = NEW.crawl_id;
END;
)sql";

bool TableExists(sqlite3* db, const char* name) {
  auto q = Stmt::Prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  if (!q) return false;
  q->Bind(1, name);
  return q->Step() == SQLITE_ROW;
}

// The text table becomes crawl_edges_text; its pending rows (a run that
// ended without closing) join it first, after the rows already there, and
// the numbered links continue its row IDs.
core::Status RetireTextTable(sqlite3* db) {
  Transaction tx(db);
  if (auto st = tx.Begin("BEGIN IMMEDIATE"); !st) return st;
  if (TableExists(db, "crawl_edges_pending")) {
    auto st = ExecSQL(db,
                      "INSERT INTO crawl_edges (crawl_id, source_url, target_url, source_hash, target_hash, "
                      "anchor_text, rel, position, is_internal) SELECT crawl_id, source_url, target_url, "
                      "source_hash, target_hash, anchor_text, rel, position, is_internal FROM crawl_edges_pending "
                      "ORDER BY id;"
                      "DROP TABLE crawl_edges_pending;");
    if (!st) return st;
  }
  auto st = ExecSQL(db,
                    "ALTER TABLE crawl_edges RENAME TO crawl_edges_text;"
                    "CREATE TABLE IF NOT EXISTS crawl_edges_text_moved (crawl_id TEXT PRIMARY KEY);"
                    "DELETE FROM sqlite_sequence WHERE name = 'crawl_links';"
                    "INSERT INTO sqlite_sequence (name, seq) SELECT 'crawl_links', MAX("
                    "  COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'crawl_edges_text'), 0),"
                    "  COALESCE((SELECT MAX(id) FROM crawl_edges_text), 0),"
                    "  COALESCE((SELECT MAX(id) FROM crawl_links), 0));");
  if (!st) return st;
  if (auto st = ExecSQL(db, kCreateEdgeView); !st) return st;
  return tx.Commit();
}

// Moves one crawl's text rows: its distinct texts numbered in order of
// first appearance, then its links in row order with their row IDs. The
// rows are read over the crawl's row range, in row order, a chunk at a time.
core::Status MoveCrawl(sqlite3* db, const std::string& crawl_id) {
  Transaction tx(db);
  if (auto st = tx.Begin("BEGIN IMMEDIATE"); !st) return st;
  auto crawl = AddCrawlNumber(db, crawl_id);
  if (!crawl) return core::Fail(crawl.error());
  CrawlTexts texts(*crawl);
  if (auto st = texts.Load(db); !st) return st;
  auto range = Stmt::Prepare(db, "SELECT MIN(id), MAX(id) FROM crawl_edges_text WHERE crawl_id = ?");
  if (!range) return core::Fail(range.error());
  range->Bind(1, crawl_id);
  if (const int rc = range->Step(); rc != SQLITE_ROW) return core::Fail(SqliteError(db, rc));
  auto rows = Stmt::Prepare(db,
                            "SELECT id, source_hash, source_url, target_hash, target_url, anchor_text, rel, position, "
                            "is_internal FROM crawl_edges_text WHERE id BETWEEN ? AND ? AND +crawl_id = ? ORDER BY id");
  if (!rows) return core::Fail(rows.error());
  rows->Bind(1, range->Int(0));
  rows->Bind(2, range->Int(1));
  rows->Bind(3, crawl_id);

  struct Row {
    int64_t id, source, target, anchor, rel, position, is_internal;
  };
  std::vector<Row> chunk;
  std::string key;
  auto number = [&](int64_t hash, int col) -> int64_t {
    if (rows->IsNull(col)) return 0;
    MakeTextKey(key, hash, rows->TextView(col));
    return texts.Number(key);
  };
  auto write = [&]() -> core::Status {
    if (auto st = texts.WriteNew(db); !st) return st;
    auto bind = [&](Stmt& stmt, int base, size_t i) {
      const Row& r = chunk[i];
      stmt.Bind(base + 1, r.id);
      stmt.Bind(base + 2, *crawl);
      stmt.Bind(base + 3, r.source);
      stmt.Bind(base + 4, r.target);
      if (r.anchor != 0) stmt.Bind(base + 5, r.anchor);
      if (r.rel != 0) stmt.Bind(base + 6, r.rel);
      stmt.Bind(base + 7, r.position);
      stmt.Bind(base + 8, r.is_internal);
    };
    auto st = InsertChunked(db, chunk.size(),
                            "INSERT INTO crawl_links (id, crawl, source, target, anchor, rel, position, is_internal)",
                            8, bind, "prepare insert link stmt", "exec insert link");
    chunk.clear();
    return st;
  };
  constexpr size_t kChunkRows = 20'000;
  for (;;) {
    const int rc = rows->Step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return core::Fail(SqliteError(db, rc));
    Row r;
    r.id = rows->Int(0);
    r.source = number(rows->Int(1), 2);
    r.target = number(rows->Int(3), 4);
    r.anchor = number(0, 5);
    r.rel = number(0, 6);
    r.position = rows->Int(7);
    r.is_internal = rows->Int(8);
    chunk.push_back(r);
    if (chunk.size() == kChunkRows) {
      if (auto st = write(); !st) return st;
    }
  }
  if (auto st = write(); !st) return st;
  auto moved = Stmt::Prepare(db, "INSERT INTO crawl_edges_text_moved (crawl_id) VALUES (?)");
  if (!moved) return core::Fail(moved.error());
  moved->Bind(1, crawl_id);
  if (auto st = moved->Exec(); !st) return st;
  return tx.Commit();
}

// Files with fewer text rows move without a word.
constexpr int64_t kReportedUpgradeRows = 100'000;

}  // namespace

core::Status SQLiteStore::upgradeLinkLayoutLocked() {
  if (TableExists(db_, "crawl_edges")) {
    if (auto st = RetireTextTable(db_); !st) return core::Fail(core::Wrap("retire the text link table", st.error()));
  } else if (auto st = ExecSQL(db_, kCreateEdgeView); !st) {
    return st;
  }
  if (!TableExists(db_, "crawl_edges_text")) return core::Ok();

  std::vector<std::string> crawls;
  bool report = false;
  {
    auto q = Stmt::Prepare(db_,
                           "SELECT DISTINCT crawl_id FROM crawl_edges_text WHERE crawl_id NOT IN "
                           "(SELECT crawl_id FROM crawl_edges_text_moved) ORDER BY crawl_id");
    if (!q) return core::Fail(q.error());
    int rc;
    while ((rc = q->Step()) == SQLITE_ROW) crawls.push_back(q->Text(0));
    if (rc != SQLITE_DONE) return core::Fail(SqliteError(db_, rc));
    auto rows = Stmt::Prepare(db_, "SELECT COALESCE(MAX(id), 0) - COALESCE(MIN(id), 0) FROM crawl_edges_text");
    report = rows && rows->Step() == SQLITE_ROW && rows->Int(0) >= kReportedUpgradeRows;
  }
  for (size_t i = 0; i < crawls.size(); ++i) {
    if (report) std::fprintf(stderr, "upgrading the link table: %zu of %zu crawls\n", i, crawls.size());
    if (auto st = MoveCrawl(db_, crawls[i]); !st) {
      return core::Fail(core::Wrap(fmt::format("move the links of crawl {}", crawls[i]), st.error()));
    }
  }
  if (report) std::fprintf(stderr, "upgrading the link table: %zu of %zu crawls\n", crawls.size(), crawls.size());
  Transaction tx(db_);
  if (auto st = tx.Begin("BEGIN IMMEDIATE"); !st) return st;
  auto st = ExecSQL(db_,
                    "DROP TABLE crawl_edges_text;"
                    "DROP TABLE crawl_edges_text_moved;"
                    "DELETE FROM sqlite_sequence WHERE name = 'crawl_edges_text';");
  if (!st) return core::Fail(core::Wrap("drop the text link table", st.error()));
  return tx.Commit();
}

}  // namespace vantrel::db
