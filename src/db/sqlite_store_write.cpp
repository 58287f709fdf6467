// The write side of the store: batch saves, deletes and the write-back of
// link metrics and issue impacts. Each call is one transaction under the
// exclusive lock; the first failing row rolls the whole call back.
#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "core/allocator.h"
#include "core/hash.h"
#include "db/link_batch.h"
#include "db/sqlite_conn.h"
#include "db/sqlite_store.h"

namespace vantrel::db {

namespace {

std::string TimeText(const core::Time& t) {
  return (t.IsZero() ? core::Time::Now() : t).FormatRFC3339Nano();
}

constexpr const char* kUpsertNode = R"sql(
INSERT INTO crawl_nodes (crawl_id, url, normalized_url, status_code, status_text, content_type, title,
  title_count, title_pixel_width, meta_description, meta_desc_count, desc_pixel_width, h1, h1_count, h2,
  h2_count, canonical, canonical_count, robots_directives, visible_word_count, depth, size_bytes,
  response_time_ms, is_indexable, indexability_reason, content_hash, sim_hash, link_score, inlinks_count,
  outlinks_count, created_at)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(crawl_id, normalized_url) DO UPDATE SET
  status_code = excluded.status_code, status_text = excluded.status_text, content_type = excluded.content_type,
  title = excluded.title, title_count = excluded.title_count, title_pixel_width = excluded.title_pixel_width,
  meta_description = excluded.meta_description, meta_desc_count = excluded.meta_desc_count,
  desc_pixel_width = excluded.desc_pixel_width, h1 = excluded.h1, h1_count = excluded.h1_count,
  h2 = excluded.h2, h2_count = excluded.h2_count, canonical = excluded.canonical,
  canonical_count = excluded.canonical_count, robots_directives = excluded.robots_directives,
  visible_word_count = excluded.visible_word_count, size_bytes = excluded.size_bytes,
  response_time_ms = excluded.response_time_ms, is_indexable = excluded.is_indexable,
  indexability_reason = excluded.indexability_reason, content_hash = excluded.content_hash,
  sim_hash = excluded.sim_hash, link_score = excluded.link_score, inlinks_count = excluded.inlinks_count,
  outlinks_count = excluded.outlinks_count
)sql";

// The same UPDATE for every entry of a map, in one transaction under the
// exclusive lock; `what` names it in error texts ("prepare update node
// metrics stmt: ...", "exec update node metrics (<key>): ...").
template <typename Map, typename Bind>
core::Status UpdateEach(sqlite3* db, core::RWMutex& mu, const core::Context& ctx, const Map& entries,
                        std::string_view what, const char* sql, Bind bind) {
  if (entries.empty()) return core::Ok();
  std::unique_lock lock(mu);
  ContextScope scope(ctx);
  Transaction tx(db);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  auto stmt = Stmt::Prepare(db, sql);
  if (!stmt) return core::Fail(core::Wrap(fmt::format("prepare update {} stmt", what), stmt.error()));
  for (const auto& [key, value] : entries) {
    bind(*stmt, key, value);
    auto st = stmt->Exec();
    stmt->Reset();
    if (!st) return core::Fail(core::Wrap(fmt::format("exec update {} ({})", what, key), st.error()));
  }
  auto st = tx.Commit();
  // These updates come from the analysis of a whole crawl. Their rows are
  // found by key, scattered over pages of 64 KiB, so a few hundred of them
  // fill much of the cache; the analysis goes on to build large tables, so
  // the cache's pages are freed rather than kept beside them.
  sqlite3_db_release_memory(db);
  core::ReleaseFreeMemory();
  return st;
}

}  // namespace

