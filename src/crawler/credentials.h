// Where a crawl's basic-authentication credentials may be sent: the crawled
// site only, never the hosts it links to. Used for page, robots.txt and
// sitemap requests alike.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/url.h"
#include "crawler/config.h"

namespace vantrel::crawler {

using Credentials = std::pair<std::string, std::string>;  // user, password

// The configuration's credentials when it has any and `url` belongs to the
// site whose base URL is `base`; nothing otherwise.
std::optional<Credentials> CredentialsFor(const CrawlerConfig& cfg, const core::URL& base, const std::string& url);

}  // namespace vantrel::crawler
