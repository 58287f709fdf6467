/*
 * Turns a crawl's nodes and links into per-page link figures and a graph summary. The nodes are
 * indexed, a link graph is built from the edges and ranked, and each rank is mapped to a link
 * score by a ScoreScale built over all ranks. In- and out-degrees are copied out and the graph is
 * dropped before the results are built. The overload taking edge records converts them to an
 * EdgeTable and delegates.
 */
#include "analysis/pagerank.h"

#include <nlohmann/json.hpp>

#include "analysis/link_graph.h"

namespace vantrel::analysis {

PageRankResult ComputePageRank(const std::vector<db::CrawlNode>& nodes, const db::EdgeTable& edges,
                               int max_iterations, double damping, double tolerance) {
  PageRankResult result;
  // An empty node list returns an empty result here; the lookup of nodes[scale.StrongestNode()]
  // below needs at least one node.
  if (nodes.empty()) return result;

  const CrawlGraph crawl = IndexCrawlNodes(nodes);
  LinkGraph graph = BuildLinkGraph(crawl, edges);
  std::vector<double> ranks = RankLinkGraph(graph, max_iterations, damping, tolerance);
  // Only the degrees are needed from here on; the adjacency goes before the
  // per-page results are built beside it.
  const size_t edge_count = graph.EdgeCount();
  std::vector<uint32_t> in_degree(crawl.node_count);
  for (uint32_t i = 0; i < crawl.node_count; ++i) in_degree[i] = graph.InDegree(i);
  // The out-degree vector is moved out before the graph is reset, so it outlives the adjacency.
  const std::vector<uint32_t> out_degree = std::move(graph.out_degree);
  graph = {};
  ScoreScale scale(ranks);

  GraphSummary& summary = result.summary;
  summary.TotalNodes = static_cast<int64_t>(nodes.size());
  summary.TotalEdges = static_cast<int64_t>(edge_count);
  summary.MaxLinkScoreURL = nodes[scale.StrongestNode()].NormalizedURL;

  result.nodes.reserve(nodes.size());
  for (uint32_t i = 0; i < crawl.node_count; ++i) {
    const db::CrawlNode& node = nodes[i];
    NodeResult r;
    r.URL = node.NormalizedURL;
    r.RawPageRank = ranks[i];
    r.LinkScore = scale.Score(ranks[i]);
    r.InlinksCount = in_degree[i];
    r.OutlinksCount = out_degree[i];
    r.Depth = node.Depth;
    // A node at depth 0 is never an orphan, even with no counted inlink.
    r.IsOrphan = r.InlinksCount == 0 && r.Depth > 0;
    if (r.IsOrphan) ++summary.OrphanPages;
    ++summary.DepthDistribution[r.Depth];
    // A later node with the same normalized URL overwrites the earlier entry. Orphan and depth
    // counts still include every node, as TotalNodes does.
    result.nodes.insert_or_assign(node.NormalizedURL, std::move(r));
  }
  return result;
}

PageRankResult ComputePageRank(const std::vector<db::CrawlNode>& nodes, const std::vector<db::CrawlEdge>& edges,
                               int max_iterations, double damping, double tolerance) {
  // Returning early skips building an EdgeTable for an empty crawl.
  if (nodes.empty()) return {};
  return ComputePageRank(nodes, db::EdgeTable::From(edges), max_iterations, damping, tolerance);
}

std::map<std::string, db::NodeMetrics> ToNodeMetrics(const NodeResultMap& results) {
  std::map<std::string, db::NodeMetrics> metrics;
  for (const auto& [url, r] : results) metrics[url] = {r.LinkScore, r.InlinksCount, r.OutlinksCount};
  return metrics;
}

core::Json ToJson(const NodeResult& r) {
  return core::Json{{"url", r.URL},
                    {"raw_pagerank", r.RawPageRank},
                    {"link_score", r.LinkScore},
                    {"inlinks_count", r.InlinksCount},
                    {"outlinks_count", r.OutlinksCount},
                    {"depth", r.Depth},
                    {"is_orphan", r.IsOrphan}};
}

core::Json ToJson(const GraphSummary& s) {
  core::Json depths = core::Json::object();
  // JSON object keys are strings, so each depth is written in decimal, e.g. depth 2 becomes "2".
  for (const auto& [depth, count] : s.DepthDistribution) depths[std::to_string(depth)] = count;
  return core::Json{{"total_nodes", s.TotalNodes},
                    {"total_edges", s.TotalEdges},
                    {"orphan_pages", s.OrphanPages},
                    {"max_link_score_url", s.MaxLinkScoreURL},
                    {"depth_distribution", std::move(depths)}};
}

}  // namespace vantrel::analysis
