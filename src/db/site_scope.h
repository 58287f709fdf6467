// Which of a crawl's stored URLs are the site's own: those on the hosts of
// its start pages (the nodes at depth 0: the seed, and where it redirected
// within the site), a host and its "www." form counting as one. Every other
// node is the check of an external link, fetched for its status only. Site
// figures (counts, latency, score denominators) are taken over the site's
// own URLs; the external checks are reported apart.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/records.h"

namespace vantrel::db {

// The host of a stored (normalised) URL in lower case, without user
// information, port and one leading "www."; empty when it has none.
std::string SiteHostKey(std::string_view url);

class SiteScope {
 public:
  explicit SiteScope(const std::vector<CrawlNode>& nodes);
  // A start page, or a URL on a start page's host. Every node is the
  // site's own when the crawl has no start page.
  bool Contains(const CrawlNode& node) const;
  // The nodes Contains accepts.
  int64_t CountSiteNodes(const std::vector<CrawlNode>& nodes) const;

 private:
  std::unordered_set<std::string> hosts_;
};

}  // namespace vantrel::db
