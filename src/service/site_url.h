// The address a stored crawl is about, for the analyses and exports that
// need one: its seed URL, else the URL of its first stored page, else a
// placeholder on the documentation domain.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.h"

namespace vantrel::service {

// Used when a crawl has neither a seed URL nor a stored page.
inline constexpr std::string_view kPlaceholderSiteURL = "https://example.com/";

// The summary's seed URL when it has one, else nodes.front().URL, else
// kPlaceholderSiteURL. Pure.
std::string SiteURL(const std::optional<db::CrawlSummary>& summary, const std::vector<db::CrawlNode>& nodes);

// The host of site_url, or site_url itself when it does not parse or has
// no host.
std::string SiteDomain(std::string_view site_url);

}  // namespace vantrel::service
