/*
 * Suggests source pages for internal links to one target page and estimates each link's effect.
 * The target's current score comes from the baseline, or from a fresh PageRank run when the
 * baseline lacks it. Candidates are 200, indexable pages that neither are the target nor already
 * link to it; the candidates with the highest baseline scores are kept. Each kept candidate gets
 * one simulated main-content link and a full rerank, then all simulated links are ranked together.
 * That costs one complete ranking per candidate plus one more.
 */
#include "analysis/link_simulator.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_set>

#include "analysis/link_graph.h"
#include "core/strings.h"

namespace vantrel::analysis {

namespace {

constexpr int kDefaultMaxLinks = 5;
constexpr size_t kMaxAnchorBytes = 60;

// The fallback order is H1, then Title, then a fixed phrase. The cut counts bytes, so a 61-byte H1
// becomes its first 60 bytes plus "...".
std::string suggestedAnchor(const db::CrawlNode& target) {
  std::string anchor(core::TrimSpace(target.H1));
  if (anchor.empty()) anchor = core::TrimSpace(target.Title);
  if (anchor.empty()) anchor = "Learn more";
  if (anchor.size() > kMaxAnchorBytes) anchor = anchor.substr(0, kMaxAnchorBytes) + "...";
  return anchor;
}

struct Candidate {
  // Points into the caller's nodes vector, which must outlive the candidate list.
  const db::CrawlNode* node;
  double score;
};

// The target's link score once the extra links are added to the crawl's own.
double scoreWithLinks(const CrawlGraph& crawl, uint32_t target, std::span<const WeightedLink> extra) {
  LinkGraph graph = BuildLinkGraph(crawl.node_count, crawl.links, extra);
  std::vector<double> ranks = RankLinkGraph(graph, kPageRankIterations, kPageRankDamping, kPageRankTolerance);
  return ScoreScale(ranks).Score(ranks[target]);
}

}  // namespace

core::Result<LinkSimulationReport> RecommendInternalLinks(const std::string& target_url,
                                                          const std::vector<db::CrawlNode>& nodes,
                                                          const std::vector<db::CrawlEdge>& edges,
                                                          const NodeResultMap& baseline, int max_links) {
  // Takes the first node in order whose normalized URL or URL equals target_url.
  auto target_it = std::find_if(nodes.begin(), nodes.end(), [&](const db::CrawlNode& n) {
    return n.NormalizedURL == target_url || n.URL == target_url;
  });
  if (target_it == nodes.end()) return core::Fail(fmt::format("target url not found in crawled nodes: {}", target_url));
  const db::CrawlNode& target = *target_it;

  double current;
  if (auto it = baseline.find(target.NormalizedURL); it != baseline.end()) {
    current = it->second.LinkScore;
  } else {
    PageRankResult fresh = ComputePageRank(nodes, edges, kPageRankIterations, kPageRankDamping, kPageRankTolerance);
    auto fresh_it = fresh.nodes.find(target.NormalizedURL);
    if (fresh_it == fresh.nodes.end()) {
      return core::Fail(fmt::format("could not compute baseline PageRank for target: {}", target_url));
    }
    current = fresh_it->second.LinkScore;
  }

  // A link in any position, followed or not, makes a page an existing linker.
  auto is_target = [&](std::string_view url) {
    return url == target.NormalizedURL || (!target.URL.empty() && url == target.URL);
  };
  // Holds views into edges' strings. Any internal edge counts here, whatever its rel or position,
  // so a nofollow linker is still skipped.
  std::unordered_set<std::string_view> linkers;
  for (const db::CrawlEdge& e : edges) {
    if (e.IsInternal && is_target(e.TargetURL)) linkers.insert(e.SourceURL);
  }

  std::vector<Candidate> candidates;
  for (const db::CrawlNode& n : nodes) {
    if (is_target(n.NormalizedURL) || (!target.URL.empty() && n.URL == target.URL)) continue;
    // The target is skipped under both of its URLs, and existing linkers are skipped under either
    // of theirs. A page missing from the baseline scores 0 and sorts last.
    if (n.StatusCode != 200 || !n.IsIndexable) continue;
    if (linkers.contains(n.NormalizedURL) || (!n.URL.empty() && linkers.contains(n.URL))) continue;
    auto it = baseline.find(n.NormalizedURL);
    candidates.push_back({&n, it != baseline.end() ? it->second.LinkScore : 0.0});
  }
  // The stable sort leaves pages with equal scores in node order, so the same input always yields
  // the same picks.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  // Example: max_links 0 keeps 5 candidates and max_links 2 keeps 2.
  size_t keep = static_cast<size_t>(max_links > 0 ? max_links : kDefaultMaxLinks);
  if (candidates.size() > keep) candidates.resize(keep);

  LinkSimulationReport report;
  report.TargetURL = target.NormalizedURL;
  report.TargetTitle = target.Title;
  report.CurrentLinkScore = current;
  report.ProjectedLinkScore = current;
  if (candidates.empty()) return report;

  const std::string anchor = suggestedAnchor(target);
  CrawlGraph crawl = PrepareCrawlGraph(nodes, edges);
  const uint32_t target_index = crawl.index.Find(target.NormalizedURL);

  std::vector<WeightedLink> simulated;
  for (const Candidate& c : candidates) {
    db::CrawlEdge edge;
    edge.SourceURL = c.node->NormalizedURL;
    edge.TargetURL = target.NormalizedURL;
    edge.AnchorText = anchor;
    // Position 3 maps to code 2, the largest weight (1.0).
    edge.Position = 3;  // main content
    edge.IsInternal = true;
    WeightedLink link;
    double gain = 0;
    // ResolveLink rejects a source that is not in the index. That candidate is still reported, but
    // with a gain of 0 and no simulated link.
    if (ResolveLink(crawl.index, edge, link)) {
      simulated.push_back(link);
      gain = core::RoundTo(scoreWithLinks(crawl, target_index, std::span(&link, 1)) - current, 1);
    }
    report.Recommendations.push_back({c.node->NormalizedURL, c.node->Title, c.score, anchor, std::max(gain, 0.0)});
  }

  report.ProjectedLinkScore = scoreWithLinks(crawl, target_index, simulated);
  const double increase = report.ProjectedLinkScore - current;
  report.ScoreIncrease = core::RoundTo(increase, 1);
  // Example: current 40 and projected 46 give an increase of 6.0 and 15.0 percent. A current score
  // of 0 reports 0 percent.
  report.PercentIncrease = current > 0 ? core::RoundTo(increase / current * 100, 1) : 0;
  return report;
}

core::Json ToJson(const LinkCandidate& c) {
  return core::Json{{"source_url", c.SourceURL},
                    {"source_title", c.SourceTitle},
                    {"source_link_score", c.SourceLinkScore},
                    {"suggested_anchor", c.SuggestedAnchor},
                    {"projected_gain", c.ProjectedGain}};
}

core::Json ToJson(const LinkSimulationReport& r) {
  core::Json recommendations = core::Json::array();
  for (const LinkCandidate& c : r.Recommendations) recommendations.push_back(ToJson(c));
  return core::Json{{"target_url", r.TargetURL},
                    {"target_title", r.TargetTitle},
                    {"current_link_score", r.CurrentLinkScore},
                    {"projected_link_score", r.ProjectedLinkScore},
                    {"score_increase", r.ScoreIncrease},
                    {"percent_increase", r.PercentIncrease},
                    {"recommendations", std::move(recommendations)}};
}

}  // namespace vantrel::analysis
