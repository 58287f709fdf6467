// Which of a crawl's stored URLs are the site's own and which are checks
// of external links, fetched for their status only. Site figures (counts,
// latency, score denominators) are taken over the site's own URLs; the
// external checks are reported apart.
//
// A start page (depth 0: the seed, and where it redirected within the
// site) is the site's own. A URL that answered shows by its record how it
// was handled: an external check is stored with the reason
// kExternalCheckReason, and nothing else is (so sub-domains crawled as the
// site's own count as its own). A URL that got no answer at all is judged
// by its host: the site's own when it is on a start page's host, a host
// and its "www." form counting as one.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/records.h"

namespace vantrel::db {

// The indexability reason of every external check that got an answer.
inline constexpr const char* kExternalCheckReason = "External URL Verification";

// The host of a stored (normalised) URL in lower case, without user
// information, port and one leading "www."; empty when it has none.
std::string SiteHostKey(std::string_view url);

enum class NodeSide {
  kSite,      // the site's own
  kExternal,  // an external check
  kByHost,    // no answer: the site's own when on a start page's host
};
NodeSide SideOf(int64_t depth, int64_t status_code, std::string_view indexability_reason);

class SiteScope {
 public:
  SiteScope() = default;
  // Every node at depth 0 is a start page.
  explicit SiteScope(const std::vector<CrawlNode>& nodes);
  void AddStartPage(std::string_view url) { hosts_.insert(SiteHostKey(url)); }
  // Whether the node is the site's own (see above). A node judged by its
  // host is the site's own when the crawl has no start page.
  bool Contains(const CrawlNode& node) const;
  // The nodes Contains accepts.
  int64_t CountSiteNodes(const std::vector<CrawlNode>& nodes) const;
  // Whether a URL without an answer on this host is the site's own.
  bool OnSiteHost(const std::string& host_key) const { return hosts_.empty() || hosts_.contains(host_key); }

 private:
  std::unordered_set<std::string> hosts_;
};

}  // namespace vantrel::db
