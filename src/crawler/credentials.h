// Where a crawl's basic-authentication credentials may be sent: the seed's
// origin (scheme, host and port), and the origin the seed redirected to
// when it stayed on the same host (http to https, say). Never other ports
// of the host, other sub-domains, or the hosts the site links to. Used for
// page, robots.txt and sitemap requests alike.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/url.h"
#include "crawler/config.h"

namespace vantrel::crawler {

using Credentials = std::pair<std::string, std::string>;  // user, password

// The configuration's credentials when it has any and `url` has one of the
// origins above; `base` is the crawl's base URL now (the seed, or where the
// seed redirected). Nothing otherwise.
std::optional<Credentials> CredentialsFor(const CrawlerConfig& cfg, const core::URL& base, const std::string& url);

}  // namespace vantrel::crawler
