/*
 * Follows the "redirect" edges of a crawl into chains. Each source keeps the target of its last
 * edge. Every source that no redirect points at starts a chain, walked until a URL with no further
 * hop, a URL already on the chain (a loop) or the step limit. Sources still uncovered (loops with
 * no way in) are then walked in sorted order. Chains are sorted, and loops, multi-hop chains and
 * the longest chain are counted.
 */
#include "analysis/redirect_chains.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace vantrel::analysis {

RedirectChainSummary BuildRedirectChains(const std::vector<db::CrawlNode>& nodes,
                                         const std::vector<db::CrawlEdge>& edges) {
  std::unordered_map<std::string, const db::CrawlNode*> byURL;
  for (const auto& n : nodes) {
    // emplace keeps the first node for a key, so a later node with the same URL or normalized URL
    // does not replace it.
    byURL.emplace(n.URL, &n);
    if (!n.NormalizedURL.empty()) byURL.emplace(n.NormalizedURL, &n);
  }
  std::unordered_map<std::string, std::string> next;
  std::vector<std::string> sources;  // in the order of their first edge
  std::unordered_set<std::string> targets;
  for (const auto& e : edges) {
    if (e.Rel != "redirect") continue;
    // fresh is true only on the first edge from a source, so sources stays in first-edge order
    // without repeats.
    auto [it, fresh] = next.insert_or_assign(e.SourceURL, e.TargetURL);
    if (fresh) sources.push_back(e.SourceURL);
  }
  // Targets come from the final map, so a target replaced by a later edge does not count as
  // pointed at.
  for (const auto& [s, t] : next) targets.insert(t);

  auto hop = [&](const std::string& url) {
    RedirectHop h{.URL = url};
    if (auto it = byURL.find(url); it != byURL.end()) {
      h.StatusCode = it->second->StatusCode;
      h.Crawled = true;
    }
    return h;
  };

  RedirectChainSummary out;
  std::unordered_set<std::string> covered;
  auto walk = [&](const std::string& start) {
    RedirectChain c;
    std::unordered_set<std::string> seen;
    std::string url = start;
    for (;;) {
      c.Hops.push_back(hop(url));
      covered.insert(url);
      seen.insert(url);
      auto it = next.find(url);
      if (it == next.end()) break;
      // The repeated URL is added as a closing hop and counts as a redirect, e.g. A→B→A gives hops
      // A, B, A and Redirects 2.
      if (seen.contains(it->second)) {
        c.IsLoop = true;
        c.Hops.push_back(hop(it->second));
        break;
      }
      // Checked only once another hop exists: after 31 hops (30 redirects) the walk stops, and the
      // URLs past the cut stay uncovered for the second pass.
      if (static_cast<int>(c.Hops.size()) > kMaxChainSteps) {
        c.Truncated = true;
        break;
      }
      url = it->second;
    }
    c.Redirects = static_cast<int>(c.Hops.size()) - 1;
    out.Chains.push_back(std::move(c));
  };

  for (const auto& s : sources) {
    // Only heads start here; URLs a redirect points at are reached through their chains.
    if (!targets.contains(s)) walk(s);
  }
  // What is left redirects only inside loops no chain entered.
  std::vector<std::string> rest;
  for (const auto& s : sources) {
    if (!covered.contains(s)) rest.push_back(s);
  }
  // Sorting makes each loop start at its smallest URL. covered is checked again below because
  // walking one loop member covers the rest of that loop.
  std::sort(rest.begin(), rest.end());
  for (const auto& s : rest) {
    if (!covered.contains(s)) walk(s);
  }

  std::sort(out.Chains.begin(), out.Chains.end(), [](const RedirectChain& a, const RedirectChain& b) {
    if (a.Redirects != b.Redirects) return a.Redirects > b.Redirects;
    return a.Hops.front().URL < b.Hops.front().URL;
  });
  for (const auto& c : out.Chains) {
    out.Loops += c.IsLoop ? 1 : 0;
    // A loop of two URLs counts here, since its closing hop makes two redirects.
    out.MultiHop += c.Redirects >= 2 ? 1 : 0;
    out.MaxRedirects = std::max(out.MaxRedirects, c.Redirects);
  }
  return out;
}

core::Json ToJson(const RedirectChain& c) {
  core::Json hops = core::Json::array();
  for (const auto& h : c.Hops) hops.push_back({{"url", h.URL}, {"status_code", h.StatusCode}, {"crawled", h.Crawled}});
  return {{"hops", std::move(hops)}, {"redirects", c.Redirects}, {"is_loop", c.IsLoop}, {"truncated", c.Truncated}};
}

}  // namespace vantrel::analysis
