// Link authority of every page of a crawl: a weighted PageRank over the
// internal links (a link counts by where it stands in its page), rescaled
// onto a logarithmic 0..100 link score, with a summary of the whole graph.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "db/edge_table.h"
#include "db/records.h"

namespace vantrel::analysis {

// The ranking parameters every caller uses.
inline constexpr int kPageRankIterations = 30;
inline constexpr double kPageRankDamping = 0.85;
inline constexpr double kPageRankTolerance = 1e-7;

struct NodeResult {
  std::string URL;           // normalized URL
  double RawPageRank = 0;    // all ranks sum to about 1
  double LinkScore = 0;      // 0..100, one decimal
  int64_t InlinksCount = 0;  // distinct other nodes linking here by a counted link
  int64_t OutlinksCount = 0;
  int64_t Depth = 0;
  bool IsOrphan = false;     // no counted inlink and not the seed level
};

struct GraphSummary {
  int64_t TotalNodes = 0;
  int64_t TotalEdges = 0;  // distinct (source, target) pairs that were ranked
  int64_t OrphanPages = 0;
  std::string MaxLinkScoreURL;
  std::map<int64_t, int64_t> DepthDistribution;  // depth -> nodes
};

// Normalized URL -> result, one entry per distinct normalized URL.
using NodeResultMap = std::unordered_map<std::string, NodeResult>;

struct PageRankResult {
  NodeResultMap nodes;
  GraphSummary summary;
};

// Never fails: links to or from unknown URLs, self-links, external and
// nofollow links are left out. A repeated normalized URL resolves to its
// last node.
PageRankResult ComputePageRank(const std::vector<db::CrawlNode>& nodes, const db::EdgeTable& edges,
                               int max_iterations, double damping, double tolerance);
// The same over edge records.
PageRankResult ComputePageRank(const std::vector<db::CrawlNode>& nodes, const std::vector<db::CrawlEdge>& edges,
                               int max_iterations, double damping, double tolerance);

// The figures written back onto the stored nodes.
std::map<std::string, db::NodeMetrics> ToNodeMetrics(const NodeResultMap& results);

core::Json ToJson(const NodeResult& r);
core::Json ToJson(const GraphSummary& s);

}  // namespace vantrel::analysis
