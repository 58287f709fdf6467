/*
 * Decides whether a crawl's site was reached at all and attaches that to its scorecard; ToJson
 * then either passes the scorecard JSON through or overrides its grading members for an
 * unreachable site.
 */
#include "service/crawl_grade.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vantrel::service {

std::optional<std::string> UnreachableReason(const std::vector<db::CrawlNode>& nodes) {
  if (nodes.empty()) return std::nullopt;
  // One node with any HTTP status, even 500, means the site answered.
  if (std::any_of(nodes.begin(), nodes.end(), [](const db::CrawlNode& n) { return n.StatusCode != 0; })) {
    return std::nullopt;
  }
  const auto seed = std::find_if(nodes.begin(), nodes.end(), [](const db::CrawlNode& n) { return n.Depth == 0; });
  return (seed != nodes.end() ? *seed : nodes.front()).IndexabilityReason;
}

CrawlGrade GradeCrawl(const std::string& crawl_id, const CrawlData& data) {
  return CrawlGrade{analysis::ComputeSiteScorecard(crawl_id, data.nodes, data.edges, data.issues),
                    UnreachableReason(data.nodes)};
}

core::Json ToJson(const CrawlGrade& grade) {
  core::Json card = analysis::ToJson(grade.scorecard);
  if (!grade.unreachable) return card;
  core::Json out{{"unreachable", *grade.unreachable}};
  // Every scorecard member is copied in first, then the grading members are overwritten below.
  for (auto& [key, value] : card.items()) out[key] = value;
  out["overall_score"] = nullptr;
  out["overall_grade"] = kNotGraded;
  out["build_gate_passed"] = false;
  out["dimensions"] = core::Json::array();
  out["quickest_wins"] = core::Json::array();
  return out;
}

}  // namespace vantrel::service
