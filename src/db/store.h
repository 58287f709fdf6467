// The crawl store: every crawl's nodes, edges and issues in one database.
// This header is what other subsystems use: the records and the Store
// interface; SQLiteStore is the implementation (db/sqlite_store.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "db/edge_table.h"
#include "db/records.h"

namespace vantrel::db {

template <typename T>
struct PageOf {
  std::vector<T> items;
  int64_t total = 0;  // all matching rows, not only this page
};

class Store {
 public:
  virtual ~Store() = default;

  virtual core::Status Close() = 0;
  virtual core::Status DeleteCrawl(const core::Context& ctx, const std::string& crawl_id) = 0;
  virtual core::Result<std::vector<CrawlEdge>> GetAllInternalEdges(const core::Context& ctx,
                                                                   const std::string& crawl_id) = 0;
  // The same links as GetAllInternalEdges, in the same order, in compact
  // form. Stores without a faster read convert the records.
  virtual core::Result<EdgeTable> GetInternalEdgeTable(const core::Context& ctx, const std::string& crawl_id) {
    auto edges = GetAllInternalEdges(ctx, crawl_id);
    if (!edges) return core::Fail(edges.error());
    return EdgeTable::From(*edges);
  }
  virtual core::Result<std::vector<CrawlNode>> GetAllNodes(const core::Context& ctx, const std::string& crawl_id) = 0;
  virtual core::Result<std::vector<CrawlEdge>> GetInlinks(const core::Context& ctx, const std::string& crawl_id,
                                                          const std::string& target_url, int64_t limit) = 0;
  virtual core::Result<std::vector<IssueGroup>> GetIssueGroups(const core::Context& ctx, const std::string& crawl_id,
                                                               const std::string& severity,
                                                               const std::string& category) = 0;
  virtual core::Result<IssueStats> GetIssueStats(const core::Context& ctx, const std::string& crawl_id) = 0;
  virtual core::Result<std::optional<CrawlNode>> GetNodeByURL(const core::Context& ctx, const std::string& crawl_id,
                                                              const std::string& normalized_url) = 0;
  virtual core::Result<std::vector<CrawlEdge>> GetOutlinks(const core::Context& ctx, const std::string& crawl_id,
                                                           const std::string& source_url, int64_t limit) = 0;
  virtual core::Result<CrawlSummary> GetSummary(const core::Context& ctx, const std::string& crawl_id) = 0;
  virtual core::Status Init(const core::Context& ctx) = 0;
  virtual core::Result<std::vector<CrawlSummary>> ListCrawls(const core::Context& ctx) = 0;
  virtual core::Result<PageOf<AuditIssue>> QueryIssues(const core::Context& ctx, const IssueFilter& filter) = 0;
  virtual core::Result<PageOf<CrawlNode>> QueryNodes(const core::Context& ctx, const NodeFilter& filter) = 0;
  virtual core::Status SaveEdgesBatch(const core::Context& ctx, const std::vector<CrawlEdge>& edges) = 0;
  virtual core::Status SaveIssuesBatch(const core::Context& ctx, const std::vector<AuditIssue>& issues) = 0;
  virtual core::Status SaveNodesBatch(const core::Context& ctx, const std::vector<CrawlNode>& nodes) = 0;
  virtual core::Status UpdateIssueImpacts(const core::Context& ctx, const std::string& crawl_id,
                                          const std::map<int64_t, double>& impacts) = 0;
  virtual core::Status UpdateNodeMetrics(const core::Context& ctx, const std::string& crawl_id,
                                         const std::map<std::string, NodeMetrics>& metrics) = 0;
};

}  // namespace vantrel::db
