/*
 * Picks the address a stored crawl is about and reduces any address to its host name.
 */
#include "service/site_url.h"

#include "core/url.h"

namespace vantrel::service {

std::string SiteURL(const std::optional<db::CrawlSummary>& summary, const std::vector<db::CrawlNode>& nodes) {
  // A summary whose seed URL is empty falls through to the stored pages, exactly as a missing
  // summary does.
  if (summary && !summary->SeedURL.empty()) return summary->SeedURL;
  if (!nodes.empty()) return nodes.front().URL;
  return std::string(kPlaceholderSiteURL);
}

std::string SiteDomain(std::string_view site_url) {
  auto url = core::ParseURL(site_url);
  if (!url || url->Hostname().empty()) return std::string(site_url);
  return std::string(url->Hostname());
}

}  // namespace vantrel::service
