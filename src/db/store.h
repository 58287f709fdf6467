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
#include "db/link_batch.h"
#include "db/records.h"

namespace vantrel::db {

template <typename T>
struct PageOf {
  std::vector<T> items;
  int64_t total = 0;  // all matching rows, not only this page
};

// The contract every store keeps:
// - Threads: every method is safe to call from several threads at once.
//   Reads share the store; each write (a Save*/Update*/Delete call) is one
//   transaction that holds it exclusively, so a write waits for running
//   reads and blocks new ones until it commits. A read that must first move
//   pending edges (below) takes the exclusive side for that move.
// - Not found: reads of an unknown crawl, URL or filter return an empty
//   result (no rows, a zero summary, a null optional), never an error.
// - Failure: a database error comes back as the error value, wrapped with
//   what was being done ("scan node: ...", "query issues: ..."); a write
//   that fails leaves nothing of its batch behind. After Close every call
//   fails with "sql: database is closed".
// - Cancellation: a context that ends interrupts the running statement,
//   which then fails with the context's error.
// - Links are stored by number (a crawl number, each distinct text of a
//   crawl once); the records read back are those written.
// - Pending edges: SaveEdgesBatch appends to an unindexed side table for
//   speed. Every read that returns or counts edges (GetAllInternalEdges,
//   GetInternalEdgeTable, GetInlinks, GetOutlinks, GetSummary, ListCrawls)
//   first moves them into the indexed table, so reads always see every
//   saved edge; a move is also made every 200,000 pending rows and on Close.
class Store {
 public:
  virtual ~Store() = default;

  // ---- Life cycle ----
  // Creates the tables and indexes when missing and upgrades older layouts
  // in place. Safe to call again.
  virtual core::Status Init(const core::Context& ctx) = 0;
  // Moves pending edges, then closes the database. A second Close is a
  // no-op. Blocks until running calls have finished.
  virtual core::Status Close() = 0;

  // ---- Writes of a running crawl (each batch is one transaction) ----
  // Nodes are upserted by (crawl, normalized URL): a later save of the same
  // URL replaces the earlier row.
  virtual core::Status SaveNodesBatch(const core::Context& ctx, const std::vector<CrawlNode>& nodes) = 0;
  // Edges are written in order; the packed form is what a running crawl
  // hands over, the list of records is packed first.
  virtual core::Status SaveEdgesBatch(const core::Context& ctx, const LinkBatch& edges) = 0;
  core::Status SaveEdgesBatch(const core::Context& ctx, const std::vector<CrawlEdge>& edges) {
    return edges.empty() ? core::Ok() : SaveEdgesBatch(ctx, LinkBatch::From(edges));
  }
  virtual core::Status SaveIssuesBatch(const core::Context& ctx, const std::vector<AuditIssue>& issues) = 0;

  // ---- Writes of the post-crawl analysis ----
  // Link metrics by normalized URL; URLs without a node are ignored.
  virtual core::Status UpdateNodeMetrics(const core::Context& ctx, const std::string& crawl_id,
                                         const std::map<std::string, NodeMetrics>& metrics) = 0;
  // Click depths by normalized URL; URLs without a node are ignored.
  virtual core::Status UpdateNodeDepths(const core::Context& ctx, const std::string& crawl_id,
                                        const std::map<std::string, int64_t>& depths) = 0;
  // Impact scores by issue ID; unknown IDs are ignored.
  virtual core::Status UpdateIssueImpacts(const core::Context& ctx, const std::string& crawl_id,
                                          const std::map<int64_t, double>& impacts) = 0;

  // How a crawl went: "running" when it starts, "completed" or "stopped"
  // when it ends. A crawl left "running" by a process that ended without
  // recording its end reads back as "interrupted" in its summary. A store
  // that keeps no states accepts and forgets them.
  virtual core::Status RecordCrawlState(const core::Context& ctx, const std::string& crawl_id,
                                        const std::string& state) {
    return core::Ok();
  }

  // ---- Crawl list ----
  // The summaries of the 50 most recently started crawls, newest first.
  // Merges pending edges.
  virtual core::Result<std::vector<CrawlSummary>> ListCrawls(const core::Context& ctx) = 0;
  // The crawl's figures; an unknown crawl gives a summary of zeros with its
  // ID. Merges pending edges.
  virtual core::Result<CrawlSummary> GetSummary(const core::Context& ctx, const std::string& crawl_id) = 0;
  // Removes the crawl's nodes, edges (pending ones too) and issues in one
  // transaction; an unknown or empty ID is a no-op.
  virtual core::Status DeleteCrawl(const core::Context& ctx, const std::string& crawl_id) = 0;

