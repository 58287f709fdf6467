/*
 * Recomputes click depths with one breadth-first pass over the stored link table. Nodes are mapped
 * to the text-pool IDs of their normalised URLs, and edges are regrouped by source ID into
 * compressed rows. Nodes stored at depth 0 seed the queue, and each node's result is the smaller
 * of its stored depth and its distance in the pass.
 */
#include "analysis/click_depth.h"

#include <algorithm>
#include <limits>

namespace vantrel::analysis {

std::vector<int64_t> SettleClickDepths(const std::vector<db::CrawlNode>& nodes, const db::EdgeTable& edges) {
  constexpr int64_t kUnreached = std::numeric_limits<int64_t>::max();
  const uint32_t text_count = edges.texts.size();
  // Nodes by the pool ID of their URL; URLs no link mentions stay out.
  std::vector<int32_t> node_of(text_count, -1);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const uint32_t id = edges.texts.Find(nodes[i].NormalizedURL);
    if (id != db::TextPool::kNone) node_of[id] = static_cast<int32_t>(i);
  }
  // Outgoing links by source ID, in compressed rows.
  std::vector<uint32_t> first(text_count + 1, 0);
  // Counting sort: first[s + 1] counts edges from s, then the prefix sum makes first[s]..first[s +
  // 1] the row of s. Sources {0, 0, 2} over three texts give counts [0, 2, 0, 1], then [0, 2, 2,
  // 3].
  for (const db::EdgeRef& e : edges.edges) ++first[e.source + 1];
  for (uint32_t i = 0; i < text_count; ++i) first[i + 1] += first[i];
  std::vector<uint32_t> targets(edges.edges.size());
  {
    // Per-source write cursors, starting at each row's first slot.
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (const db::EdgeRef& e : edges.edges) targets[fill[e.source]++] = e.target;
  }

  std::vector<int64_t> depth_of_text(text_count, kUnreached);
  std::vector<uint32_t> queue;
  for (const db::CrawlNode& n : nodes) {
    if (n.Depth != 0) continue;
    const uint32_t id = edges.texts.Find(n.NormalizedURL);
    // Skips seeds that share a URL already queued at depth 0.
    if (id == db::TextPool::kNone || depth_of_text[id] == 0) continue;
    depth_of_text[id] = 0;
    queue.push_back(id);
  }
  for (size_t head = 0; head < queue.size(); ++head) {
    const uint32_t at = queue[head];
    // A link is followed only from a page that was fetched as a page.
    if (node_of[at] < 0) continue;
    for (uint32_t k = first[at]; k < first[at + 1]; ++k) {
      const uint32_t to = targets[k];
      // In an unweighted graph the first visit is the shortest path, so a set depth is final.
      if (depth_of_text[to] != kUnreached) continue;
      depth_of_text[to] = depth_of_text[at] + 1;
      queue.push_back(to);
    }
  }

  std::vector<int64_t> settled(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    settled[i] = nodes[i].Depth;
    const uint32_t id = edges.texts.Find(nodes[i].NormalizedURL);
    if (id != db::TextPool::kNone && depth_of_text[id] != kUnreached) {
      settled[i] = std::min(settled[i], depth_of_text[id]);
    }
  }
  return settled;
}

}  // namespace vantrel::analysis
