/*
 * Finds a crawl's home page: the first node, in order, that is at depth 0 or whose URL equals the
 * site URL, with one trailing slash dropped from each.
 */
#include "audit/home_node.h"

namespace vantrel::audit {

namespace {

std::string_view WithoutTrailingSlash(std::string_view s) {
  if (s.ends_with('/')) s.remove_suffix(1);
  return s;
}

}  // namespace

const db::CrawlNode* FindHomeNode(std::string_view site_url, const std::vector<db::CrawlNode>& nodes) {
  const std::string_view site = WithoutTrailingSlash(site_url);
  for (const auto& n : nodes) {
    if (n.Depth == 0 || WithoutTrailingSlash(n.NormalizedURL) == site) return &n;
  }
  return nullptr;
}

}  // namespace vantrel::audit
