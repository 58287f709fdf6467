/*
 * Decides whether a stored crawl node is the site's own. The constructor collects the host keys of
 * the depth-0 nodes, SideOf sorts a node by its depth, status and indexability reason, and
 * Contains falls back to those host keys only for nodes that got no answer.
 */
#include "db/site_scope.h"

#include <algorithm>

namespace vantrel::db {

std::string SiteHostKey(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return "";
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']') + 1);  // an IPv6 literal keeps its colons
  } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  std::string key(host);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (key.starts_with("www.") && key.size() > 4) key.erase(0, 4);
  return key;
}

SiteScope::SiteScope(const std::vector<CrawlNode>& nodes) {
  for (const CrawlNode& node : nodes) {
    if (node.Depth == 0) AddStartPage(node.NormalizedURL.empty() ? node.URL : node.NormalizedURL);
  }
}

NodeSide SideOf(int64_t depth, int64_t status_code, std::string_view indexability_reason) {
  if (depth == 0) return NodeSide::kSite;
  if (status_code == 0) return NodeSide::kByHost;
  return indexability_reason == kExternalCheckReason ? NodeSide::kExternal : NodeSide::kSite;
}

bool SiteScope::Contains(const CrawlNode& node) const {
  switch (SideOf(node.Depth, node.StatusCode, node.IndexabilityReason)) {
    case NodeSide::kSite: return true;
    case NodeSide::kExternal: return false;
    case NodeSide::kByHost: break;
  }
  return OnSiteHost(SiteHostKey(node.NormalizedURL.empty() ? node.URL : node.NormalizedURL));
}

int64_t SiteScope::CountSiteNodes(const std::vector<CrawlNode>& nodes) const {
  return std::count_if(nodes.begin(), nodes.end(), [this](const CrawlNode& n) { return Contains(n); });
}

}  // namespace vantrel::db
