// Loading a stored crawl for analysis: its summary and the three record
// lists the analyses and reports take, with the failure texts callers show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "db/records.h"
#include "db/store.h"

namespace vantrel::service {

// Fails with "crawl not found: <id>" when the store holds no page of the
// crawl (an empty ID included), and with "look up crawl: <cause>" when the
// store cannot tell. Every reader of a stored crawl asks this first, so an
// unknown ID is an error instead of an empty crawl graded A+. Safe from
// several threads.
core::Status RequireCrawl(const core::Context& ctx, db::Store& store, const std::string& crawl_id);

// Issues loaded at most for an analysis of a whole crawl.
inline constexpr int kAnalysisIssueLimit = 10000;

// Which lists to load.
enum CrawlPart : unsigned {
  kNodes = 1u << 0,
  kInternalEdges = 1u << 1,
  kIssues = 1u << 2,
  kAllCrawlParts = kNodes | kInternalEdges | kIssues,
};

struct CrawlData {
  std::vector<db::CrawlNode> nodes;
  std::vector<db::CrawlEdge> edges;  // internal links and redirects only
  std::vector<db::AuditIssue> issues;
};

// Loads the requested lists in the order nodes, edges, issues: all nodes,
// all internal edges (pending edges are merged first), and the first
// `issue_limit` issues with only the crawl ID set. An unknown crawl gives
// empty lists. The first failure ends the load and is wrapped as
// "<verb> nodes: <cause>", "<verb> edges: ..." or "<verb> issues: ...",
// so "fetch" gives the texts of a single-crawl analysis and "load baseline"
// or "load current" those of a comparison. Safe from several threads.
core::Result<CrawlData> LoadCrawlData(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                                      unsigned parts = kAllCrawlParts, std::string_view verb = "fetch",
                                      int issue_limit = kAnalysisIssueLimit);

}  // namespace vantrel::service
