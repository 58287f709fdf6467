/*
 * Groups audit issues and broken internal links into clusters keyed by a composed string. An
 * issue's key joins its rule ID with a layer and DOM location chosen by keywords in that ID and
 * the first segment of its decoded path. Broken links share one fixed rule, layer and route and
 * are split by link position and target URL. DefectClusterMap keeps clusters in a vector in
 * creation order with a key-to-index map. The first member sets a cluster's title and fields, and
 * later members only add to its counts and samples; both clusterDefects overloads share this path.
 */
#include "analysis/defect_clusters.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/strings.h"
#include "core/url.h"

namespace vantrel::analysis {

namespace {

constexpr const char* kBrokenLinkRule = "broken_nav_link";
constexpr const char* kBrokenLinkLayer = "shared_nav_component";
constexpr const char* kBrokenLinkRoute = "/* (Sitewide Component)";
constexpr const char* kRootRoute = "/* (Root)";

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Element name of a stored link position: 1..5 are the page's landmark
// regions; every other code counts as the body.
std::string_view PositionElement(int64_t position) {
  // Codes 1 to 5 name landmark regions; any other value, including 0 or a negative, maps to
  // "body".
  switch (position) {
    case 1: return "header";
    case 2: return "nav";
    case 3: return "main";
    case 4: return "aside";
    case 5: return "footer";
    default: return "body";
  }
}

// The count grows on every call, repeats included; samples stop at kClusterSampleURLs and may
// repeat, while MemberURLs keeps each URL once, in first-seen order.
void AddMember(DefectCluster& c, std::string_view sample_url) {
  ++c.AffectedURLCount;
  if (c.SampleURLs.size() < kClusterSampleURLs) c.SampleURLs.emplace_back(sample_url);
  if (c.Members.emplace(sample_url).second) c.MemberURLs.emplace_back(sample_url);
}

void AddIssueClusters(DefectClusterMap& out, const std::vector<db::AuditIssue>& issues) {
  for (const db::AuditIssue& issue : issues) {
    std::string layer = classifyTargetLayer(issue.RuleID);
    std::string route = extractRoutePrefix(issue.URL);
    std::string location = classifyDOMLocation(issue.RuleID);
    // Two issues share a cluster only when rule, layer, route and location all match.
    auto [cluster, created] = out.Upsert(fmt::format("{}|{}|{}|{}", issue.RuleID, layer, route, location));
    // Only the first issue sets the title and impact; later issues in the cluster with other
    // messages or scores leave them unchanged.
    if (created) {
      cluster->Title = issue.Message;
      cluster->RuleID = issue.RuleID;
      cluster->TargetLayer = std::move(layer);
      cluster->RoutePattern = std::move(route);
      cluster->DOMLocation = std::move(location);
      cluster->ImpactScore = issue.ImpactScore;
    }
    AddMember(*cluster, issue.URL);
  }
}

// Normalized URL -> status of every crawled node.
std::unordered_map<std::string_view, int64_t> StatusByURL(const std::vector<db::CrawlNode>& nodes) {
  std::unordered_map<std::string_view, int64_t> status;
  status.reserve(nodes.size());
  // A later node with the same normalised URL overwrites the earlier status.
  for (const db::CrawlNode& n : nodes) status[n.NormalizedURL] = n.StatusCode;
  return status;
}

void AddBrokenLink(DefectClusterMap& out, std::string_view source, std::string_view target, std::string_view anchor,
                   int64_t position) {
  const std::string location = fmt::format("<{}>", PositionElement(position));
  auto [cluster, created] =
      out.Upsert(fmt::format("{}|{}|{}|{}|{}", kBrokenLinkRule, kBrokenLinkLayer, kBrokenLinkRoute, location, target));
  if (created) {
    std::string_view label = core::TrimSpace(anchor);
    // Title and anchor come from the first link only; a blank or all-space anchor shows as
    // "[Link]".
    cluster->Title = fmt::format("Broken {} link to {} ({})", location, target, label.empty() ? "[Link]" : label);
    cluster->RuleID = kBrokenLinkRule;
    cluster->TargetLayer = kBrokenLinkLayer;
    cluster->RoutePattern = kBrokenLinkRoute;
    cluster->DOMLocation = location;
    cluster->ImpactScore = kBrokenLinkImpact;
    cluster->BrokenTarget = target;
  }
  AddMember(*cluster, source);
}

// Any 4xx or 5xx answer counts as broken.
bool IsBrokenStatus(int64_t status) { return status > 399; }

}  // namespace

std::pair<DefectCluster*, bool> DefectClusterMap::Upsert(const std::string& key) {
  // try_emplace stores the current size only for a new key, which is the slot the pushed cluster
  // takes. The returned pointer points into the vector, so an Upsert that adds a cluster can
  // invalidate earlier pointers.
  auto [it, created] = index_.try_emplace(key, clusters_.size());
  if (created) clusters_.push_back(DefectCluster{.ClusterKey = key});
  return {&clusters_[it->second], created};
}

const DefectCluster* DefectClusterMap::Find(const std::string& key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &clusters_[it->second];
}

DefectClusterMap clusterDefects(const std::vector<db::CrawlNode>& nodes, const std::vector<db::CrawlEdge>& edges,
                                const std::vector<db::AuditIssue>& issues) {
  DefectClusterMap out;
  AddIssueClusters(out, issues);
  const auto status = StatusByURL(nodes);
  for (const db::CrawlEdge& e : edges) {
    // External links and targets that were never crawled are skipped.
    if (!e.IsInternal) continue;
    auto it = status.find(e.TargetURL);
    if (it == status.end() || !IsBrokenStatus(it->second)) continue;
    AddBrokenLink(out, e.SourceURL, e.TargetURL, e.AnchorText, e.Position);
  }
  return out;
}

DefectClusterMap clusterDefects(const std::vector<db::CrawlNode>& nodes, const db::EdgeTable& edges,
                                const std::vector<db::AuditIssue>& issues) {
  DefectClusterMap out;
  AddIssueClusters(out, issues);
  const auto status = StatusByURL(nodes);
  // Each distinct target text is looked up once: 0 unknown, 1 fine, 2 broken.
  std::vector<uint8_t> verdict(edges.texts.size(), 0);
  for (const db::EdgeRef& e : edges.edges) {
    if (!e.is_internal()) continue;
    uint8_t& v = verdict[e.target];
    if (v == 0) {
      auto it = status.find(edges.Target(e));
      // Cached, so a target linked from a thousand pages is hashed and looked up once.
      v = it != status.end() && IsBrokenStatus(it->second) ? 2 : 1;
    }
    if (v != 2) continue;
    AddBrokenLink(out, edges.Source(e), edges.Target(e), edges.Anchor(e), e.position());
  }
  return out;
}

// Checks run in order, so "4xx_broken_link" becomes routing_config even though it contains "link".
std::string classifyTargetLayer(std::string_view rule_id) {
  const std::string id = core::ToLowerASCII(rule_id);
  if (Contains(id, "5xx") || Contains(id, "4xx") || Contains(id, "redirect")) return "routing_config";
  if (Contains(id, "geo_") || Contains(id, "ssr")) return "js_hydration_ssr";
  if (Contains(id, "schema")) return "schema_jsonld";
  if (Contains(id, "link") || Contains(id, "nav")) return "shared_nav_component";
  return "page_head_template";
}

// First keyword wins: "title_h1_mismatch" gives "<title>", and "desc" also matches "description".
std::string classifyDOMLocation(std::string_view rule_id) {
  const std::string id = core::ToLowerASCII(rule_id);
  if (Contains(id, "title")) return "<title>";
  if (Contains(id, "h1")) return "<h1>";
  if (Contains(id, "desc")) return "<meta description>";
  if (Contains(id, "canonical")) return "<link rel='canonical'>";
  if (Contains(id, "schema")) return "<script type='application/ld+json'>";
  return "<head>";
}

std::string extractRoutePrefix(std::string_view url) {
  auto parsed = core::ParseURL(url);
  if (!parsed) return kRootRoute;
  // Sections are named by the decoded path, as people read them.
  std::string path;
  if (!core::Unescape(parsed->path, path, false)) path = parsed->path;
  if (path.empty() || path == "/") return kRootRoute;
  std::string_view rest = path;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  const std::string_view segment = rest.substr(0, rest.find('/'));
  // A path of only slashes, such as "//", trims to nothing and counts as the root.
  if (segment.empty()) return kRootRoute;
  return fmt::format("/{}/*", segment);
}

core::Json ToJson(const DefectCluster& c) {
  core::Json j{{"cluster_key", c.ClusterKey},
               {"title", c.Title},
               {"rule_id", c.RuleID},
               {"target_layer", c.TargetLayer},
               {"route_pattern", c.RoutePattern}};
  // Omitted when empty; MemberURLs and BrokenTarget are not written to the JSON form.
  if (!c.DOMLocation.empty()) j["dom_location"] = c.DOMLocation;
  j["affected_url_count"] = c.AffectedURLCount;
  j["impact_score"] = c.ImpactScore;
  j["sample_urls"] = c.SampleURLs;
  return j;
}

}  // namespace vantrel::analysis
