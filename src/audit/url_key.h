// The loose form under which audits match URLs written by different hands
// (sitemaps, canonicals, link targets) against crawled ones: lower case with
// every trailing "/" removed.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::audit {

std::string URLMatchKey(std::string_view url);

}  // namespace vantrel::audit
