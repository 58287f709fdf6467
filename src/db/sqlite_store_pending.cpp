// Moving pending edges into crawl_edges. SaveEdgesBatch appends to
// crawl_edges_pending, whose only index is its row ID, so a batch costs a
// few appended pages; the move inserts all pending rows at once, in the
// order they were written, so crawl_edges' row IDs keep the write order.
#include <mutex>

#include "db/sqlite_conn.h"
#include "db/sqlite_store.h"

namespace vantrel::db {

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
  if (auto st = ExecSQL(db_,
                        "INSERT OR FAIL INTO crawl_edges (crawl_id, source_url, target_url, source_hash, target_hash, "
                        "anchor_text, rel, position, is_internal) "
                        "SELECT crawl_id, source_url, target_url, source_hash, target_hash, anchor_text, rel, "
                        "position, is_internal FROM crawl_edges_pending ORDER BY id;"
                        "DELETE FROM crawl_edges_pending;");
      !st) {
    return core::Fail(core::Wrap("merge pending edges", st.error()));
  }
  if (auto st = tx.Commit(); !st) return core::Fail(core::Wrap("merge pending edges", st.error()));
  pending_rows_ = 0;
  auto_merge_at_ = kAutoMergeRows;
  edges_pending_.store(false, std::memory_order_release);
  return core::Ok();
}

}  // namespace vantrel::db
