// SQLiteStore: the Store over one SQLite database file in write-ahead-log
// mode. One reader-writer lock orders callers: reads share it, each write
// transaction holds it exclusively. The lock is not re-entrant, so no
// locked operation calls another.
//
// Links are stored by number: crawls numbers each crawl ID, crawl_texts
// numbers each distinct URL (with its hash), anchor and rel of a crawl,
// and a row of crawl_links is a handful of integers. crawl_edges is a
// view with the text columns over them (db/sqlite_link_layout.cpp).
//
// Links are written to crawl_links_pending, a table without secondary
// indexes, and moved into crawl_links in one transaction before anything
// reads or changes links (and when many have piled up). Keeping the two
// crawl_links indexes up to date one small batch at a time costs a page
// write per row per index; the move updates each index page once.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "core/rw_mutex.h"

#include "db/crawl_texts.h"
#include "db/store.h"

struct sqlite3;

namespace vantrel::db {

class SQLiteStore final : public Store {
 public:
  // Opens (creating if needed) the database at path, configures it and
  // runs Init: tables, upgrades of older layouts, indexes, and the removal
  // of small crawls.
  static core::Result<std::unique_ptr<SQLiteStore>> Open(const std::string& path);
  ~SQLiteStore() override;

  core::Status Close() override;
  core::Status DeleteCrawl(const core::Context& ctx, const std::string& crawl_id) override;
  core::Result<std::vector<CrawlEdge>> GetAllInternalEdges(const core::Context& ctx,
                                                           const std::string& crawl_id) override;
  // Reads the crawl's rows in row order (a range scan, not one index lookup
  // per link) and puts them in GetAllInternalEdges' order afterwards.
  core::Result<EdgeTable> GetInternalEdgeTable(const core::Context& ctx, const std::string& crawl_id) override;
  core::Result<std::vector<CrawlNode>> GetAllNodes(const core::Context& ctx, const std::string& crawl_id) override;
  core::Result<std::vector<CrawlNode>> GetAnalysisNodes(const core::Context& ctx,
                                                        const std::string& crawl_id) override;
  core::Result<std::vector<CrawlEdge>> GetInlinks(const core::Context& ctx, const std::string& crawl_id,
                                                  const std::string& target_url, int64_t limit) override;
  core::Result<std::vector<IssueGroup>> GetIssueGroups(const core::Context& ctx, const std::string& crawl_id,
                                                       const std::string& severity,
                                                       const std::string& category) override;
  core::Result<IssueStats> GetIssueStats(const core::Context& ctx, const std::string& crawl_id) override;
  core::Result<NodeFacets> GetNodeFacets(const core::Context& ctx, const std::string& crawl_id) override;
  core::Result<std::optional<CrawlNode>> GetNodeByURL(const core::Context& ctx, const std::string& crawl_id,
                                                      const std::string& normalized_url) override;
  core::Result<std::vector<CrawlEdge>> GetOutlinks(const core::Context& ctx, const std::string& crawl_id,
                                                   const std::string& source_url, int64_t limit) override;
  core::Result<CrawlSummary> GetSummary(const core::Context& ctx, const std::string& crawl_id) override;
  core::Status Init(const core::Context& ctx) override;
  core::Result<std::vector<CrawlSummary>> ListCrawls(const core::Context& ctx) override;
  core::Result<PageOf<AuditIssue>> QueryIssues(const core::Context& ctx, const IssueFilter& filter) override;
  core::Result<PageOf<CrawlNode>> QueryNodes(const core::Context& ctx, const NodeFilter& filter) override;
  core::Result<bool> HasCrawl(const core::Context& ctx, const std::string& crawl_id) override;
  using Store::SaveEdgesBatch;
  core::Status SaveEdgesBatch(const core::Context& ctx, const LinkBatch& edges) override;
  core::Status SaveIssuesBatch(const core::Context& ctx, const std::vector<AuditIssue>& issues) override;
  core::Status SaveNodesBatch(const core::Context& ctx, const std::vector<CrawlNode>& nodes) override;
  core::Status UpdateIssueImpacts(const core::Context& ctx, const std::string& crawl_id,
                                  const std::map<int64_t, double>& impacts) override;
  core::Status UpdateNodeDepths(const core::Context& ctx, const std::string& crawl_id,
                                const std::map<std::string, int64_t>& depths) override;
  core::Status UpdateNodeMetrics(const core::Context& ctx, const std::string& crawl_id,
                                 const std::map<std::string, NodeMetrics>& metrics) override;
  core::Status RecordCrawlState(const core::Context& ctx, const std::string& crawl_id,
                                const std::string& state) override;

  // The number of a crawl's saved edges from which its merges go sorted by
  // target (kSortedMergeEdges unless set; tests lower it). Call before the
  // store is shared.
  void SetSortedMergeEdges(int64_t edges) { sorted_merge_edges_ = edges; }
  // The pending rows at which saving merges on its own (kAutoMergeRows
  // unless set; tests lower it). Call before the store is shared.
  void SetAutoMergeRows(int64_t rows) { auto_merge_rows_ = auto_merge_at_ = rows; }

 private:
  // Every node of the crawl; with analysis_texts_only, without the texts
  // GetAnalysisNodes leaves empty.
  core::Result<std::vector<CrawlNode>> readAllNodes(const core::Context& ctx, const std::string& crawl_id,
                                                    bool analysis_texts_only);

