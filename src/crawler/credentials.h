// Where a crawl's basic-authentication credentials may be sent: the seed's
// origin (scheme, host and port), and the origin the seed redirected to
// when it stayed on the same host (http to https, say). Never other ports
// of the host, other sub-domains, or the hosts the site links to. Used for
// page, robots.txt and sitemap requests alike.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/url.h"
#include "crawler/config.h"

namespace vantrel::crawler {

using Credentials = std::pair<std::string, std::string>;  // user, password

class CredentialPolicy {
 public:
  // Reads the credentials and the seed's origin once per crawl.
  explicit CredentialPolicy(const CrawlerConfig& cfg);

  // The credentials when the crawl has any and `url` has one of the origins
  // above; nothing otherwise. `base` gives the crawl's base URL now (the
  // seed, or where the seed redirected); it is asked only when the crawl
  // has credentials. Safe from many threads.
  std::optional<Credentials> For(const std::string& url, const std::function<core::URL()>& base) const;

 private:
  std::optional<Credentials> credentials_;
  std::optional<core::URL> seed_;
};

}  // namespace vantrel::crawler
