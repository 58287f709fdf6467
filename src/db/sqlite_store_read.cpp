// The read side of the store: lookups, filtered pages, link lists,
// summaries, issue groups and whole-crawl reads, all under the shared lock.
// Reads of edges first move pending edges into crawl_edges.
#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "core/allocator.h"
#include "core/hash.h"
#include "db/crawl_texts.h"
#include "db/site_scope.h"
#include "db/sqlite_conn.h"
#include "db/sqlite_store.h"

namespace vantrel::db {

namespace {

constexpr const char* kNodeColumns =
    "id, crawl_id, url, normalized_url, status_code, COALESCE(status_text, ''), COALESCE(content_type, ''), "
    "COALESCE(title, ''), title_count, title_pixel_width, COALESCE(meta_description, ''), meta_desc_count, "
    "desc_pixel_width, COALESCE(h1, ''), h1_count, COALESCE(h2, ''), h2_count, COALESCE(canonical, ''), "
    "canonical_count, COALESCE(robots_directives, ''), visible_word_count, depth, size_bytes, response_time_ms, "
    "is_indexable, COALESCE(indexability_reason, ''), COALESCE(content_hash, ''), sim_hash, link_score, "
    "inlinks_count, outlinks_count, created_at";

// Which texts a node read fills: all, or those the analysis after a crawl
// reads (see Store::GetAnalysisNodes).
enum class NodeTexts { kAll, kAnalysis };

CrawlNode ReadNode(const Stmt& s, NodeTexts texts) {
  const bool all = texts == NodeTexts::kAll;
  CrawlNode n;
  int i = 0;
  n.ID = s.Int(i++);
  if (all) n.CrawlID = s.Text(i);
  ++i;
  n.URL = s.Text(i++);
  n.NormalizedURL = s.Text(i++);
  n.StatusCode = s.Int(i++);
  if (all) {
    n.StatusText = s.Text(i);
    n.ContentType = s.Text(i + 1);
  }
  i += 2;
  n.Title = s.Text(i++);
  n.TitleCount = s.Int(i++);
  n.TitlePixelWidth = s.Int(i++);
  n.MetaDescription = s.Text(i++);
  n.MetaDescCount = s.Int(i++);
  n.DescPixelWidth = s.Int(i++);
  n.H1 = s.Text(i++);
  n.H1Count = s.Int(i++);
  if (all) n.H2 = s.Text(i);
  ++i;
  n.H2Count = s.Int(i++);
  n.Canonical = s.Text(i++);
  n.CanonicalCount = s.Int(i++);
  if (all) n.RobotsDirectives = s.Text(i);
  ++i;
  n.VisibleWordCount = s.Int(i++);
  n.Depth = s.Int(i++);
  n.SizeBytes = s.Int(i++);
  n.ResponseTimeMs = s.Int(i++);
  n.IsIndexable = s.Bool(i++);
  n.IndexabilityReason = s.Text(i++);
  n.ContentHash = s.Text(i++);
  n.SimHash = s.Int(i++);
  n.LinkScore = s.Real(i++);
  n.InlinksCount = s.Int(i++);
  n.OutlinksCount = s.Int(i++);
  n.CreatedAt = core::ParseStoredTime(s.Text(i++));
  return n;
}

CrawlNode ReadNode(const Stmt& s) { return ReadNode(s, NodeTexts::kAll); }

// Link records: the link row l with its texts joined by number; the
// crawl ID is the caller's.
constexpr const char* kEdgeSelect =
    "SELECT l.id, s.text, t.text, s.hash, t.hash, COALESCE(a.text, ''), COALESCE(r.text, ''), l.position, "
    "l.is_internal FROM crawl_links AS l "
    "CROSS JOIN crawl_texts AS s ON s.crawl = l.crawl AND s.id = l.source "
    "CROSS JOIN crawl_texts AS t ON t.crawl = l.crawl AND t.id = l.target "
    "LEFT JOIN crawl_texts AS a ON a.crawl = l.crawl AND a.id = l.anchor "
    "LEFT JOIN crawl_texts AS r ON r.crawl = l.crawl AND r.id = l.rel ";

CrawlEdge ReadEdge(const Stmt& s, const std::string& crawl_id) {
  CrawlEdge e;
  e.ID = s.Int(0);
  e.CrawlID = crawl_id;
  e.SourceURL = s.Text(1);
  e.TargetURL = s.Text(2);
  e.SourceHash = s.Int(3);
  e.TargetHash = s.Int(4);
  e.AnchorText = s.Text(5);
  e.Rel = s.Text(6);
  e.Position = s.Int(7);
  e.IsInternal = s.Bool(8);
  return e;
}

constexpr const char* kIssueColumns =
    "id, crawl_id, url, category, severity, rule_id, message, COALESCE(details, ''), impact_score, created_at";

AuditIssue ReadIssue(const Stmt& s) {
  AuditIssue is;
  is.ID = s.Int(0);
  is.CrawlID = s.Text(1);
  is.URL = s.Text(2);
  is.Category = s.Text(3);
  is.Severity = s.Text(4);
  is.RuleID = s.Text(5);
  is.Message = s.Text(6);
  is.Details = s.Text(7);
  is.ImpactScore = s.Real(8);
  is.CreatedAt = core::ParseStoredTime(s.Text(9));
  return is;
}

// A WHERE clause built from fixed fragments; every value is a bound
// parameter, in the order the fragments were added.
struct Where {
  std::string sql;
  std::vector<std::variant<int64_t, double, std::string>> args;

