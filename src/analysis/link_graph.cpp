/*
 * Turns crawl records into link scores through stages that must run in order. IndexCrawlNodes
 * numbers the nodes by normalized URL. ResolveLink (one edge) or CountedLinks (a whole edge table)
 * then keeps only the links that count. BuildFrom packs those links into incoming adjacency,
 * merging parallel links and computing per-source weight shares. RankLinkGraph runs power
 * iteration over that adjacency, and ScoreScale rescales the final ranks onto 0..100. Node numbers
 * come from one CrawlGraph's index, so they mean nothing against another graph's index.
 */
#include "analysis/link_graph.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "core/strings.h"

namespace vantrel::analysis {

// Example: position 3 (main) gives code 2, which kLinkWeights turns into 1.0, while position 0, 6
// or a negative value falls to code 0, worth 0.7.
uint8_t PositionWeightCode(int64_t position) {
  switch (position) {
    case 1:  // header
    case 2:  // nav
      return 1;
    case 3:  // main
      return 2;
    case 4:  // aside
      return 3;
    case 5:  // footer
      return 4;
    default:  // body or unknown
      return 0;
  }
}

namespace {

// Finds "nofollow" anywhere in rel, folding only rel's ASCII capitals to lower case, so "NoFollow"
// and "noopener nofollow" both match. The pattern is already lower case and is not folded.
bool isNofollow(std::string_view rel) {
  constexpr std::string_view kNofollow = "nofollow";
  if (rel.size() < kNofollow.size()) return false;
  auto it = std::search(rel.begin(), rel.end(), kNofollow.begin(), kNofollow.end(),
                        [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
  return it != rel.end();
}

}  // namespace

// The checks run in the same order as CountedLinks::ForEach, so one edge and a table edge are
// counted alike. out is written only when true is returned.
bool ResolveLink(const URLIndex& index, const db::CrawlEdge& edge, WeightedLink& out) {
  if (!edge.IsInternal || isNofollow(edge.Rel)) return false;
  uint32_t source = index.Find(edge.SourceURL);
  if (source == URLIndex::kMissing) return false;
  uint32_t target = index.Find(edge.TargetURL);
  if (target == URLIndex::kMissing || target == source) return false;
  out = {source, target, PositionWeightCode(edge.Position)};
  return true;
}

namespace {

// The counted links of an edge table: internal, followed, both ends known,
// not a self-link. Each distinct URL and rel is looked at once, on first use.
class CountedLinks {
 public:
  CountedLinks(const URLIndex& index, const db::EdgeTable& edges)
      : index_(index), edges_(edges), node_of_(edges.texts.size(), kUnresolved), follow_(edges.texts.size(), kUnknown) {}

  // Calls fn once per counted link, in table order.
  template <typename Fn>
  void ForEach(Fn&& fn) {
    for (const db::EdgeRef& e : edges_.edges) {
      if (!e.is_internal() || !followed(e.rel())) continue;
      const uint32_t source = node(e.source);
      if (source == URLIndex::kMissing) continue;
      const uint32_t target = node(e.target);
      if (target == URLIndex::kMissing || target == source) continue;
      fn(WeightedLink{source, target, PositionWeightCode(e.position())});
    }
  }

 private:
  static constexpr uint32_t kUnresolved = URLIndex::kMissing - 1;
  enum : uint8_t { kUnknown, kFollowed, kNofollow };

  // Both caches are indexed by text id from the table's shared text pool, so one vector serves
  // every URL text. A URL is looked up on first use only, and a miss is stored as kMissing
  // (kUnresolved differs from it), so later calls, including BuildFrom's second walk, never repeat
  // a lookup.
  uint32_t node(uint32_t text) {
    if (node_of_[text] == kUnresolved) node_of_[text] = index_.Find(edges_.texts.Text(text));
    return node_of_[text];
  }
  bool followed(uint32_t rel) {
    if (follow_[rel] == kUnknown) follow_[rel] = isNofollow(edges_.texts.Text(rel)) ? kNofollow : kFollowed;
    return follow_[rel] == kFollowed;
  }

  const URLIndex& index_;
  const db::EdgeTable& edges_;
  std::vector<uint32_t> node_of_;
  std::vector<uint8_t> follow_;
};

// Builds the incoming adjacency from the links `each` produces; `each(fn)`
// calls fn once per link and is called twice (to count, then to fill), so
// the links never need to be held in memory all at once.
template <typename EachLink>
LinkGraph BuildFrom(uint32_t node_count, EachLink&& each) {
  // An entry packs the source above three weight bits, so node indices must stay below 2^29.
  // Example: source 5 with code 2 becomes 5 << 3 | 2 = 42.
  if (node_count >= LinkGraph::kMaxNodes) throw std::length_error("too many pages for the link graph");
  LinkGraph graph;
  graph.node_count = node_count;
  graph.out_degree.assign(node_count, 0);

  // Bucket the links by target (counting sort), then merge parallel links
  // inside each bucket after sorting it by source.
  std::vector<uint32_t> offsets(static_cast<size_t>(node_count) + 1, 0);
  // First pass: offsets[t + 1] counts the links into target t, and the prefix sum turns offsets[t]
  // into the start of t's bucket. Example: targets 0, 2, 2 over three nodes give counts 0,1,0,2
  // and then offsets 0,1,1,3.
  each([&](const WeightedLink& l) { ++offsets[l.target + 1]; });
  for (uint32_t j = 0; j < node_count; ++j) offsets[j + 1] += offsets[j];

  std::vector<uint32_t> incoming(offsets[node_count]);
  {
    // These are the per-bucket write cursors. each must yield the same links in both passes, or
    // the cursors run past their buckets.
    std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
    each([&](const WeightedLink& l) { incoming[fill[l.target]++] = LinkGraph::Entry(l.source, l.weight_code); });
  }

  graph.in_offsets.assign(static_cast<size_t>(node_count) + 1, 0);
  size_t kept = 0;
  for (uint32_t j = 0; j < node_count; ++j) {
    auto begin = incoming.begin() + offsets[j];
    auto end = incoming.begin() + offsets[j + 1];
    // Sorting the words orders them by source (the high bits).
    if (end - begin > 1) std::sort(begin, end);
    for (auto it = begin; it != end; ++it) {
      const uint32_t entry = *it;
      // kept > in_offsets[j] keeps the comparison inside this target's bucket. Weights do not rise
      // with the code, so they are compared explicitly: links from one source with codes 0 (0.7)
      // and 2 (1.0) keep code 2. Compaction runs in place, because kept never passes the read
      // position.
      if (kept > static_cast<size_t>(graph.in_offsets[j]) &&
          LinkGraph::Source(incoming[kept - 1]) == LinkGraph::Source(entry)) {
        // A parallel link: the pair keeps its largest weight.
        if (kLinkWeights[LinkGraph::WeightCode(entry)] > kLinkWeights[LinkGraph::WeightCode(incoming[kept - 1])]) {
          incoming[kept - 1] = entry;
        }
      } else {
        incoming[kept++] = entry;
      }
    }
    graph.in_offsets[j + 1] = static_cast<uint32_t>(kept);
  }
  // Not shrunk: a copy of the kept entries would briefly double the array.
  incoming.resize(kept);

  std::vector<double> out_weight(node_count, 0.0);
  for (const uint32_t entry : incoming) {
    const uint32_t source = LinkGraph::Source(entry);
    out_weight[source] += kLinkWeights[LinkGraph::WeightCode(entry)];
    ++graph.out_degree[source];
  }
  // Each code's share is its weight over the source's merged total. Example: one main link (1.0)
  // and one footer link (0.1) give shares of about 0.909 and 0.091. A source with no links gets
  // zeros.
  graph.shares.assign(static_cast<size_t>(node_count) * kLinkWeightCount, 0.0);
  for (uint32_t source = 0; source < node_count; ++source) {
    const double total = out_weight[source];
    for (uint32_t code = 0; code < kLinkWeightCount; ++code) {
      graph.shares[source * kLinkWeightCount + code] = total > 0 ? kLinkWeights[code] / total : 0.0;
    }
  }
  graph.in = std::move(incoming);
  return graph;
}

}  // namespace

CrawlGraph IndexCrawlNodes(const std::vector<db::CrawlNode>& nodes) {
  CrawlGraph graph(nodes.size());
  graph.node_count = static_cast<uint32_t>(nodes.size());
  for (uint32_t i = 0; i < graph.node_count; ++i) graph.index.Insert(nodes[i].NormalizedURL, i);
  return graph;
}

CrawlGraph PrepareCrawlGraph(const std::vector<db::CrawlNode>& nodes, const db::EdgeTable& edges) {
  CrawlGraph graph = IndexCrawlNodes(nodes);
  graph.links.reserve(edges.edges.size());
  CountedLinks(graph.index, edges).ForEach([&](const WeightedLink& l) { graph.links.push_back(l); });
  return graph;
}

CrawlGraph PrepareCrawlGraph(const std::vector<db::CrawlNode>& nodes, const std::vector<db::CrawlEdge>& edges) {
  return PrepareCrawlGraph(nodes, db::EdgeTable::From(edges));
}

LinkGraph BuildLinkGraph(uint32_t node_count, std::span<const WeightedLink> links,
                         std::span<const WeightedLink> extra) {
  // Each call replays links and then extra, so both passes of BuildFrom see identical links.
  return BuildFrom(node_count, [&](auto&& fn) {
    for (const WeightedLink& l : links) fn(l);
    for (const WeightedLink& l : extra) fn(l);
  });
}

LinkGraph BuildLinkGraph(const CrawlGraph& crawl, const db::EdgeTable& edges) {
  CountedLinks links(crawl.index, edges);
  return BuildFrom(crawl.node_count, [&](auto&& fn) { links.ForEach(fn); });
}

// rank j becomes damping times its sources' share-weighted ranks, plus (1 - damping) / n, plus
// damping times the dangling rank spread over all n, so the total stays 1. Example: n = 4, damping
// 0.85 and a dangling rank of 0.25 add 0.0375 + 0.053 to every node. With max_iterations of 0 or
// less the uniform 1/n start is returned.
std::vector<double> RankLinkGraph(const LinkGraph& graph, int max_iterations, double damping, double tolerance) {
  const uint32_t n = graph.node_count;
  if (n == 0) return {};
  const double count = static_cast<double>(n);
  std::vector<double> rank(n, 1.0 / count);
  std::vector<double> next(n, 0.0);

  std::vector<uint32_t> dangling;
  for (uint32_t i = 0; i < n; ++i) {
    if (graph.out_degree[i] == 0) dangling.push_back(i);
  }

  const uint32_t* offsets = graph.in_offsets.data();
  const uint32_t* in = graph.in.data();
  const double* shares = graph.shares.data();
  for (int iter = 0; iter < max_iterations; ++iter) {
    double dangling_mass = 0;
    for (uint32_t i : dangling) dangling_mass += rank[i];
    const double teleport = (1 - damping) / count;
    const double spread = damping * dangling_mass / count;

    const double* current = rank.data();
    double change = 0;
    for (uint32_t j = 0; j < n; ++j) {
      double sum = 0;
      for (uint32_t e = offsets[j], end = offsets[j + 1]; e < end; ++e) {
        const uint32_t source = LinkGraph::Source(in[e]);
        sum += shares[source * kLinkWeightCount + LinkGraph::WeightCode(in[e])] * current[source];
      }
      double value = damping * sum + teleport + spread;
      change = std::max(change, std::fabs(value - current[j]));
      next[j] = value;
    }
    rank.swap(next);
    if (change < tolerance) break;
  }
  return rank;
}

// The strict > keeps strongest_ at the first index that holds the maximum. flat_ stays true for no
// ranks, all-equal ranks or a weakest rank of 0 or less, because the log scale needs positive,
// distinct ends.
ScoreScale::ScoreScale(std::span<const double> ranks) {
  if (ranks.empty()) return;
  double min = ranks[0];
  double max = ranks[0];
  for (size_t i = 1; i < ranks.size(); ++i) {
    if (ranks[i] < min) min = ranks[i];
    if (ranks[i] > max) {
      max = ranks[i];
      strongest_ = i;
    }
  }
  flat_ = !(min > 0 && min < max);
  if (!flat_) {
    log_min_ = std::log(min);
    log_span_ = std::log(max) - log_min_;
  }
}

// Example: a weakest rank of 0.001 and a strongest of 0.1 span ln 100, and rank 0.01 lies ln 10
// above the weakest, so it scores 50.0. Ranks outside the two ends are not clamped.
double ScoreScale::Score(double rank) const {
  if (flat_) return 100;
  if (rank <= 0) return 0;
  return core::RoundTo(100 * (std::log(rank) - log_min_) / log_span_, 1);
}

}  // namespace vantrel::analysis
