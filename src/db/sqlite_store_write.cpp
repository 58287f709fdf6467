// The write side of the store: batch saves, deletes and the write-back of
// link metrics and issue impacts. Each call is one transaction under the
// exclusive lock; the first failing row rolls the whole call back.
#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "core/allocator.h"
#include "core/hash.h"
#include "db/crawl_texts.h"
#include "db/link_batch.h"
#include "db/sqlite_insert.h"
#include "db/text_key.h"
#include "db/sqlite_conn.h"
#include "db/sqlite_store.h"

namespace vantrel::db {

namespace {

// A zero time is replaced by the current time at the moment of the call, so a record saved without
// a creation time still gets one. Any other time is written as given, in RFC 3339 form with
// nanoseconds.
std::string TimeText(const core::Time& t) {
  return (t.IsZero() ? core::Time::Now() : t).FormatRFC3339Nano();
}

// There are thirty-one columns and thirty-one placeholders, in the order SaveNodesBatch binds
// them. When (crawl_id, normalized_url) repeats, every column is replaced except url, depth and
// created_at, which keep the values of the first save.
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
  // An empty map returns before the lock is taken, so no transaction is begun and no memory is
  // released.
  if (entries.empty()) return core::Ok();
  std::unique_lock lock(mu);
  ContextScope scope(ctx);
  Transaction tx(db);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  // One prepared statement serves every entry: each pass rebinds all its parameters, executes it
  // and resets it for the next entry.
  auto stmt = Stmt::Prepare(db, sql);
  if (!stmt) return core::Fail(core::Wrap(fmt::format("prepare update {} stmt", what), stmt.error()));
  for (const auto& [key, value] : entries) {
    bind(*stmt, key, value);
    auto st = stmt->Exec();
    // The reset comes before the status check, so the statement is left reusable whichever way the
    // check goes.
    stmt->Reset();
    // The key goes into the error text, so the failing URL or issue ID can be seen; returning here
    // skips the commit.
    if (!st) return core::Fail(core::Wrap(fmt::format("exec update {} ({})", what, key), st.error()));
  }
  // The commit status is kept and returned only after the memory release, which runs whether or
  // not the commit succeeded.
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
  // An empty batch returns before the lock is taken.
  if (nodes.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  auto stmt = Stmt::Prepare(db_, kUpsertNode);
  if (!stmt) return core::Fail(core::Wrap("prepare insert node stmt", stmt.error()));
  for (const CrawlNode& n : nodes) {
    // i starts at zero and is pre-incremented, so the first value bound is parameter 1. The order
    // of the calls below must match the column list of kUpsertNode, ending at 31 with created_at.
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
    // TimeText returns a temporary, so it goes through Bind rather than BindRef. A BindRef value
    // must stay alive until Exec, as the kept time texts in SaveIssuesBatch show.
    stmt->Bind(++i, TimeText(n.CreatedAt));
    auto st = stmt->Exec();
    stmt->Reset();
    // The first failing node ends the batch, with its raw URL in the error; none of the nodes
    // before it are committed.
    if (!st) return core::Fail(core::Wrap(fmt::format("exec insert node ({})", n.URL), st.error()));
  }
  return tx.Commit();
}

// crawl_texts_ is kept in order of use, with the crawl written most recently last; the caller
// holds mu_ exclusively. Example: with entries A, B, C, a call for A leaves B, C, A.
core::Result<CrawlTexts*> SQLiteStore::crawlTextsLocked(std::string_view crawl_id, int64_t crawl) {
  auto it = std::find_if(crawl_texts_.begin(), crawl_texts_.end(), [&](const auto& e) { return e.first == crawl_id; });
  if (it != crawl_texts_.end() && it + 1 != crawl_texts_.end()) {
    // The crawl written last goes last.
    std::rotate(it, it + 1, crawl_texts_.end());
    it = crawl_texts_.end() - 1;
  }
  // If the entry is missing, or is held for another crawl number (as when the crawl ID was deleted
  // and given a new number), it is replaced by texts loaded fresh from the database.
  if (it == crawl_texts_.end() || it->second->crawl() != crawl) {
    if (it != crawl_texts_.end()) crawl_texts_.erase(it);
    auto texts = std::make_unique<CrawlTexts>(crawl);
    // If the load fails nothing is added, and a stale entry erased just above stays erased.
    if (auto st = texts->Load(db_); !st) return core::Fail(st.error());
    crawl_texts_.emplace_back(std::string(crawl_id), std::move(texts));
    return crawl_texts_.back().second.get();
  }
  // Another connection (the sqlite3 shell, another process) may have
  // added texts since; then the crawl's texts are read again.
  auto stored = CrawlTexts::StoredLast(db_, crawl);
  if (!stored) return core::Fail(stored.error());
  // A change in the stored last value makes the whole set of this crawl's texts load again, rather
  // than only the rows that were added.
  if (*stored != it->second->last()) {
    if (auto st = it->second->Load(db_); !st) {
      // A crawl whose reload failed is dropped, so the next call loads it from scratch instead of
      // using half-loaded texts.
      crawl_texts_.erase(it);
      return core::Fail(st.error());
    }
  }
  return it->second.get();
}

void SQLiteStore::forgetCrawlTexts(std::string_view crawl_id) {
  // Removes every entry with that ID; an unknown ID changes nothing.
  std::erase_if(crawl_texts_, [&](const auto& e) { return e.first == crawl_id; });
}

core::Status SQLiteStore::SaveEdgesBatch(const core::Context& ctx, const LinkBatch& links) {
  if (links.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  // Numbers held for a crawl whose write fails may never reach the file.
  // Once the batch is done only the texts of the crawls written last stay.
  struct ForgetUnlessSaved {
    SQLiteStore& store;
    const LinkBatch& links;
    bool saved = false;
    // Unless the commit succeeded, each crawl of the batch loses its held texts, because numbers
    // handed out in memory may belong to rows the transaction did not keep.
    ~ForgetUnlessSaved() {
      if (!saved) {
        for (size_t c = 0; c < links.CrawlCount(); ++c) store.forgetCrawlTexts(links.CrawlID(c));
      }
      auto& held = store.crawl_texts_;
      // Trims from the front, the least recently used end, down to kHeldCrawlTexts entries; with
      // two entries over the limit, the first two are removed.
      if (held.size() > kHeldCrawlTexts) held.erase(held.begin(), held.end() - kHeldCrawlTexts);
    }
  } forget{*this, links};

  // Per crawl of the batch: its number, its texts, and the crawl's number
  // of each batch text, resolved on first use (0 until then). URLs and the
  // other texts resolve apart: a URL saved without a hash takes its URL
  // hash, an anchor never does.
  struct Crawl {
    int64_t number = 0;
    CrawlTexts* texts = nullptr;
    // Indexed by the batch's key ID. Each vector is sized to links.Keys().size() and zero-filled
    // on its first lookup.
    std::vector<int64_t> url_number;
    std::vector<int64_t> text_number;
  };
  // One entry per crawl index of the batch, which is what NumbersOf(i).crawl refers to.
  std::vector<Crawl> crawls(links.CrawlCount());
  for (size_t c = 0; c < crawls.size(); ++c) {
    auto number = AddCrawlNumber(db_, links.CrawlID(c));
    // Failures while numbering crawls carry the same "exec insert edge" prefix as failures while
    // writing the rows.
    if (!number) return core::Fail(core::Wrap("exec insert edge", number.error()));
    auto texts = crawlTextsLocked(links.CrawlID(c), *number);
    if (!texts) return core::Fail(core::Wrap("exec insert edge", texts.error()));
    crawls[c].number = *number;
    crawls[c].texts = *texts;
  }
  // A scratch buffer for rebuilt URL keys, reused across resolve calls.
  std::string key;
  auto resolve = [&](Crawl& crawl, uint32_t id, bool url) -> int64_t {
    std::vector<int64_t>& numbers = url ? crawl.url_number : crawl.text_number;
    if (numbers.empty()) numbers.assign(links.Keys().size(), 0);
    if (numbers[id] != 0) return numbers[id];
    std::string_view batch_key = links.Keys().Text(id);
    const std::string_view text = TextKeyText(batch_key);
    // A URL whose batch key has hash 0 and non-empty text is rekeyed with core::URLHash of its
    // text. It is then numbered as the hashed key of the same URL. An empty URL keeps its key.
    if (url && TextKeyHash(batch_key) == 0 && !text.empty()) {
      MakeTextKey(key, core::URLHash(text), text);
      batch_key = key;
    }
    // The number is cached in the batch's vector, so a key repeated across many links is looked up
    // in the crawl's texts once per crawl and per kind.
    return numbers[id] = crawl.texts->Number(batch_key);
  };
  struct Row {
    int64_t crawl, source, target, anchor, rel;
  };
  std::vector<Row> rows(links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    const LinkBatch::Numbers n = links.NumbersOf(i);
    Crawl& crawl = crawls[n.crawl];
    // Source and target resolve as URLs; anchor and rel resolve as other texts.
    rows[i] = Row{crawl.number, resolve(crawl, n.source, true), resolve(crawl, n.target, true),
                  resolve(crawl, n.anchor, false), resolve(crawl, n.rel, false)};
  }
  // Texts first seen in this batch are written after every row has been resolved and before the
  // link rows that refer to them, inside the same transaction.
  for (const Crawl& crawl : crawls) {
    if (auto st = crawl.texts->WriteNew(db_); !st) return core::Fail(core::Wrap("exec insert edge", st.error()));
  }
  // base is the parameter offset of row i within the multi-row insert, with seven parameters per
  // row: the second row of a chunk binds parameters 8 to 14.
  auto bind = [&](Stmt& stmt, int base, size_t i) {
    const Row& r = rows[i];
    const LinkBatch::Numbers n = links.NumbersOf(i);
    stmt.Bind(base + 1, r.crawl);
    stmt.Bind(base + 2, r.source);
    stmt.Bind(base + 3, r.target);
    stmt.Bind(base + 4, r.anchor);
    stmt.Bind(base + 5, r.rel);
    stmt.Bind(base + 6, n.position);
    stmt.Bind(base + 7, n.is_internal);
  };
  auto st = InsertChunked(db_, links.size(),
                          "INSERT INTO crawl_links_pending (crawl, source, target, anchor, rel, position, "
                          "is_internal)",
                          7, bind, "prepare insert edge stmt", "exec insert edge");
  if (!st) return st;
  if (auto committed = tx.Commit(); !committed) return committed;
  // Set only after the commit, so the guard forgets texts on every failure before this point.
  forget.saved = true;
  // pending_rows_ grows by the rows just committed to crawl_links_pending, and the flag is stored
  // with release order after the commit.
  pending_rows_ += static_cast<int64_t>(links.size());
  edges_pending_.store(true, std::memory_order_release);
  // A batch's links come in runs of one crawl and, within it, of one
  // source page; count each run at once.
  for (size_t i = 0, run_start = 0; i < links.size(); ++i) {
    const size_t source = links.SourceOf(i);
    const bool last = i + 1 == links.size();
    const size_t next_source = last ? source : links.SourceOf(i + 1);
    // A change of source index to the same URL does not count as a new source.
    if (last || (next_source != source && links.SourceURL(next_source) != links.SourceURL(source))) {
      ++pending_sources_;
    }
    if (last || (next_source != source && links.SourceCrawlID(next_source) != links.SourceCrawlID(source))) {
      const std::string_view crawl_id = links.SourceCrawlID(source);
      auto it = saved_edges_.find(crawl_id);
      if (it == saved_edges_.end()) it = saved_edges_.emplace(std::string(crawl_id), 0).first;
      it->second += static_cast<int64_t>(i + 1 - run_start);
      // Once a crawl's saved edges reach sorted_merge_edges_, the next merge is flagged to sort.
      if (it->second >= sorted_merge_edges_) sort_next_merge_ = true;
      run_start = i + 1;
    }
  }
  // auto_merge_at_ lies a full step past the last merge (or failed merge).
  const int64_t step = linkHeavyPending() ? std::min(kShortAutoMergeRows, auto_merge_rows_) : auto_merge_rows_;
  // Subtracting auto_merge_rows_ recovers the point of the last merge, and the chosen step is then
  // added back. Example: auto_merge_at_ 600,000 and auto_merge_rows_ 200,000 give a base of
  // 400,000; a full step merges at 600,000, a shorter step S at 400,000 + S.
  const int64_t merge_at = auto_merge_at_ - auto_merge_rows_ + step;
  if (pending_rows_ >= merge_at) {
    // The batch is saved whatever the merge does; a failed merge leaves the
    // rows pending and is tried again once as many rows more have come.
    if (!mergePendingEdgesLocked()) auto_merge_at_ = pending_rows_ + auto_merge_rows_;
  }
  // The merge's outcome does not reach the caller.
  return core::Ok();
}

core::Status SQLiteStore::SaveIssuesBatch(const core::Context& ctx, const std::vector<AuditIssue>& issues) {
  // An empty batch returns before the lock is taken.
  if (issues.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin transaction", st.error()));
  // One time text per issue, kept alive until its chunk has been written.
  std::vector<std::string> times;
  // All the texts are built before any chunk binds, and the reserve keeps the vector from growing
  // while it fills.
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
    // The time text is bound by reference from times, which lives until the function returns.
    stmt.BindRef(base + 9, times[i]);
  };
  auto st = InsertChunked(db_, issues.size(),
                          "INSERT INTO audit_issues (crawl_id, url, category, severity, rule_id, message, "
                          "details, impact_score, created_at)",
                          9, bind, "prepare insert issue stmt", "exec insert issue");
  if (!st) return st;
  return tx.Commit();
}

core::Result<int64_t> SQLiteStore::deleteCrawlRowsLocked(const std::string& crawl_id) {
  // The held texts and the running mark are dropped before any row is deleted.
  forgetCrawlTexts(crawl_id);
  running_.erase(crawl_id);
  auto number = FindCrawlNumber(db_, crawl_id);
  if (!number) return core::Fail(core::Wrap("delete from crawls", number.error()));
  struct Table {
    const char* name;
    bool by_number;  // rows carry the crawl number, not its ID
  };
  // The crawl's pending links go with it; merging them first would only
  // move rows about to be deleted.
  int64_t pending_deleted = 0;
  // The tables are cleared in this order: issues, links, pending links, texts, nodes, and the
  // crawls row last.
  for (const Table t : {Table{"audit_issues", false}, Table{"crawl_links", true}, Table{"crawl_links_pending", true},
                        Table{"crawl_texts", true}, Table{"crawl_nodes", false}, Table{"crawls", false}}) {
    // A crawl number of 0 skips the tables keyed by number, leaving audit_issues, crawl_nodes and
    // crawls to be cleared by ID.
    if (t.by_number && *number == 0) continue;
    // Table and column names come from the fixed list above; only the crawl value is bound.
    auto stmt = Stmt::Prepare(db_, fmt::format("DELETE FROM {} WHERE {} = ?", t.name, t.by_number ? "crawl" : "crawl_id"));
    if (!stmt) return core::Fail(core::Wrap(fmt::format("delete from {}", t.name), stmt.error()));
    if (t.by_number) {
      stmt->Bind(1, *number);
    } else {
      stmt->Bind(1, crawl_id);
    }
    if (auto st = stmt->Exec(); !st) return core::Fail(core::Wrap(fmt::format("delete from {}", t.name), st.error()));
    // sqlite3_changes64, read right after this DELETE, gives the number of pending rows it
    // removed.
    if (std::string_view(t.name) == "crawl_links_pending") pending_deleted = sqlite3_changes64(db_);
  }
  // Clamped at zero so the counter cannot go negative.
  pending_rows_ = std::max<int64_t>(0, pending_rows_ - pending_deleted);
  return pending_deleted;
}

core::Status SQLiteStore::DeleteCrawl(const core::Context& ctx, const std::string& crawl_id) {
  // An empty ID returns before the lock is taken and touches nothing.
  if (crawl_id.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  Transaction tx(db_);
  if (auto st = tx.Begin(); !st) return core::Fail(core::Wrap("begin delete transaction", st.error()));
  // deleteCrawlRowsLocked lowers the counter before the commit, so a failed delete or a failed
  // commit restores it to match the rolled-back table.
  const int64_t pending_before = pending_rows_;
  if (auto deleted = deleteCrawlRowsLocked(crawl_id); !deleted) {
    pending_rows_ = pending_before;
    return core::Fail(deleted.error());
  }
  if (auto st = tx.Commit(); !st) {
    pending_rows_ = pending_before;
    return st;
  }
  return core::Ok();
}

core::Status SQLiteStore::RecordCrawlState(const core::Context& ctx, const std::string& crawl_id,
                                           const std::string& state) {
  // An empty ID is accepted and nothing is written.
  if (crawl_id.empty()) return core::Ok();
  std::unique_lock lock(mu_);
  ContextScope scope(ctx);
  // A single statement with no explicit transaction; an unknown crawl ID gets a new crawls row
  // holding only its end state.
  auto stmt = Stmt::Prepare(db_,
                            "INSERT INTO crawls (crawl_id, end_state) VALUES (?1, ?2) "
                            "ON CONFLICT(crawl_id) DO UPDATE SET end_state = excluded.end_state");
  if (!stmt) return core::Fail(core::Wrap("record crawl state", stmt.error()));
  stmt->Bind(1, crawl_id);
  stmt->Bind(2, state);
  if (auto st = stmt->Exec(); !st) return core::Fail(core::Wrap("record crawl state", st.error()));
  // running_ changes only after the row is written; any state other than "running" removes the ID.
  if (state == "running") {
    running_.insert(crawl_id);
  } else {
    running_.erase(crawl_id);
  }
  return core::Ok();
}

core::Status SQLiteStore::UpdateNodeMetrics(const core::Context& ctx, const std::string& crawl_id,
                                            const std::map<std::string, NodeMetrics>& metrics) {
  // Parameters 1 to 3 are the metrics, and 4 and 5 are the crawl ID and URL; a URL with no node
  // matches no row, and the update still succeeds.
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
  // Matching on crawl_id as well keeps an issue ID that belongs to another crawl from being
  // changed.
  return UpdateEach(db_, mu_, ctx, impacts, "issue impact",
                    "UPDATE audit_issues SET impact_score = ? WHERE id = ? AND crawl_id = ?",
                    [&](Stmt& stmt, int64_t id, double impact) {
                      stmt.Bind(1, impact);
                      stmt.Bind(2, id);
                      stmt.Bind(3, crawl_id);
                    });
}

}  // namespace vantrel::db