  void Add(const char* fragment) {
    sql += sql.empty() ? " WHERE " : " AND ";
    sql += fragment;
  }
  template <typename... A>
  void Add(const char* fragment, A&&... values) {
    Add(fragment);
    (args.emplace_back(std::forward<A>(values)), ...);
  }
  void BindTo(Stmt& s, int first = 1) const {
    int i = first;
    for (const auto& a : args) {
      std::visit([&](const auto& v) { s.Bind(i++, v); }, a);
    }
  }
};

// Reads every row with `read`; a failing step is wrapped with `context`.
template <typename T, typename F>
core::Result<std::vector<T>> ReadAll(Stmt& s, F read, const char* context) {
  std::vector<T> out;
  for (;;) {
    int rc = s.Step();
    if (rc == SQLITE_DONE) return out;
    if (rc != SQLITE_ROW) return core::Fail(core::Wrap(context, SqliteError(s.db(), rc)));
    out.push_back(read(s));
  }
}

// Counts the rows of table that match w (the total of a filtered page).
core::Result<int64_t> CountWhere(sqlite3* db, const char* table, const Where& w, const char* context) {
  auto c = Stmt::Prepare(db, std::string("SELECT COUNT(*) FROM ") + table + w.sql);
  if (!c) return core::Fail(core::Wrap(context, c.error()));
  w.BindTo(*c);
  int rc = c->Step();
  if (rc != SQLITE_ROW) return core::Fail(core::Wrap(context, SqliteError(db, rc)));
  return c->Int(0);
}

// Reads one page: sql ends in "LIMIT ? OFFSET ?", bound after w's values.
template <typename T, typename F>
core::Result<std::vector<T>> ReadPage(sqlite3* db, const std::string& sql, const Where& w, int64_t limit,
                                      int64_t offset, F read, const char* query_context, const char* scan_context) {
  auto s = Stmt::Prepare(db, sql);
  if (!s) return core::Fail(core::Wrap(query_context, s.error()));
  w.BindTo(*s);
  s->Bind(static_cast<int>(w.args.size()) + 1, limit);
  s->Bind(static_cast<int>(w.args.size()) + 2, offset);
  return ReadAll<T>(*s, read, scan_context);
}

// Runs an aggregate over one crawl (its ID bound first) and steps to its
// single row.
core::Result<Stmt> AggregateRow(sqlite3* db, const char* sql, const std::string& crawl_id) {
  auto s = Stmt::Prepare(db, sql);
  if (!s) return core::Fail(s.error());
  s->Bind(1, crawl_id);
  int rc = s->Step();
  if (rc != SQLITE_ROW) return core::Fail(SqliteError(db, rc));
  return std::move(*s);
}

// The first and last row ID of a crawl's rows in table (an empty range for
// none). Rows are written in batches as a crawl goes, so a whole-crawl read
// scans this range in row order and reads each table page once, where
// walking a crawl_id index costs one table lookup per row.
struct RowRange {
  int64_t first = 0;
  int64_t last = -1;
};

core::Result<RowRange> CrawlRowRange(sqlite3* db, const char* table, const std::string& crawl_id) {
  auto s = AggregateRow(
      db, fmt::format("SELECT COALESCE(MIN(id), 0), COALESCE(MAX(id), -1) FROM {} WHERE crawl_id = ?", table).c_str(),
      crawl_id);
  if (!s) return core::Fail(s.error());
  return RowRange{s->Int(0), s->Int(1)};
}

// The same for the links of a crawl by its number.
core::Result<RowRange> LinkRowRange(sqlite3* db, int64_t crawl) {
  auto s = Stmt::Prepare(db, "SELECT COALESCE(MIN(id), 0), COALESCE(MAX(id), -1) FROM crawl_links WHERE crawl = ?");
  if (!s) return core::Fail(s.error());
  s->Bind(1, crawl);
  if (const int rc = s->Step(); rc != SQLITE_ROW) return core::Fail(SqliteError(db, rc));
  return RowRange{s->Int(0), s->Int(1)};
}

// A statement reading columns of one crawl's rows of table over its row
// range; tail adds conditions and ordering after the range condition.
struct RangeScan {
  Stmt stmt;
  RowRange range;
};

core::Result<RangeScan> PrepareRangeScan(sqlite3* db, const char* table, const std::string& crawl_id,
                                         std::string_view columns, std::string_view tail) {
  auto range = CrawlRowRange(db, table, crawl_id);
  if (!range) return core::Fail(range.error());
  auto s = Stmt::Prepare(
      db, fmt::format("SELECT {} FROM {} WHERE id BETWEEN ? AND ? AND +crawl_id = ? {}", columns, table, tail));
  if (!s) return core::Fail(s.error());
  s->Bind(1, range->first);
  s->Bind(2, range->last);
  s->Bind(3, crawl_id);
  return RangeScan{std::move(*s), *range};
}

// Larger row ranges are read without reserving (they hold other crawls).
constexpr int64_t kMaxEdgeReserve = 64'000'000;

// Rearranges items in place so that item i becomes the old item order[i],
// following each cycle of the permutation; order is used up.
template <typename T>
void ApplyOrder(std::vector<T>& items, std::vector<uint32_t>& order) {
  for (uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    T first = std::move(items[i]);
    uint32_t j = i;
    for (;;) {
      const uint32_t k = order[j];
      order[j] = j;
      if (k == i) {
        items[j] = std::move(first);
        break;
      }
      items[j] = std::move(items[k]);
      j = k;
    }
  }
}

// The stable order of edges by their target's hash when each target text
// has its own hash: the distinct targets (a large crawl has a hundred times
// fewer than links) are sorted, and the links placed after them in row
// order, without a sort of every link or its scratch buffer. Empty when
// two targets share a hash; a stable sort then interleaves their links.
std::vector<uint32_t> OrderByTargetHash(const std::vector<uint32_t>& edge_targets,
                                        const std::vector<int64_t>& hash_of_text, const std::vector<bool>& is_target) {
  std::vector<uint32_t> targets;
  for (uint32_t t = 0; t < is_target.size(); ++t) {
    if (is_target[t]) targets.push_back(t);
  }
  std::sort(targets.begin(), targets.end(),
            [&](uint32_t a, uint32_t b) { return hash_of_text[a] < hash_of_text[b]; });
  for (size_t i = 1; i < targets.size(); ++i) {
    if (hash_of_text[targets[i - 1]] == hash_of_text[targets[i]]) return {};
  }
  // By target text: its link count, then where its next link goes.
  std::vector<uint32_t> next(is_target.size(), 0);
  for (const uint32_t t : edge_targets) ++next[t];
  uint32_t at = 0;
  for (const uint32_t t : targets) at += std::exchange(next[t], at);
  std::vector<uint32_t> order(edge_targets.size());
  for (uint32_t i = 0; i < edge_targets.size(); ++i) order[next[edge_targets[i]]++] = i;
  return order;
}

}  // namespace

// A closed store has no connection; its reads fail on their own.
void SQLiteStore::beginWholeCrawlRead() {
  std::lock_guard lock(whole_reads_mu_);
  if (whole_reads_++ > 0 || db_ == nullptr) return;
  (void)SetPageCacheKiB(db_, kScanCacheKiB);
  // The pages the smaller cache dropped (a merge of pending links just
  // filled it) go back to the system before the read builds its table.
  core::ReleaseFreeMemory();
}

void SQLiteStore::endWholeCrawlRead() {
  std::lock_guard lock(whole_reads_mu_);
  if (--whole_reads_ > 0 || db_ == nullptr) return;
  (void)SetPageCacheKiB(db_, kCacheKiB);
  sqlite3_db_release_memory(db_);
  core::ReleaseFreeMemory();
}

core::Result<std::optional<CrawlNode>> SQLiteStore::GetNodeByURL(const core::Context& ctx,
                                                                 const std::string& crawl_id,
                                                                 const std::string& normalized_url) {
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  auto s = Stmt::Prepare(
      db_, fmt::format("SELECT {} FROM crawl_nodes WHERE crawl_id = ? AND normalized_url = ? LIMIT 1", kNodeColumns));
  if (!s) return core::Fail(s.error());
  s->Bind(1, crawl_id);
  s->Bind(2, normalized_url);
  int rc = s->Step();
  if (rc == SQLITE_DONE) return std::optional<CrawlNode>();
  if (rc != SQLITE_ROW) return core::Fail(SqliteError(db_, rc));
  return std::optional<CrawlNode>(ReadNode(*s));
}

core::Result<bool> SQLiteStore::HasCrawl(const core::Context& ctx, const std::string& crawl_id) {
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  auto s = Stmt::Prepare(db_, "SELECT 1 FROM crawl_nodes WHERE crawl_id = ? LIMIT 1");
  if (!s) return core::Fail(core::Wrap("query crawl", s.error()));
  s->Bind(1, crawl_id);
  const int rc = s->Step();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return core::Fail(core::Wrap("query crawl", SqliteError(db_, rc)));
}

namespace {

// The SQL order of a sort column: texts without regard to ASCII case.
std::optional<std::string> NodeSortExpression(const std::string& column) {
  static const std::unordered_map<std::string, bool> kText = [] {
    std::unordered_map<std::string, bool> m;
    for (const char* c : kNodeSortColumns) m[c] = false;
    for (const char* c : {"url", "title", "meta_description", "h1", "canonical", "content_type", "indexability_reason"})
      m[c] = true;
    return m;
  }();
  auto it = kText.find(column);
  if (it == kText.end()) return std::nullopt;
  return it->second ? fmt::format("COALESCE({}, '') COLLATE NOCASE", column) : column;
}

// The site's hosts (SiteHostKey of the start pages), read under the lock.
core::Result<std::vector<std::string>> StartHosts(sqlite3* db, const std::string& crawl_id) {
  auto s = Stmt::Prepare(db, "SELECT DISTINCT site_host(normalized_url) FROM crawl_nodes WHERE crawl_id = ? AND depth = 0");
  if (!s) return core::Fail(s.error());
  s->Bind(1, crawl_id);
  return ReadAll<std::string>(*s, [](const Stmt& r) { return r.Text(0); }, "query nodes");
}

// The IDs of one page of a refined node query (further conditions or an
// order): a count, then the page's IDs by the order, ties in row order.
core::Result<PageOf<int64_t>> RefinedNodeIDs(sqlite3* db_, const NodeFilter& f, const Where& base, int64_t limit,
                                             int64_t offset) {
  Where w = base;
  if (!f.IndexabilityReason.empty()) w.Add("COALESCE(indexability_reason, '') = ?", f.IndexabilityReason);
  if (!f.ContentType.empty()) {
    // The media type is what comes before any parameter (";charset=...").
    w.Add("lower(trim(CASE WHEN instr(content_type, ';') > 0 THEN substr(content_type, 1, instr(content_type, ';') - 1) "
          "ELSE COALESCE(content_type, '') END)) = lower(?)",
          f.ContentType);
  }
  if (f.IsInternal) {
    // SideOf in SQL: start pages and answered URLs not stored as external
    // checks are the site's own; an unanswered URL goes by its host.
    auto hosts = StartHosts(db_, f.CrawlID);
    if (!hosts) return core::Fail(core::Wrap("query nodes", hosts.error()));
    std::string by_host = "1";
    if (!hosts->empty() && !f.CrawlID.empty()) {
      by_host = "site_host(normalized_url) IN (";
      for (size_t i = 0; i < hosts->size(); ++i) by_host += i ? ", ?" : "?";
      by_host += ")";
    }
    std::string site = fmt::format(
        "(depth = 0 OR (status_code <> 0 AND COALESCE(indexability_reason, '') <> ?) OR (status_code = 0 AND {}))",
        by_host);
    std::string cond = *f.IsInternal ? site : "NOT " + site;
    w.Add(cond.c_str(), std::string(kExternalCheckReason));
    if (by_host != "1")
      for (auto& h : *hosts) w.args.emplace_back(std::move(h));
  }
  std::string order = "id ASC";
  if (!f.SortBy.empty()) {
    auto expr = NodeSortExpression(f.SortBy);
    if (!expr) return core::Fail(core::Error("unknown sort column: " + f.SortBy));
    order = fmt::format("{} {}, id ASC", *expr, f.Descending ? "DESC" : "ASC");
  }
  PageOf<int64_t> page;
  auto count = Stmt::Prepare(db_, fmt::format("SELECT count(*) FROM crawl_nodes{}", w.sql));
  if (!count) return core::Fail(core::Wrap("count query", count.error()));
  w.BindTo(*count);
  if (int rc = count->Step(); rc != SQLITE_ROW) return core::Fail(core::Wrap("count query", SqliteError(db_, rc)));
  page.total = count->Int(0);
  if (offset >= page.total) return page;
  auto ids = Stmt::Prepare(db_, fmt::format("SELECT id FROM crawl_nodes{} ORDER BY {} LIMIT ? OFFSET ?", w.sql, order));
  if (!ids) return core::Fail(core::Wrap("query nodes", ids.error()));
  w.BindTo(*ids);
  ids->Bind(static_cast<int>(w.args.size()) + 1, limit);
  ids->Bind(static_cast<int>(w.args.size()) + 2, offset);
  auto got = ReadAll<int64_t>(*ids, [](const Stmt& r) { return r.Int(0); }, "query nodes");
  if (!got) return core::Fail(got.error());
  page.items = std::move(*got);
  return page;
}

}  // namespace

core::Result<NodeFacets> SQLiteStore::GetNodeFacets(const core::Context& ctx, const std::string& crawl_id) {
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  NodeFacets out;
  auto counts = [&](const char* expr, const char* where, std::vector<ValueCount>& into) -> core::Status {
    auto s = Stmt::Prepare(db_, fmt::format("SELECT {0} AS v, count(*) AS n FROM crawl_nodes WHERE crawl_id = ?{1} "
                                            "GROUP BY v ORDER BY n DESC, v ASC",
                                            expr, where));
    if (!s) return core::Fail(core::Wrap("node facets", s.error()));
    s->Bind(1, crawl_id);
    auto rows = ReadAll<ValueCount>(*s, [](const Stmt& r) { return ValueCount{r.Text(0), r.Int(1)}; }, "node facets");
    if (!rows) return core::Fail(rows.error());
    into = std::move(*rows);
    return core::Ok();
  };
  if (auto st = counts("lower(trim(CASE WHEN instr(content_type, ';') > 0 THEN substr(content_type, 1, "
                       "instr(content_type, ';') - 1) ELSE COALESCE(content_type, '') END))",
                       "", out.ContentTypes);
      !st)
    return core::Fail(st.error());
  if (auto st = counts("COALESCE(indexability_reason, '')", " AND is_indexable = 0", out.IndexabilityReasons); !st)
    return core::Fail(st.error());
  auto hosts = StartHosts(db_, crawl_id);
  if (!hosts) return core::Fail(hosts.error());
  SiteScope site;
  for (const auto& h : *hosts) site.AddStartPage("http://" + h + "/");
  auto s = Stmt::Prepare(db_,
                         "SELECT depth, status_code, COALESCE(indexability_reason, ''), site_host(normalized_url) "
                         "FROM crawl_nodes WHERE crawl_id = ?");
  if (!s) return core::Fail(core::Wrap("node facets", s.error()));
  s->Bind(1, crawl_id);
  int rc;
  while ((rc = s->Step()) == SQLITE_ROW) {
    const NodeSide side = SideOf(s->Int(0), s->Int(1), s->TextView(2));
    const bool own = side == NodeSide::kSite || (side == NodeSide::kByHost && site.OnSiteHost(s->Text(3)));
    ++(own ? out.Internal : out.External);
  }
  if (rc != SQLITE_DONE) return core::Fail(core::Wrap("node facets", SqliteError(db_, rc)));
  return out;
}

core::Result<PageOf<CrawlNode>> SQLiteStore::QueryNodes(const core::Context& ctx, const NodeFilter& f) {
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  Where w;
  if (!f.CrawlID.empty()) w.Add("crawl_id = ?", f.CrawlID);
  if (f.StatusCode >= 1) {
    switch (f.StatusCode) {
      case 2: case 200: w.Add("status_code >= 200 AND status_code < 300"); break;
      case 3: case 300: case 301: w.Add("status_code >= 300 AND status_code < 400"); break;
      case 4: case 400: case 404: w.Add("status_code >= 400 AND status_code < 500"); break;
      case 5: case 500: w.Add("status_code >= 500"); break;
      default: w.Add("status_code = ?", f.StatusCode);
    }
  }
  if (f.IsIndexable) w.Add("is_indexable = ?", int64_t{*f.IsIndexable ? 1 : 0});
  if (!f.SearchQuery.empty()) {
    std::string like = "%" + f.SearchQuery + "%";
    w.Add("(url LIKE ? OR title LIKE ? OR h1 LIKE ?)", like, like, like);
  }
  const int64_t limit = f.Limit < 1 ? 100 : f.Limit;
  const int64_t offset = f.Offset < 0 ? 0 : f.Offset;
  PageOf<CrawlNode> page;
  std::vector<int64_t> page_ids;
  if (f.Refined()) {
    auto refined = RefinedNodeIDs(db_, f, w, limit, offset);
    if (!refined) return core::Fail(refined.error());
    page.total = refined->total;
    page_ids = std::move(refined->items);
  } else {
    // One pass counts the matches and picks the page's IDs. Within a crawl
    // it runs over idx_nodes_search, which holds every tested column in row
    // order, so no table row is read until the page's own rows are fetched.
    auto ids = Stmt::Prepare(db_, fmt::format("SELECT id FROM crawl_nodes{} ORDER BY id ASC", w.sql));
    if (!ids) return core::Fail(core::Wrap("query nodes", ids.error()));
    w.BindTo(*ids);
    for (;;) {
      int rc = ids->Step();
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return core::Fail(core::Wrap("count query", SqliteError(db_, rc)));
      if (page.total >= offset && page.total - offset < limit) page_ids.push_back(ids->Int(0));
      ++page.total;
    }
  }
  auto row = Stmt::Prepare(db_, fmt::format("SELECT {} FROM crawl_nodes WHERE id = ?", kNodeColumns));
  if (!row) return core::Fail(core::Wrap("query nodes", row.error()));
  page.items.reserve(page_ids.size());
  for (int64_t id : page_ids) {
    row->Bind(1, id);
    int rc = row->Step();
    if (rc != SQLITE_ROW) return core::Fail(core::Wrap("scan node", SqliteError(db_, rc)));
    page.items.push_back(ReadNode(*row));
    row->Reset();
  }
  return page;
}

core::Result<std::vector<CrawlEdge>> SQLiteStore::linksLocked(const std::string& crawl_id, const std::string& url,
                                                              int64_t limit, bool inbound) {
  auto crawl = FindCrawlNumber(db_, crawl_id);
  if (!crawl) return core::Fail(crawl.error());
  std::vector<CrawlEdge> out;
  if (*crawl == 0) return out;
  // The URL's number is that of its text under the URL hash of the text.
  auto s = Stmt::Prepare(db_, fmt::format("{} WHERE l.crawl = ?1 AND l.{} = (SELECT id FROM crawl_texts WHERE crawl = ?1 "
                                          "AND hash = ?2 AND text = ?3) LIMIT ?4",
                                          kEdgeSelect, inbound ? "target" : "source"));
  if (!s) return core::Fail(s.error());
  s->Bind(1, *crawl);
  s->Bind(2, core::URLHash(url));
  s->Bind(3, url);
  s->Bind(4, limit <= 0 ? int64_t{100} : limit);
  for (;;) {
    int rc = s->Step();
    if (rc == SQLITE_DONE) return out;
    if (rc != SQLITE_ROW) return core::Fail(SqliteError(db_, rc));
    out.push_back(ReadEdge(*s, crawl_id));
  }
}

core::Result<std::vector<CrawlEdge>> SQLiteStore::GetInlinks(const core::Context& ctx, const std::string& crawl_id,
                                                             const std::string& target_url, int64_t limit) {
  if (auto st = mergePendingEdges(ctx); !st) return core::Fail(st.error());
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  return linksLocked(crawl_id, target_url, limit, true);
}

core::Result<std::vector<CrawlEdge>> SQLiteStore::GetOutlinks(const core::Context& ctx, const std::string& crawl_id,
                                                              const std::string& source_url, int64_t limit) {
  if (auto st = mergePendingEdges(ctx); !st) return core::Fail(st.error());
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  return linksLocked(crawl_id, source_url, limit, false);
}

core::Result<CrawlSummary> SQLiteStore::summaryLocked(const std::string& crawl_id) {
  CrawlSummary sum;
  sum.CrawlID = crawl_id;
  {
    // Site figures count the site's own URLs only (db/site_scope.h); the
    // external checks are counted apart. One pass: a URL that got no answer
    // is judged by its host, which needs the start pages' hosts, so such
    // URLs are summed per host and placed at the end.
    struct Figures {
      int64_t urls = 0, s2xx = 0, s3xx = 0, s4xx = 0, s5xx = 0, indexable = 0, response_ms = 0, bytes = 0;
      void Add(int64_t status, bool is_indexable, int64_t ms, int64_t size) {
        ++urls;
        s2xx += status >= 200 && status < 300;
        s3xx += status >= 300 && status < 400;
        s4xx += status >= 400 && status < 500;
        s5xx += status >= 500;
        indexable += is_indexable;
        response_ms += ms;
        bytes += size;
      }
      void Add(const Figures& o) {
        urls += o.urls, s2xx += o.s2xx, s3xx += o.s3xx, s4xx += o.s4xx, s5xx += o.s5xx;
        indexable += o.indexable, response_ms += o.response_ms, bytes += o.bytes;
      }
    };
    auto s = Stmt::Prepare(db_,
                           "SELECT depth, status_code, indexability_reason, normalized_url, is_indexable, "
                           "response_time_ms, size_bytes, created_at FROM crawl_nodes WHERE crawl_id = ?");
    if (!s) return core::Fail(core::Wrap("aggregate node stats", s.error()));
    s->Bind(1, crawl_id);
    Figures site, external;
    std::unordered_map<std::string, Figures> unanswered;  // by host
    SiteScope scope;
    std::string first_time, last_time;
    int rc;
    while ((rc = s->Step()) == SQLITE_ROW) {
      const int64_t depth = s->Int(0);
      const int64_t status = s->Int(1);
      if (depth == 0) scope.AddStartPage(s->TextView(3));
      Figures* into = nullptr;
      switch (SideOf(depth, status, s->TextView(2))) {
        case NodeSide::kSite: into = &site; break;
        case NodeSide::kExternal: into = &external; break;
        case NodeSide::kByHost: into = &unanswered[SiteHostKey(s->TextView(3))]; break;
      }
      into->Add(status, s->Int(4) != 0, s->Int(5), s->Int(6));
      const std::string_view created = s->TextView(7);
      if (first_time.empty() || created < first_time) first_time = created;
      if (last_time.empty() || created > last_time) last_time = created;
    }
    if (rc != SQLITE_DONE) return core::Fail(core::Wrap("aggregate node stats", SqliteError(db_, rc)));
    for (const auto& [host, figures] : unanswered) (scope.OnSiteHost(host) ? site : external).Add(figures);
    sum.TotalURLs = site.urls;
    sum.Status2xxCount = site.s2xx;
    sum.Status3xxCount = site.s3xx;
    sum.Status4xxCount = site.s4xx;
    sum.Status5xxCount = site.s5xx;
    sum.IndexableCount = site.indexable;
    sum.TotalSizeBytes = site.bytes;
    if (site.urls > 0) sum.AvgResponseMs = static_cast<double>(site.response_ms) / static_cast<double>(site.urls);
    sum.ExternalChecks = external.urls;
    if (first_time.empty()) {
      sum.StartedAt = sum.FinishedAt = core::Time::Now();
    } else {
      sum.StartedAt = core::ParseStoredTime(first_time);
      sum.FinishedAt = core::ParseStoredTime(last_time);
    }
  }
  if (!sum.StartedAt.IsZero() && !sum.FinishedAt.IsZero()) {
    sum.DurationSeconds = static_cast<double>(sum.FinishedAt.Sub(sum.StartedAt)) / 1e9;
  }
  {
    // The crawl's number and how it went.
    auto s = Stmt::Prepare(db_, "SELECT id, COALESCE(end_state, '') FROM crawls WHERE crawl_id = ?");
    if (!s) return core::Fail(core::Wrap("aggregate edge stats", s.error()));
    s->Bind(1, crawl_id);
    int64_t crawl = 0;
    if (const int rc = s->Step(); rc == SQLITE_ROW) {
      crawl = s->Int(0);
      sum.EndState = s->Text(1);
    } else if (rc != SQLITE_DONE) {
      return core::Fail(core::Wrap("aggregate edge stats", SqliteError(db_, rc)));
    }
    if (sum.EndState == "running" && !running_.contains(crawl_id)) sum.EndState = "interrupted";
    // Counted over idx_links_source, which holds the internal flag.
    if (crawl != 0) {
      auto c = Stmt::Prepare(db_,
                             "SELECT COUNT(*), COALESCE(SUM(CASE WHEN is_internal THEN 1 ELSE 0 END), 0), "
                             "COALESCE(SUM(CASE WHEN is_internal THEN 0 ELSE 1 END), 0) FROM crawl_links "
                             "WHERE crawl = ?");
      if (!c) return core::Fail(core::Wrap("aggregate edge stats", c.error()));
      c->Bind(1, crawl);
      if (const int rc = c->Step(); rc != SQLITE_ROW) {
        return core::Fail(core::Wrap("aggregate edge stats", SqliteError(db_, rc)));
      }
      sum.TotalEdges = c->Int(0);
      sum.InternalLinks = c->Int(1);
      sum.ExternalLinks = c->Int(2);
    }
  }
  if (auto s = Stmt::Prepare(db_, "SELECT url FROM crawl_nodes WHERE crawl_id = ? ORDER BY depth ASC, id ASC LIMIT 1")) {
    s->Bind(1, crawl_id);
    if (s->Step() == SQLITE_ROW) sum.SeedURL = s->Text(0);
  }
  if (auto s = Stmt::Prepare(db_, "SELECT details FROM audit_issues WHERE crawl_id = ? AND rule_id = ? LIMIT 1")) {
    s->Bind(1, crawl_id);
    s->Bind(2, std::string_view(kCrawlBudgetRule));
    if (s->Step() == SQLITE_ROW) sum.BudgetNote = s->Text(0);
  }
  return sum;
}

core::Result<CrawlSummary> SQLiteStore::GetSummary(const core::Context& ctx, const std::string& crawl_id) {
  if (auto st = mergePendingEdges(ctx); !st) return core::Fail(st.error());
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  return summaryLocked(crawl_id);
}

core::Result<std::vector<CrawlSummary>> SQLiteStore::ListCrawls(const core::Context& ctx) {
  if (auto st = mergePendingEdges(ctx); !st) return core::Fail(st.error());
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  auto s = Stmt::Prepare(db_,
                         "SELECT crawl_id FROM crawl_nodes GROUP BY crawl_id ORDER BY MIN(created_at) DESC LIMIT 50");
  if (!s) return core::Fail(core::Wrap("query crawl_ids", s.error()));
  auto ids = ReadAll<std::string>(*s, [](const Stmt& st) { return st.Text(0); }, "query crawl_ids");
  if (!ids) return core::Fail(ids.error());
  std::vector<CrawlSummary> out;
  for (const auto& id : *ids) {
    if (auto sum = summaryLocked(id)) out.push_back(std::move(*sum));
  }
  return out;
}

core::Result<PageOf<AuditIssue>> SQLiteStore::QueryIssues(const core::Context& ctx, const IssueFilter& f) {
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  Where w;
  if (!f.CrawlID.empty()) w.Add("crawl_id = ?", f.CrawlID);
  if (!f.Severity.empty()) w.Add("severity = ?", f.Severity);
  if (!f.Category.empty()) w.Add("category = ?", f.Category);
  if (!f.RuleID.empty()) w.Add("rule_id = ?", f.RuleID);
  if (!f.URL.empty()) w.Add("url = ?", f.URL);
  if (f.MinImpact > 0) w.Add("impact_score >= ?", f.MinImpact);
  auto total = CountWhere(db_, "audit_issues", w, "count issues query");
  if (!total) return core::Fail(total.error());
  const int64_t offset = f.Offset < 0 ? 0 : f.Offset;
  // A page past the last match is empty; looking for it would walk the
  // whole impact index with a table lookup per entry.
  if (*total <= offset) return PageOf<AuditIssue>{{}, *total};
  auto rows = ReadPage<AuditIssue>(
      db_,
      fmt::format("SELECT {} FROM audit_issues{} ORDER BY impact_score DESC, id ASC LIMIT ? OFFSET ?", kIssueColumns,
                  w.sql),
      w, f.Limit <= 0 ? 100 : f.Limit, offset, ReadIssue, "query issues", "scan issue");
  if (!rows) return core::Fail(rows.error());
  return PageOf<AuditIssue>{std::move(*rows), *total};
}

core::Result<std::vector<IssueGroup>> SQLiteStore::GetIssueGroups(const core::Context& ctx,
                                                                  const std::string& crawl_id,
                                                                  const std::string& severity,
                                                                  const std::string& category) {
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  // Grouped from one scan of idx_issues_rule_groups, which holds every
  // column the groups need by rule and then row ID: no sort, no table row,
  // and impacts add up in row order. The filters are tested on its entries
  // ('+' keeps the planner off the severity and category indexes, which
  // would cost a table lookup per issue and a sort).
  Where w;
  if (!crawl_id.empty()) w.Add("crawl_id = ?", crawl_id);
  if (!severity.empty()) w.Add("+severity = ?", severity);
  if (!category.empty()) w.Add("+category = ?", category);
  auto s = Stmt::Prepare(
      db_, "SELECT rule_id, MAX(category), MAX(severity), MAX(message), COALESCE(MAX(details), ''), COUNT(*), "
           "COALESCE(MAX(impact_score), 0), COALESCE(SUM(impact_score), 0) FROM audit_issues" +
               w.sql +
               " GROUP BY rule_id ORDER BY CASE MAX(severity) WHEN 'critical' THEN 3 WHEN 'warning' THEN 2 "
               "ELSE 1 END DESC, MAX(impact_score) DESC, COUNT(*) DESC");
  if (!s) return core::Fail(core::Wrap("query issue groups", s.error()));
  w.BindTo(*s);
  std::vector<IssueGroup> groups;
  for (;;) {
    int rc = s->Step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return core::Fail(core::Wrap("query issue groups", SqliteError(db_, rc)));
    IssueGroup g;
    g.RuleID = s->Text(0);
    g.Category = s->Text(1);
    g.Severity = s->Text(2);
    g.Message = s->Text(3);
    g.Details = s->Text(4);
    g.Count = s->Int(5);
    g.MaxImpact = s->Real(6);
    g.TotalImpact = s->Real(7);
    groups.push_back(std::move(g));
  }
  // The first rows of idx_issues_rule_impact for each rule.
  auto samples = Stmt::Prepare(db_,
                               "SELECT url FROM audit_issues WHERE crawl_id = ? AND rule_id = ? "
                               "ORDER BY impact_score DESC, id ASC LIMIT 5");
  if (!samples) return groups;
  for (IssueGroup& g : groups) {
    samples->Bind(1, crawl_id);
    samples->Bind(2, g.RuleID);
    std::vector<std::string> urls;
    int rc;
    while ((rc = samples->Step()) == SQLITE_ROW) urls.push_back(samples->Text(0));
    samples->Reset();
    if (!urls.empty()) g.SampleURLs = std::move(urls);
  }
  return groups;
}

core::Result<IssueStats> SQLiteStore::GetIssueStats(const core::Context& ctx, const std::string& crawl_id) {
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  // Counted per severity over idx_issues_crawl_sev, whose entries for one
  // severity lie together: grouping needs no sort and no table row.
  auto s = Stmt::Prepare(db_,
                         "SELECT severity, COUNT(*) FROM audit_issues WHERE crawl_id = ? GROUP BY severity");
  if (!s) return core::Fail(s.error());
  s->Bind(1, crawl_id);
  IssueStats stats;
  for (;;) {
    int rc = s->Step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return core::Fail(SqliteError(db_, rc));
    const std::string_view severity = s->TextView(0);
    const int64_t count = s->Int(1);
    if (severity == IssueSeverity::kCritical) stats.CriticalCount = count;
    if (severity == IssueSeverity::kWarning) stats.WarningCount = count;
    if (severity == IssueSeverity::kInfo) stats.InfoCount = count;
    stats.TotalIssues += count;
  }
  return stats;
}

core::Result<std::vector<CrawlNode>> SQLiteStore::GetAllNodes(const core::Context& ctx, const std::string& crawl_id) {
  return readAllNodes(ctx, crawl_id, false);
}

core::Result<std::vector<CrawlNode>> SQLiteStore::GetAnalysisNodes(const core::Context& ctx,
                                                                   const std::string& crawl_id) {
  return readAllNodes(ctx, crawl_id, true);
}

core::Result<std::vector<CrawlNode>> SQLiteStore::readAllNodes(const core::Context& ctx, const std::string& crawl_id,
                                                               bool analysis_texts_only) {
  std::shared_lock lock(mu_);
  WholeCrawlRead whole(*this);
  ContextScope scope(ctx);
  auto scan = PrepareRangeScan(db_, "crawl_nodes", crawl_id, kNodeColumns, "ORDER BY id ASC");
  if (!scan) return core::Fail(core::Wrap("get all nodes", scan.error()));
  const NodeTexts texts = analysis_texts_only ? NodeTexts::kAnalysis : NodeTexts::kAll;
  return ReadAll<CrawlNode>(scan->stmt, [texts](const Stmt& row) { return ReadNode(row, texts); }, "scan node");
}

core::Result<std::vector<CrawlEdge>> SQLiteStore::GetAllInternalEdges(const core::Context& ctx,
                                                                      const std::string& crawl_id) {
  if (auto st = mergePendingEdges(ctx); !st) return core::Fail(st.error());
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  auto crawl = FindCrawlNumber(db_, crawl_id);
  if (!crawl) return core::Fail(core::Wrap("get all internal edges", crawl.error()));
  if (*crawl == 0) return std::vector<CrawlEdge>();
  // By target hash, then row ID: the order the (crawl, target) index gives
  // within one hash. The rows are read in row order over the crawl's row
  // range (one pass over the table instead of a lookup per link) and
  // sorted here.
  auto range = LinkRowRange(db_, *crawl);
  if (!range) return core::Fail(core::Wrap("get all internal edges", range.error()));
  auto s = Stmt::Prepare(db_, fmt::format("{} WHERE l.id BETWEEN ? AND ? AND +l.crawl = ? AND l.is_internal = 1 "
                                          "ORDER BY l.id",
                                          kEdgeSelect));
  if (!s) return core::Fail(core::Wrap("get all internal edges", s.error()));
  s->Bind(1, range->first);
  s->Bind(2, range->last);
  s->Bind(3, *crawl);
  auto edges = ReadAll<CrawlEdge>(*s, [&](const Stmt& row) { return ReadEdge(row, crawl_id); }, "scan edge");
  if (!edges) return edges;
  std::vector<uint32_t> order(edges->size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return (*edges)[a].TargetHash < (*edges)[b].TargetHash; });
  ApplyOrder(*edges, order);
  return edges;
}

