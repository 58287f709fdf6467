// The tree and the graph of a whole crawl, computed here so that the front
// end never draws them from the rows it happens to have loaded.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "app/application.h"
#include "app/site_tree.h"

namespace vantrel::app {

namespace {

constexpr size_t kTreeFiles = 500;
// The rule ID whose issues mark a node as an orphan in the graph.
constexpr const char* kOrphanRule = "ORPHAN_PAGE";

}  // namespace

// Loads every node of the crawl and builds the single tree level under prefix. An empty prefix
// means the root "/".
core::Result<core::Json> App::GetSiteTree(const std::string& crawlID, const std::string& prefix) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto nodes = (*store)->GetAllNodes(core::Context::Background(), crawlID);
  if (!nodes) return core::Fail(nodes.error());
  return ToJson(BuildTreeLevel(*nodes, prefix.empty() ? "/" : prefix, kTreeFiles));
}

core::Result<core::Json> App::GetSiteGraph(const std::string& crawlID, int limit) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  const auto ctx = core::Context::Background();
  // The graph shows the internal pages with the highest link score: 300 when limit is below 1, at
  // most 2,000.
  limit = limit < 1 ? 300 : std::min(limit, 2000);
  auto top = (*store)->QueryNodes(
      ctx, {.CrawlID = crawlID, .Limit = limit, .IsInternal = true, .SortBy = "link_score", .Descending = true});
  if (!top) return core::Fail(top.error());
  // Orphans as the audit reported them (the scorecard's figure).
  std::unordered_set<std::string> orphans;
  int64_t orphan_total = 0;
  // Reads every ORPHAN_PAGE issue 1,000 at a time. It stops on an empty page or once offset + 1000
  // reaches the total, so a total of 2,500 reads offsets 0, 1,000 and 2,000.
  for (int64_t offset = 0;; offset += 1000) {
    auto page = (*store)->QueryIssues(ctx, {.CrawlID = crawlID, .RuleID = kOrphanRule, .Limit = 1000, .Offset = offset});
    if (!page) return core::Fail(page.error());
    orphan_total = page->total;
    for (const auto& i : page->items) orphans.insert(i.URL);
    if (page->items.empty() || offset + 1000 >= page->total) break;
  }
  std::unordered_map<std::string, size_t> index;
  core::Json nodes = core::Json::array();
  for (size_t i = 0; i < top->items.size(); ++i) {
    const auto& n = top->items[i];
    // Both the URL and its normalized form map to the node's position, so edges stored under
    // either form match. emplace keeps the first position when two nodes share a key.
    index.emplace(n.URL, i);
    if (!n.NormalizedURL.empty()) index.emplace(n.NormalizedURL, i);
    core::Json j = db::ToJson(n);
    j["orphan"] = orphans.contains(n.URL);
    nodes.push_back(std::move(j));
  }
  auto table = (*store)->GetInternalEdgeTable(ctx, crawlID);
  if (!table) return core::Fail(table.error());
  std::set<std::pair<size_t, size_t>> links;
  for (const auto& e : table->edges) {
    auto s = index.find(std::string(table->Source(e)));
    auto t = index.find(std::string(table->Target(e)));
    // Only links between two shown nodes are kept, and a node's links to itself are dropped. The
    // set merges repeated links and orders edges by source position, then target position.
    if (s == index.end() || t == index.end() || s->second == t->second) continue;
    links.emplace(s->second, t->second);
  }
  core::Json edges = core::Json::array();
  for (const auto& [s, t] : links) {
    edges.push_back({{"source_url", top->items[s].URL}, {"target_url", top->items[t].URL}, {"anchor_text", ""},
                     {"rel", ""}, {"is_internal", true}});
  }
  // site_urls is the total of internal nodes, not the number shown, and orphans is the audit's
  // full count.
  return core::Json{{"nodes", std::move(nodes)}, {"edges", std::move(edges)}, {"site_urls", top->total},
                    {"orphans", orphan_total}};
}

}  // namespace vantrel::app
