// Defect clusters: one crawl's findings grouped into engineering tasks, one
// per rule, code layer, site section and page element, plus one task per
// element that links to a broken internal page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/json.h"
#include "db/edge_table.h"
#include "db/records.h"

namespace vantrel::analysis {

struct DefectCluster {
  std::string ClusterKey;  // rule|layer|route|location (broken links add the target)
  std::string Title;       // message of the first member
  std::string RuleID;
  std::string TargetLayer;
  std::string RoutePattern;
  std::string DOMLocation;
  int64_t AffectedURLCount = 0;  // findings or broken links in the cluster
  double ImpactScore = 0;        // impact of the first member
  std::vector<std::string> SampleURLs;  // first three member URLs, in input order
  // Every member URL once, in input order (pages with the finding, or pages
  // that link to the broken target), and the set of them.
  std::vector<std::string> MemberURLs;
  std::unordered_set<std::string> Members;
  std::string BrokenTarget;  // the broken page a broken-link cluster links to; empty otherwise
};

// Clusters by key, in the order their first member was seen.
class DefectClusterMap {
 public:
  // The cluster of a key, created with its key when new (second: created).
  std::pair<DefectCluster*, bool> Upsert(const std::string& key);
  // nullptr when absent.
  const DefectCluster* Find(const std::string& key) const;
  const std::vector<DefectCluster>& Clusters() const { return clusters_; }
  size_t size() const { return clusters_.size(); }

 private:
  std::vector<DefectCluster> clusters_;
  std::unordered_map<std::string, size_t> index_;
};

// A cluster keeps this many sample URLs.
inline constexpr size_t kClusterSampleURLs = 3;
// Impact given to every broken-link cluster.
inline constexpr double kBrokenLinkImpact = 75;

// Findings first, then internal links whose target is a crawled page with a
// status above 399. Never fails.
DefectClusterMap clusterDefects(const std::vector<db::CrawlNode>& nodes, const std::vector<db::CrawlEdge>& edges,
                                const std::vector<db::AuditIssue>& issues);
// The same over the compact edge form.
DefectClusterMap clusterDefects(const std::vector<db::CrawlNode>& nodes, const db::EdgeTable& edges,
                                const std::vector<db::AuditIssue>& issues);

// Code layer that owns a rule's fix: "routing_config", "js_hydration_ssr",
// "schema_jsonld", "shared_nav_component" or "page_head_template".
std::string classifyTargetLayer(std::string_view rule_id);
// Page element a rule points at: "<title>", "<h1>", "<meta description>",
// "<link rel='canonical'>", "<script type='application/ld+json'>" or "<head>".
std::string classifyDOMLocation(std::string_view rule_id);
// Site section of a URL, from its first path segment: "/blog/*" for
// /blog/post-1, "/about/*" for /about; "/* (Root)" for the root path and for
// anything that does not parse.
std::string extractRoutePrefix(std::string_view url);

// "dom_location" is left out when empty.
core::Json ToJson(const DefectCluster& c);

}  // namespace vantrel::analysis