  // ---- Whole-crawl reads for analyses ----
  // Every node of the crawl.
  virtual core::Result<std::vector<CrawlNode>> GetAllNodes(const core::Context& ctx, const std::string& crawl_id) = 0;
  // The same nodes for the analysis after a crawl, which never reads their
  // crawl ID, status text, content type, second heading or robots
  // directives: stores may leave those empty, so a large crawl's nodes take
  // less memory.
  virtual core::Result<std::vector<CrawlNode>> GetAnalysisNodes(const core::Context& ctx,
                                                                const std::string& crawl_id) {
    return GetAllNodes(ctx, crawl_id);
  }
  // Every internal link and redirect of the crawl. Merges pending edges.
  virtual core::Result<std::vector<CrawlEdge>> GetAllInternalEdges(const core::Context& ctx,
                                                                   const std::string& crawl_id) = 0;
  // The same links as GetAllInternalEdges, in the same order, in compact
  // form. Stores without a faster read convert the records.
  virtual core::Result<EdgeTable> GetInternalEdgeTable(const core::Context& ctx, const std::string& crawl_id) {
    auto edges = GetAllInternalEdges(ctx, crawl_id);
    if (!edges) return core::Fail(edges.error());
    return EdgeTable::From(*edges);
  }

  // ---- Pages and links of one crawl ----
  // One page of the nodes matching the filter, with the count of all
  // matches.
  virtual core::Result<PageOf<CrawlNode>> QueryNodes(const core::Context& ctx, const NodeFilter& filter) = 0;
  // Whether the crawl has at least one stored node (the form a crawl takes
  // in the store). Stores without a faster read ask QueryNodes.
  virtual core::Result<bool> HasCrawl(const core::Context& ctx, const std::string& crawl_id) {
    auto page = QueryNodes(ctx, NodeFilter{.CrawlID = crawl_id, .Limit = 1});
    if (!page) return core::Fail(page.error());
    return page->total > 0;
  }
  // The choices of the URL table's filters: the crawl's media types and
  // reasons for non-indexability with their counts, and how many nodes are
  // the site's own and how many external checks.
  virtual core::Result<NodeFacets> GetNodeFacets(const core::Context& ctx, const std::string& crawl_id);
  // One page of the links to (inbound) or from one URL, ordered by the
  // other end's URL, then anchor text, with the count of all of them.
  // Stores without a paged read of their own page the full link list.
  virtual core::Result<PageOf<CrawlEdge>> GetLinkPage(const core::Context& ctx, const std::string& crawl_id,
                                                      const std::string& url, bool inbound, int64_t limit,
                                                      int64_t offset);
  // The node of that normalized URL; a null optional when there is none.
  virtual core::Result<std::optional<CrawlNode>> GetNodeByURL(const core::Context& ctx, const std::string& crawl_id,
                                                              const std::string& normalized_url) = 0;
  // Links to and from one URL, at most `limit` (100 when 0 or less).
  // Merge pending edges.
  virtual core::Result<std::vector<CrawlEdge>> GetInlinks(const core::Context& ctx, const std::string& crawl_id,
                                                          const std::string& target_url, int64_t limit) = 0;
  virtual core::Result<std::vector<CrawlEdge>> GetOutlinks(const core::Context& ctx, const std::string& crawl_id,
                                                           const std::string& source_url, int64_t limit) = 0;

  // ---- Issues of one crawl ----
  // One page of the issues matching the filter, with the count of all
  // matches.
  virtual core::Result<PageOf<AuditIssue>> QueryIssues(const core::Context& ctx, const IssueFilter& filter) = 0;
  // Issues grouped by rule (optionally of one severity and category).
  virtual core::Result<std::vector<IssueGroup>> GetIssueGroups(const core::Context& ctx, const std::string& crawl_id,
                                                               const std::string& severity,
                                                               const std::string& category) = 0;
  // Counts by severity.
  virtual core::Result<IssueStats> GetIssueStats(const core::Context& ctx, const std::string& crawl_id) = 0;
};

}  // namespace vantrel::db
