// The home page of a crawl among its nodes. Internal to audit.
#pragma once

#include <string_view>
#include <vector>

#include "db/records.h"

namespace vantrel::audit {

// The first node, in the given order, at depth 0 or whose normalized URL
// equals site_url (each without one trailing "/"); null when none.
const db::CrawlNode* FindHomeNode(std::string_view site_url, const std::vector<db::CrawlNode>& nodes);

}  // namespace vantrel::audit
