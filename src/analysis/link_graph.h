// The weighted link graph underneath the link scores: counted links between
// node indices, a compressed incoming-adjacency form, the rank iteration and
// the logarithmic rescaling of ranks onto 0..100. Internal to analysis;
// pagerank.h and link_simulator.h are the public faces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/url_index.h"
#include "db/edge_table.h"
#include "db/records.h"

namespace vantrel::analysis {

// What one link is worth by where it stands in its page (body 0, header 1,
// nav 2, main 3, aside 4, footer 5; unknown positions count as body). The
// few distinct weights are kept as a small code: links carry the code, and
// kLinkWeights turns it back into the weight.
inline constexpr double kLinkWeights[] = {0.7, 0.35, 1.0, 0.25, 0.1};  // body, header/nav, main, aside, footer
inline constexpr uint32_t kLinkWeightCount = 5;
uint8_t PositionWeightCode(int64_t position);

// One counted link between two distinct nodes.
struct WeightedLink {
  uint32_t source = 0;
  uint32_t target = 0;
  uint8_t weight_code = 0;  // index into kLinkWeights
};

// Nodes indexed by normalized URL (in input order; a repeated URL maps to its
// last node) and the links that count: internal, followed, both ends known,
// not a self-link. Parallel links are still separate here.
struct CrawlGraph {
  explicit CrawlGraph(size_t node_count) : index(node_count) {}
  URLIndex index;
  uint32_t node_count = 0;
  std::vector<WeightedLink> links;
};

// The node index alone, without links.
CrawlGraph IndexCrawlNodes(const std::vector<db::CrawlNode>& nodes);
CrawlGraph PrepareCrawlGraph(const std::vector<db::CrawlNode>& nodes, const db::EdgeTable& edges);
CrawlGraph PrepareCrawlGraph(const std::vector<db::CrawlNode>& nodes, const std::vector<db::CrawlEdge>& edges);

// Resolves edge to a counted link; false when it does not count.
bool ResolveLink(const URLIndex& index, const db::CrawlEdge& edge, WeightedLink& out);

// Incoming adjacency, one entry per distinct (source, target) pair with the
// largest weight among its parallel links. An entry is one word: the source
// node and its weight code, so a large crawl holds four bytes per distinct
// link. What a link carries of its source's rank is its weight divided by
// the source's total outgoing weight; that share is kept per source and
// weight code, not per link.
struct LinkGraph {
  // Node indices leave three bits for the weight code.
  static constexpr uint32_t kMaxNodes = 1u << 29;
  static uint32_t Entry(uint32_t source, uint8_t weight_code) { return source << 3 | weight_code; }
  static uint32_t Source(uint32_t entry) { return entry >> 3; }
  static uint8_t WeightCode(uint32_t entry) { return static_cast<uint8_t>(entry & 7); }

  uint32_t node_count = 0;
  std::vector<uint32_t> in_offsets;  // node_count + 1 entries
  std::vector<uint32_t> in;          // Entry(source, weight code)
  std::vector<uint32_t> out_degree;
  std::vector<double> shares;  // by source * kLinkWeightCount + weight code

  size_t EdgeCount() const { return in.size(); }
  uint32_t InDegree(uint32_t node) const { return in_offsets[node + 1] - in_offsets[node]; }
};

LinkGraph BuildLinkGraph(uint32_t node_count, std::span<const WeightedLink> links,
                         std::span<const WeightedLink> extra = {});
// The same for the counted links of an edge table over crawl's node index
// (its links are not used), without collecting the links first: the table
// is walked twice instead.
LinkGraph BuildLinkGraph(const CrawlGraph& crawl, const db::EdgeTable& edges);

// Power iteration with the dangling mass spread evenly over all nodes; stops
// after max_iterations or once no rank moves by tolerance or more.
std::vector<double> RankLinkGraph(const LinkGraph& graph, int max_iterations, double damping, double tolerance);

// Rescales a rank onto 0..100 between the weakest and strongest rank of the
// graph on a logarithmic scale, rounded to one decimal. When all ranks are
// equal (or the weakest is not positive) every node scores 100.
class ScoreScale {
 public:
  explicit ScoreScale(std::span<const double> ranks);
  double Score(double rank) const;
  // Index of the first node holding the largest rank; 0 for no nodes.
  size_t StrongestNode() const { return strongest_; }

 private:
  bool flat_ = true;
  double log_min_ = 0;
  double log_span_ = 0;
  size_t strongest_ = 0;
};

}  // namespace vantrel::analysis
