// SQLiteStore: the Store over one SQLite database file in write-ahead-log
// mode. One reader-writer lock orders callers: reads share it, each write
// transaction holds it exclusively. The lock is not re-entrant, so no
// locked operation calls another.
#pragma once

#include <memory>
#include <shared_mutex>

#include "core/rw_mutex.h"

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
  core::Result<std::vector<CrawlEdge>> GetInlinks(const core::Context& ctx, const std::string& crawl_id,
                                                  const std::string& target_url, int64_t limit) override;
  core::Result<std::vector<IssueGroup>> GetIssueGroups(const core::Context& ctx, const std::string& crawl_id,
                                                       const std::string& severity,
                                                       const std::string& category) override;
  core::Result<IssueStats> GetIssueStats(const core::Context& ctx, const std::string& crawl_id) override;
  core::Result<std::optional<CrawlNode>> GetNodeByURL(const core::Context& ctx, const std::string& crawl_id,
                                                      const std::string& normalized_url) override;
  core::Result<std::vector<CrawlEdge>> GetOutlinks(const core::Context& ctx, const std::string& crawl_id,
                                                   const std::string& source_url, int64_t limit) override;
  core::Result<CrawlSummary> GetSummary(const core::Context& ctx, const std::string& crawl_id) override;
  core::Status Init(const core::Context& ctx) override;
  core::Result<std::vector<CrawlSummary>> ListCrawls(const core::Context& ctx) override;
  core::Result<PageOf<AuditIssue>> QueryIssues(const core::Context& ctx, const IssueFilter& filter) override;
  core::Result<PageOf<CrawlNode>> QueryNodes(const core::Context& ctx, const NodeFilter& filter) override;
  core::Status SaveEdgesBatch(const core::Context& ctx, const std::vector<CrawlEdge>& edges) override;
  core::Status SaveIssuesBatch(const core::Context& ctx, const std::vector<AuditIssue>& issues) override;
  core::Status SaveNodesBatch(const core::Context& ctx, const std::vector<CrawlNode>& nodes) override;
  core::Status UpdateIssueImpacts(const core::Context& ctx, const std::string& crawl_id,
                                  const std::map<int64_t, double>& impacts) override;
  core::Status UpdateNodeMetrics(const core::Context& ctx, const std::string& crawl_id,
                                 const std::map<std::string, NodeMetrics>& metrics) override;

 private:
  explicit SQLiteStore(sqlite3* db) : db_(db) {}
  // The summary without taking the lock (the caller holds it).
  core::Result<CrawlSummary> summaryLocked(const std::string& crawl_id);
  core::Result<std::vector<CrawlEdge>> linksLocked(const std::string& crawl_id, const std::string& url,
                                                   int64_t limit, bool inbound);

  sqlite3* db_ = nullptr;
  core::RWMutex mu_;
};

// Opens the store at path; the errors are those of SQLiteStore::Open.
core::Result<std::unique_ptr<Store>> NewSQLiteStore(const std::string& path);

}  // namespace vantrel::db