  // Pending rows at which SaveEdgesBatch merges without waiting for a read,
  // so the side table stays bounded when nobody reads during a long crawl.
  // Each merge passes over most pages of the crawl's part of both edge
  // indexes, so fewer, larger merges cost less: a million rows rather than
  // 200,000 took about a tenth less CPU off a 20,000-page crawl with 1.3
  // million links. Pages of hundreds of links (kSortedMergeLinksPerSource)
  // keep a shorter step: there a merge of a million rows outgrows the page
  // cache and cost a mega-menu crawl a fifth more CPU; and a sorted merge
  // holds its rows in SQLite's sorter.
  static constexpr int64_t kAutoMergeRows = 1'000'000;
  static constexpr int64_t kShortAutoMergeRows = 200'000;
  // Edges saved for one crawl from which its merges go sorted by target:
  // about where the crawl's part of the target index outgrows the page
  // cache and unsorted inserts start to cost a page read and write each.
  static constexpr int64_t kSortedMergeEdges = 1'000'000;
  // Pending links per source page from which sorting pays: with fewer,
  // the sorted rows scatter over many places of the source index instead.
  static constexpr int64_t kSortedMergeLinksPerSource = 500;
  // The page cache, in KiB: its usual size, and its size while a
  // whole-crawl read runs. Such a read passes over every page of a crawl
  // once; keeping them would only sit next to the tables built from them.
  static constexpr int64_t kCacheKiB = 64'000;
  static constexpr int64_t kScanCacheKiB = 4'000;

  explicit SQLiteStore(sqlite3* db) : db_(db) {}
  // Moves pending edges into crawl_edges when there are any: takes the
  // exclusive lock for the move, so a read calls it before taking its
  // shared lock.
  core::Status mergePendingEdges(const core::Context& ctx);
  // The move itself; the caller holds the exclusive lock. On failure
  // nothing moves and the pending rows stay for the next attempt.
  core::Status mergePendingEdgesLocked();
  // Whether the pending rows come from pages of hundreds of links
  // (exclusive lock).
  bool linkHeavyPending() const { return pending_rows_ >= kSortedMergeLinksPerSource * pending_sources_; }
  // The summary without taking the lock (the caller holds it).
  core::Result<CrawlSummary> summaryLocked(const std::string& crawl_id);
  // Bracket a whole-crawl read: the first to begin shrinks the page cache,
  // the last to end restores it (and frees the pages left over).
  void beginWholeCrawlRead();
  void endWholeCrawlRead();
  struct WholeCrawlRead {
    explicit WholeCrawlRead(SQLiteStore& s) : store(s) { store.beginWholeCrawlRead(); }
    ~WholeCrawlRead() { store.endWholeCrawlRead(); }
    WholeCrawlRead(const WholeCrawlRead&) = delete;
    WholeCrawlRead& operator=(const WholeCrawlRead&) = delete;
    SQLiteStore& store;
  };
  core::Result<std::vector<CrawlEdge>> linksLocked(const std::string& crawl_id, const std::string& url,
                                                   int64_t limit, bool inbound);
  // Moves links still stored as text into the numbered tables, a crawl at
  // a time (exclusive lock; db/sqlite_link_layout.cpp).
  core::Status upgradeLinkLayoutLocked();
  // The crawl's numbered texts for a write, loaded or brought up to date
  // with the database (exclusive lock).
  core::Result<CrawlTexts*> crawlTextsLocked(std::string_view crawl_id, int64_t crawl);
  // Forgets the texts held for the crawl (after a failed write or a delete).
  void forgetCrawlTexts(std::string_view crawl_id);
  // Deletes every row of the crawl inside the caller's transaction
  // (exclusive lock); returns the pending links deleted.
  core::Result<int64_t> deleteCrawlRowsLocked(const std::string& crawl_id);

  sqlite3* db_ = nullptr;
  core::RWMutex mu_;
  // Whether crawl_edges_pending may hold rows. Set under the exclusive
  // lock; read without it so reads skip the lock when nothing is pending.
  // Until Init has looked, a database may hold a previous run's rows.
  std::atomic<bool> edges_pending_{true};
  // Rows in crawl_edges_pending (exclusive lock), and the count at which
  // SaveEdgesBatch merges on its own.
  int64_t pending_rows_ = 0;
  int64_t auto_merge_rows_ = kAutoMergeRows;
  int64_t auto_merge_at_ = kAutoMergeRows;
  // Edges saved per crawl since the store opened, and whether the next
  // merge goes sorted because one of them passed kSortedMergeEdges
  // (exclusive lock).
  std::map<std::string, int64_t, std::less<>> saved_edges_;
  bool sort_next_merge_ = false;
  int64_t pending_sources_ = 0;  // runs of one source page among the pending rows
  int64_t sorted_merge_edges_ = kSortedMergeEdges;
  // The numbered texts of the crawls written last, newest last: a batch
  // resolves its texts here and inserts only new ones (exclusive lock).
  static constexpr size_t kHeldCrawlTexts = 2;
  std::vector<std::pair<std::string, std::unique_ptr<CrawlTexts>>> crawl_texts_;
  // Crawls this store recorded as running and has not seen end (exclusive
  // lock to change, shared to read); a stored "running" of any other crawl
  // reads as "interrupted".
  std::set<std::string, std::less<>> running_;
  // Whole-crawl reads in progress; they share the lock, so they count here.
  std::mutex whole_reads_mu_;
  int whole_reads_ = 0;
};

// Opens the store at path; the errors are those of SQLiteStore::Open.
core::Result<std::unique_ptr<Store>> NewSQLiteStore(const std::string& path);

}  // namespace vantrel::db
