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
// nav 2, main 3, aside 4, footer 5; unknown positions count as body).
double PositionWeight(int64_t position);

// One counted link between two distinct nodes.
struct WeightedLink {
  uint32_t source = 0;
  uint32_t target = 0;
  double weight = 0;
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

// One incoming link of a node: where it comes from and the share of the
// source's rank it carries. Packed to 12 bytes: a large crawl holds one per
// distinct link, and the padding would add a third.
struct __attribute__((packed)) InLink {
  uint32_t source = 0;
  double transition = 0;
};
static_assert(sizeof(InLink) == 12);

// Incoming adjacency, one entry per distinct (source, target) pair with the
// largest weight among its parallel links, already divided by the source's
// total outgoing weight.
struct LinkGraph {
  uint32_t node_count = 0;
  std::vector<uint32_t> in_offsets;  // node_count + 1 entries
  std::vector<InLink> in;
  std::vector<uint32_t> out_degree;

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
