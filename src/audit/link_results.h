// The per-page link facts the site-wide and sitemap audits read from the
// link-graph computation, keyed by URL. Callers fill it from their link
// analysis; only these two fields take part in any rule.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vantrel::audit {

struct PageLinkResult {
  bool IsOrphan = false;
  int64_t InlinksCount = 0;
};

using LinkResults = std::unordered_map<std::string, PageLinkResult>;

}  // namespace vantrel::audit
