// Moving pending links into crawl_links. SaveEdgesBatch appends to
// crawl_links_pending, whose only index is its row ID, so a batch costs a
// few appended pages; the move inserts all pending rows at once, and
// crawl_links' row IDs keep the order the rows were written in.
//
// Edges arrive grouped by source page, so the source index takes them in
// clusters, but in write order each edge lands on a random page of the
// target index. While a crawl's part of that index fits the page cache
// this costs little, and rows inserted in write order fill the table's
// pages best. Once a crawl has saved millions of links and its pages carry
// hundreds of links each (a mega-menu site) every such insert costs a page
// read and a page write, so its merges insert the rows sorted by their
// target index key instead, filling that index in one sweep, and give each
// row the ID a write-order append would have given it. With a few dozen
// links per page sorting costs more than it saves: the rows then scatter
// over the source index.
#include <mutex>

#include "db/sqlite_conn.h"
#include "db/sqlite_store.h"

namespace vantrel::db {

namespace {

// Inserts the pending rows in target index order, each with the row ID it
// would get if the rows were appended in the order they were written.
core::Status MoveSortedByTarget(sqlite3* db) {
  auto next = Stmt::Prepare(db,
                            "SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'crawl_links'), 0), "
                            "COALESCE((SELECT MAX(id) FROM crawl_links), 0)), "
                            "COALESCE((SELECT MIN(id) FROM crawl_links_pending), 1)");
  if (!next) return core::Fail(next.error());
  if (const int rc = next->Step(); rc != SQLITE_ROW) return core::Fail(SqliteError(db, rc));
  const int64_t offset = next->Int(0) + 1 - next->Int(1);
  auto move = Stmt::Prepare(db,
                            "INSERT OR FAIL INTO crawl_links (id, crawl, source, target, anchor, rel, position, "
                            "is_internal) SELECT ?1 + id, crawl, source, target, anchor, rel, position, is_internal "
                            "FROM crawl_links_pending ORDER BY crawl, target, id");
  if (!move) return core::Fail(move.error());
  move->Bind(1, offset);
  return move->Exec();
}

}  // namespace

core::Status SQLiteStore::mergePendingEdges(const core::Context& ctx) {
  if (!edges_pending_.load(std::memory_order_acquire)) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  return mergePendingEdgesLocked();
}

core::Status SQLiteStore::mergePendingEdgesLocked() {
  if (!edges_pending_.load(std::memory_order_relaxed)) return core::Ok();
  Transaction tx(db_);
  if (auto st = tx.Begin("BEGIN IMMEDIATE"); !st) return core::Fail(core::Wrap("merge pending edges", st.error()));
  // OR FAIL: a failing row ends the statement without undoing its earlier
  // rows, which the transaction's rollback does anyway. A plain INSERT would
  // keep a copy of every page it changes to undo just the statement, and in
  // a large crawl that copy grows to the size of the edge indexes.
  const bool sorted = sort_next_merge_ && linkHeavyPending();
  if (auto st = sorted ? MoveSortedByTarget(db_) : ExecSQL(db_,
                        "INSERT OR FAIL INTO crawl_links (crawl, source, target, anchor, rel, position, is_internal) "
                        "SELECT crawl, source, target, anchor, rel, position, is_internal FROM crawl_links_pending "
                        "ORDER BY id");
      !st) {
    return core::Fail(core::Wrap("merge pending edges", st.error()));
  }
  if (auto st = ExecSQL(db_, "DELETE FROM crawl_links_pending"); !st) {
    return core::Fail(core::Wrap("merge pending edges", st.error()));
  }
  if (auto st = tx.Commit(); !st) return core::Fail(core::Wrap("merge pending edges", st.error()));
  pending_rows_ = 0;
  auto_merge_at_ = auto_merge_rows_;
  sort_next_merge_ = false;
  pending_sources_ = 0;
  edges_pending_.store(false, std::memory_order_release);
  return core::Ok();
}

}  // namespace vantrel::db
