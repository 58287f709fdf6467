// The write side of the store: batch saves, deletes and the write-back of
// link metrics and issue impacts. Each call is one transaction under the
// exclusive lock; the first failing row rolls the whole call back.
#include <fmt/format.h>

#include <mutex>

#include "core/hash.h"
#include "db/sqlite_conn.h"
#include "db/sqlite_store.h"

namespace vantrel::db {

namespace {

// Rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  ~Transaction() {
    if (!open_) return;
    // The rollback must run even when the caller's context has ended.
    ContextScope uncancellable(core::Context::Background());
    (void)ExecSQL(db_, "ROLLBACK");
  }
  core::Status Begin() {
    auto st = ExecSQL(db_, "BEGIN");
    open_ = st.has_value();
    return st;
  }
  core::Status Commit() {
    auto st = ExecSQL(db_, "COMMIT");
    if (st) open_ = false;
    return st;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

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
    stmt->Bind(++i, n.CrawlID);
    stmt->Bind(++i, n.URL);
    stmt->Bind(++i, n.NormalizedURL);
    stmt->Bind(++i, n.StatusCode);
    stmt->Bind(++i, n.StatusText);
    stmt->Bind(++i, n.ContentType);
    stmt->Bind(++i, n.Title);
    stmt->Bind(++i, n.TitleCount);
    stmt->Bind(++i, n.TitlePixelWidth);
    stmt->Bind(++i, n.MetaDescription);
    stmt->Bind(++i, n.MetaDescCount);
    stmt->Bind(++i, n.DescPixelWidth);
    stmt->Bind(++i, n.H1);
    stmt->Bind(++i, n.H1Count);
    stmt->Bind(++i, n.H2);
    stmt->Bind(++i, n.H2Count);
    stmt->Bind(++i, n.Canonical);
    stmt->Bind(++i, n.CanonicalCount);
    stmt->Bind(++i, n.RobotsDirectives);
    stmt->Bind(++i, n.VisibleWordCount);
    stmt->Bind(++i, n.Depth);
    stmt->Bind(++i, n.SizeBytes);
    stmt->Bind(++i, n.ResponseTimeMs);
    stmt->Bind(++i, n.IsIndexable);
    stmt->Bind(++i, n.IndexabilityReason);
    stmt->Bind(++i, n.ContentHash);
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

core::Status SQLiteStore::SaveEdgesBatch(const core::Context& ctx, const std::vector<CrawlEdge>& edges) {
  if (edges.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  auto stmt = Stmt::Prepare(db_,
                            "INSERT INTO crawl_edges (crawl_id, source_url, target_url, source_hash, target_hash, "
                            "anchor_text, rel, position, is_internal) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (!stmt) return core::Fail(core::Wrap("prepare insert edge stmt", stmt.error()));
  for (const CrawlEdge& e : edges) {
    int64_t source_hash = e.SourceHash;
    int64_t target_hash = e.TargetHash;
    if (source_hash == 0 && !e.SourceURL.empty()) source_hash = core::URLHash(e.SourceURL);
    if (target_hash == 0 && !e.TargetURL.empty()) target_hash = core::URLHash(e.TargetURL);
    stmt->Bind(1, e.CrawlID);
    stmt->Bind(2, e.SourceURL);
    stmt->Bind(3, e.TargetURL);
    stmt->Bind(4, source_hash);
    stmt->Bind(5, target_hash);
    stmt->Bind(6, e.AnchorText);
    stmt->Bind(7, e.Rel);
    stmt->Bind(8, e.Position);
    stmt->Bind(9, e.IsInternal);
    auto st = stmt->Exec();
    stmt->Reset();
    if (!st) return core::Fail(core::Wrap("exec insert edge", st.error()));
  }
  return tx.Commit();
}

core::Status SQLiteStore::SaveIssuesBatch(const core::Context& ctx, const std::vector<AuditIssue>& issues) {
  if (issues.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  auto stmt = Stmt::Prepare(db_,
                            "INSERT INTO audit_issues (crawl_id, url, category, severity, rule_id, message, "
                            "details, impact_score, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  if (!stmt) return core::Fail(core::Wrap("prepare insert issue stmt", stmt.error()));
  for (const AuditIssue& is : issues) {
    stmt->Bind(1, is.CrawlID);
    stmt->Bind(2, is.URL);
    stmt->Bind(3, is.Category);
    stmt->Bind(4, is.Severity);
    stmt->Bind(5, is.RuleID);
    stmt->Bind(6, is.Message);
    stmt->Bind(7, is.Details);
    stmt->Bind(8, is.ImpactScore);
    stmt->Bind(9, TimeText(is.CreatedAt));
    auto st = stmt->Exec();
    stmt->Reset();
    if (!st) return core::Fail(core::Wrap("exec insert issue", st.error()));
  }
  return tx.Commit();
}

core::Status SQLiteStore::DeleteCrawl(const core::Context& ctx, const std::string& crawl_id) {
  if (crawl_id.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin delete transaction", st.error()));
  for (const char* table : {"audit_issues", "crawl_edges", "crawl_nodes"}) {
    auto stmt = Stmt::Prepare(db_, fmt::format("DELETE FROM {} WHERE crawl_id = ?", table));
    if (!stmt) return core::Fail(core::Wrap(fmt::format("delete from {}", table), stmt.error()));
    stmt->Bind(1, crawl_id);
    if (auto st = stmt->Exec(); !st) return core::Fail(core::Wrap(fmt::format("delete from {}", table), st.error()));
  }
  return tx.Commit();
}

core::Status SQLiteStore::UpdateNodeMetrics(const core::Context& ctx, const std::string& crawl_id,
                                            const std::map<std::string, NodeMetrics>& metrics) {
  if (metrics.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  auto stmt = Stmt::Prepare(db_,
                            "UPDATE crawl_nodes SET link_score = ?, inlinks_count = ?, outlinks_count = ? "
                            "WHERE crawl_id = ? AND normalized_url = ?");
  if (!stmt) return core::Fail(core::Wrap("prepare update node metrics stmt", stmt.error()));
  for (const auto& [url, m] : metrics) {
    stmt->Bind(1, m.LinkScore);
    stmt->Bind(2, m.InlinksCount);
    stmt->Bind(3, m.OutlinksCount);
    stmt->Bind(4, crawl_id);
    stmt->Bind(5, url);
    auto st = stmt->Exec();
    stmt->Reset();
    if (!st) return core::Fail(core::Wrap(fmt::format("exec update node metrics ({})", url), st.error()));
  }
  return tx.Commit();
}

core::Status SQLiteStore::UpdateIssueImpacts(const core::Context& ctx, const std::string& crawl_id,
                                             const std::map<int64_t, double>& impacts) {
  if (impacts.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  auto stmt = Stmt::Prepare(db_, "UPDATE audit_issues SET impact_score = ? WHERE id = ? AND crawl_id = ?");
  if (!stmt) return core::Fail(core::Wrap("prepare update issue impact stmt", stmt.error()));
  for (const auto& [id, impact] : impacts) {
    stmt->Bind(1, impact);
    stmt->Bind(2, id);
    stmt->Bind(3, crawl_id);
    auto st = stmt->Exec();
    stmt->Reset();
    if (!st) return core::Fail(core::Wrap(fmt::format("exec update issue impact ({})", id), st.error()));
  }
  return tx.Commit();
}

}  // namespace vantrel::db
