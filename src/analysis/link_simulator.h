// Which pages should link to a given page, and what the link score of that
// page would gain: strong, indexable pages that do not link to it yet are
// picked and the ranking is re-run with the simulated links.
#pragma once

#include <string>
#include <vector>

#include "analysis/pagerank.h"
#include "core/error.h"
#include "core/json.h"
#include "db/records.h"

namespace vantrel::analysis {

struct LinkCandidate {
  std::string SourceURL;
  std::string SourceTitle;
  double SourceLinkScore = 0;
  std::string SuggestedAnchor;
  double ProjectedGain = 0;  // target's score gain from this link alone, never below 0
};

struct LinkSimulationReport {
  std::string TargetURL;
  std::string TargetTitle;
  double CurrentLinkScore = 0;
  double ProjectedLinkScore = 0;  // with every recommended link added together
  double ScoreIncrease = 0;       // may be negative: the score is relative to the graph's ends
  double PercentIncrease = 0;
  std::vector<LinkCandidate> Recommendations;  // strongest source first
};

// target_url matches a node's normalized URL or, failing that, its URL.
// baseline is ComputePageRank over the same nodes and edges; max_links of 0
// or less means 5. Fails only when the target is not a crawled node or has no
// baseline rank.
core::Result<LinkSimulationReport> RecommendInternalLinks(const std::string& target_url,
                                                          const std::vector<db::CrawlNode>& nodes,
                                                          const std::vector<db::CrawlEdge>& edges,
                                                          const NodeResultMap& baseline, int max_links);

core::Json ToJson(const LinkCandidate& c);
core::Json ToJson(const LinkSimulationReport& r);

}  // namespace vantrel::analysis