core::Result<EdgeTable> SQLiteStore::GetInternalEdgeTable(const core::Context& ctx, const std::string& crawl_id) {
  if (auto st = mergePendingEdges(ctx); !st) return core::Fail(st.error());
  std::shared_lock lock(mu_);
  ContextScope scope(ctx);
  std::optional<WholeCrawlRead> whole(std::in_place, *this);
  EdgeTable table;
  auto crawl = FindCrawlNumber(db_, crawl_id);
  if (!crawl) return core::Fail(core::Wrap("get internal edge table", crawl.error()));
  if (*crawl == 0) return table;

  // The crawl's texts, each once: by stored number, its ID in the table's
  // pool (equal texts under two hashes share one) and its hash. The links
  // are then numbers only.
  std::vector<uint32_t> pool_id{0};
  std::vector<int64_t> hash_of{0};
  {
    auto t = Stmt::Prepare(db_, "SELECT id, hash, text FROM crawl_texts WHERE crawl = ? ORDER BY id");
    if (!t) return core::Fail(core::Wrap("get internal edge table", t.error()));
    t->Bind(1, *crawl);
    for (;;) {
      const int rc = t->Step();
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return core::Fail(core::Wrap("scan edge", SqliteError(db_, rc)));
      const int64_t number = t->Int(0);
      if (number <= 0 || number >= static_cast<int64_t>(UINT32_MAX)) continue;
      if (static_cast<size_t>(number) >= pool_id.size()) {
        pool_id.resize(number + 1, 0);
        hash_of.resize(number + 1, 0);
      }
      pool_id[number] = table.texts.Intern(t->TextView(2));
      hash_of[number] = t->Int(1);
    }
  }
  auto range = LinkRowRange(db_, *crawl);
  if (!range) return core::Fail(core::Wrap("get internal edge table", range.error()));
  auto s = Stmt::Prepare(db_,
                         "SELECT source, target, anchor, rel, position FROM crawl_links "
                         "WHERE id BETWEEN ? AND ? AND +crawl = ? AND is_internal = 1");
  if (!s) return core::Fail(core::Wrap("get internal edge table", s.error()));
  s->Bind(1, range->first);
  s->Bind(2, range->last);
  s->Bind(3, *crawl);
  // The stored number of each link's target, for the order below.
  std::vector<uint32_t> target_number;
  // The row range bounds the count (other crawls' rows in it are skipped),
  // so reserving it avoids the doubling slack of a growing vector.
  if (const int64_t bound = range->last - range->first + 1; bound > 0 && bound <= kMaxEdgeReserve) {
    table.edges.reserve(static_cast<size_t>(bound));
    target_number.reserve(static_cast<size_t>(bound));
  }
  auto text = [&](int64_t number) -> uint32_t {
    return number > 0 && static_cast<size_t>(number) < pool_id.size() ? pool_id[number] : 0;
  };
  for (;;) {
    int rc = s->Step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return core::Fail(core::Wrap("scan edge", SqliteError(db_, rc)));
    const int64_t target = s->Int(1);
    const uint32_t rel = text(s->Int(3));
    if (rel > EdgeRef::kMaxRelID) return core::Fail("get internal edge table: too many distinct texts");
    table.edges.emplace_back(text(s->Int(0)), text(target), text(s->Int(2)), rel, s->Int(4), true);
    target_number.push_back(static_cast<size_t>(target) < pool_id.size() ? static_cast<uint32_t>(target) : 0);
  }
  whole.reset();
  // Rows came by row ID; a stable sort by target hash gives the order of
  // GetAllInternalEdges.
  std::vector<bool> is_target(pool_id.size(), false);
  for (const uint32_t t : target_number) is_target[t] = true;
  std::vector<uint32_t> order = OrderByTargetHash(target_number, hash_of, is_target);
  if (order.size() != table.edges.size()) {
    order.resize(table.edges.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return hash_of[target_number[a]] < hash_of[target_number[b]];
    });
  }
  target_number = {};
  ApplyOrder(table.edges, order);
  return table;
}

}  // namespace vantrel::db