core::Status SQLiteStore::SaveNodesBatch(const core::Context& ctx, const std::vector<CrawlNode>& nodes) {
  if (nodes.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  auto stmt = Stmt::Prepare(db_, kUpsertNode);
  if (!stmt) return core::Fail(core::Wrap("prepare insert node stmt", stmt.error()));
  for (const CrawlNode& n : nodes) {
    int i = 0;
    stmt->BindRef(++i, n.CrawlID);
    stmt->BindRef(++i, n.URL);
    stmt->BindRef(++i, n.NormalizedURL);
    stmt->Bind(++i, n.StatusCode);
    stmt->BindRef(++i, n.StatusText);
    stmt->BindRef(++i, n.ContentType);
    stmt->BindRef(++i, n.Title);
    stmt->Bind(++i, n.TitleCount);
    stmt->Bind(++i, n.TitlePixelWidth);
    stmt->BindRef(++i, n.MetaDescription);
    stmt->Bind(++i, n.MetaDescCount);
    stmt->Bind(++i, n.DescPixelWidth);
    stmt->BindRef(++i, n.H1);
    stmt->Bind(++i, n.H1Count);
    stmt->BindRef(++i, n.H2);
    stmt->Bind(++i, n.H2Count);
    stmt->BindRef(++i, n.Canonical);
    stmt->Bind(++i, n.CanonicalCount);
    stmt->BindRef(++i, n.RobotsDirectives);
    stmt->Bind(++i, n.VisibleWordCount);
    stmt->Bind(++i, n.Depth);
    stmt->Bind(++i, n.SizeBytes);
    stmt->Bind(++i, n.ResponseTimeMs);
    stmt->Bind(++i, n.IsIndexable);
    stmt->BindRef(++i, n.IndexabilityReason);
    stmt->BindRef(++i, n.ContentHash);
    stmt->Bind(++i, n.SimHash);
    stmt->Bind(++i, n.LinkScore);
    stmt->Bind(++i, n.InlinksCount);
    stmt->Bind(++i, n.OutlinksCount);
    stmt->Bind(++i, TimeText(n.CreatedAt));
    auto st = stmt->Exec();
    stmt->Reset();
    if (!st) return core::Fail(core::Wrap(fmt::format("exec insert node ({})", n.URL), st.error()));
  }
  return tx.Commit();
}

namespace {

// "INSERT INTO t (cols) VALUES (?, ...), (?, ...)" for `rows` rows.
std::string MultiRowInsert(const char* head, int columns, size_t rows) {
  std::string row = "(";
  for (int c = 0; c < columns; ++c) row += c ? ", ?" : "?";
  row += ")";
  std::string sql = head;
  for (size_t r = 0; r < rows; ++r) {
    sql += r ? ", " : " VALUES ";
    sql += row;
  }
  return sql;
}

// Inserts `count` rows, bound by index, in statements of up to kChunk rows
// each: one statement per row costs most of the time in statement
// overhead, not in the rows.
template <typename BindRow>
core::Status InsertChunked(sqlite3* db, size_t count, const char* head, int columns, BindRow bind_row,
                           const char* prepare_context, const char* exec_context) {
  constexpr size_t kChunk = 64;
  Stmt full;
  const size_t full_rows = count / kChunk * kChunk;
  if (full_rows > 0) {
    auto st = Stmt::Prepare(db, MultiRowInsert(head, columns, kChunk));
    if (!st) return core::Fail(core::Wrap(prepare_context, st.error()));
    full = std::move(*st);
  }
  for (size_t start = 0; start < full_rows; start += kChunk) {
    for (size_t r = 0; r < kChunk; ++r) bind_row(full, static_cast<int>(r) * columns, start + r);
    auto st = full.Exec();
    full.Reset();
    if (!st) return core::Fail(core::Wrap(exec_context, st.error()));
  }
  if (full_rows < count) {
    auto rest = Stmt::Prepare(db, MultiRowInsert(head, columns, count - full_rows));
    if (!rest) return core::Fail(core::Wrap(prepare_context, rest.error()));
    for (size_t r = full_rows; r < count; ++r) bind_row(*rest, static_cast<int>(r - full_rows) * columns, r);
    if (auto st = rest->Exec(); !st) return core::Fail(core::Wrap(exec_context, st.error()));
  }
  return core::Ok();
}

}  // namespace

core::Status SQLiteStore::SaveEdgesBatch(const core::Context& ctx, const LinkBatch& links) {
  if (links.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  // The batch's texts stay put until the insert is done, so they are bound
  // without copies.
  auto bind = [&links](Stmt& stmt, int base, size_t i) {
    const LinkBatch::Link e = links[i];
    int64_t source_hash = e.source_hash;
    int64_t target_hash = e.target_hash;
    if (source_hash == 0 && !e.source_url.empty()) source_hash = core::URLHash(e.source_url);
    if (target_hash == 0 && !e.target_url.empty()) target_hash = core::URLHash(e.target_url);
    stmt.BindRef(base + 1, e.crawl_id);
    stmt.BindRef(base + 2, e.source_url);
    stmt.BindRef(base + 3, e.target_url);
    stmt.Bind(base + 4, source_hash);
    stmt.Bind(base + 5, target_hash);
    stmt.BindRef(base + 6, e.anchor_text);
    stmt.BindRef(base + 7, e.rel);
    stmt.Bind(base + 8, e.position);
    stmt.Bind(base + 9, e.is_internal);
  };
  auto st = InsertChunked(db_, links.size(),
                          "INSERT INTO crawl_edges_pending (crawl_id, source_url, target_url, source_hash, "
                          "target_hash, anchor_text, rel, position, is_internal)",
                          9, bind, "prepare insert edge stmt", "exec insert edge");
  if (!st) return st;
  if (auto committed = tx.Commit(); !committed) return committed;
  pending_rows_ += static_cast<int64_t>(links.size());
  edges_pending_.store(true, std::memory_order_release);
  // A batch's links come in runs of one crawl and, within it, of one
  // source page; count each run at once.
  for (size_t i = 0, run_start = 0; i < links.size(); ++i) {
    const size_t source = links.SourceOf(i);
    const bool last = i + 1 == links.size();
    const size_t next_source = last ? source : links.SourceOf(i + 1);
    if (last || (next_source != source && links.SourceURL(next_source) != links.SourceURL(source))) {
      ++pending_sources_;
    }
    if (last || (next_source != source && links.SourceCrawlID(next_source) != links.SourceCrawlID(source))) {
      const std::string_view crawl_id = links.SourceCrawlID(source);
      auto it = saved_edges_.find(crawl_id);
      if (it == saved_edges_.end()) it = saved_edges_.emplace(std::string(crawl_id), 0).first;
      it->second += static_cast<int64_t>(i + 1 - run_start);
      if (it->second >= sorted_merge_edges_) sort_next_merge_ = true;
      run_start = i + 1;
    }
  }
  // auto_merge_at_ lies a full step past the last merge (or failed merge).
  const int64_t step = linkHeavyPending() ? std::min(kShortAutoMergeRows, auto_merge_rows_) : auto_merge_rows_;
  const int64_t merge_at = auto_merge_at_ - auto_merge_rows_ + step;
  if (pending_rows_ >= merge_at) {
    // The batch is saved whatever the merge does; a failed merge leaves the
    // rows pending and is tried again once as many rows more have come.
    if (!mergePendingEdgesLocked()) auto_merge_at_ = pending_rows_ + auto_merge_rows_;
  }
  return core::Ok();
}

core::Status SQLiteStore::SaveIssuesBatch(const core::Context& ctx, const std::vector<AuditIssue>& issues) {
  if (issues.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  // One time text per issue, kept alive until its chunk has been written.
  std::vector<std::string> times;
  times.reserve(issues.size());
  for (const AuditIssue& is : issues) times.push_back(TimeText(is.CreatedAt));
  auto bind = [&](Stmt& stmt, int base, size_t i) {
    const AuditIssue& is = issues[i];
    stmt.BindRef(base + 1, is.CrawlID);
    stmt.BindRef(base + 2, is.URL);
    stmt.BindRef(base + 3, is.Category);
    stmt.BindRef(base + 4, is.Severity);
    stmt.BindRef(base + 5, is.RuleID);
    stmt.BindRef(base + 6, is.Message);
    stmt.BindRef(base + 7, is.Details);
    stmt.Bind(base + 8, is.ImpactScore);
    stmt.BindRef(base + 9, times[i]);
  };
  auto st = InsertChunked(db_, issues.size(),
                          "INSERT INTO audit_issues (crawl_id, url, category, severity, rule_id, message, "
                          "details, impact_score, created_at)",
                          9, bind, "prepare insert issue stmt", "exec insert issue");
  if (!st) return st;
  return tx.Commit();
}

core::Status SQLiteStore::DeleteCrawl(const core::Context& ctx, const std::string& crawl_id) {
  if (crawl_id.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin delete transaction", st.error()));
  // The crawl's pending edges go with it; merging them first would only
  // move rows about to be deleted.
  int64_t pending_deleted = 0;
  for (const char* table : {"audit_issues", "crawl_edges", "crawl_edges_pending", "crawl_nodes"}) {
    auto stmt = Stmt::Prepare(db_, fmt::format("DELETE FROM {} WHERE crawl_id = ?", table));
    if (!stmt) return core::Fail(core::Wrap(fmt::format("delete from {}", table), stmt.error()));
    stmt->Bind(1, crawl_id);
    if (auto st = stmt->Exec(); !st) return core::Fail(core::Wrap(fmt::format("delete from {}", table), st.error()));
    if (std::string_view(table) == "crawl_edges_pending") pending_deleted = sqlite3_changes64(db_);
  }
  if (auto st = tx.Commit(); !st) return st;
  pending_rows_ = std::max<int64_t>(0, pending_rows_ - pending_deleted);
  return core::Ok();
}

core::Status SQLiteStore::UpdateNodeMetrics(const core::Context& ctx, const std::string& crawl_id,
                                            const std::map<std::string, NodeMetrics>& metrics) {
  return UpdateEach(db_, mu_, ctx, metrics, "node metrics",
                    "UPDATE crawl_nodes SET link_score = ?, inlinks_count = ?, outlinks_count = ? "
                    "WHERE crawl_id = ? AND normalized_url = ?",
                    [&](Stmt& stmt, const std::string& url, const NodeMetrics& m) {
                      stmt.Bind(1, m.LinkScore);
                      stmt.Bind(2, m.InlinksCount);
                      stmt.Bind(3, m.OutlinksCount);
                      stmt.Bind(4, crawl_id);
                      stmt.Bind(5, url);
                    });
}

core::Status SQLiteStore::UpdateNodeDepths(const core::Context& ctx, const std::string& crawl_id,
                                           const std::map<std::string, int64_t>& depths) {
  return UpdateEach(db_, mu_, ctx, depths, "node depth",
                    "UPDATE crawl_nodes SET depth = ? WHERE crawl_id = ? AND normalized_url = ?",
                    [&](Stmt& stmt, const std::string& url, int64_t depth) {
                      stmt.Bind(1, depth);
                      stmt.Bind(2, crawl_id);
                      stmt.Bind(3, url);
                    });
}

core::Status SQLiteStore::UpdateIssueImpacts(const core::Context& ctx, const std::string& crawl_id,
                                             const std::map<int64_t, double>& impacts) {
  return UpdateEach(db_, mu_, ctx, impacts, "issue impact",
                    "UPDATE audit_issues SET impact_score = ? WHERE id = ? AND crawl_id = ?",
                    [&](Stmt& stmt, int64_t id, double impact) {
                      stmt.Bind(1, impact);
                      stmt.Bind(2, id);
                      stmt.Bind(3, crawl_id);
                    });
}

}  // namespace vantrel::db
