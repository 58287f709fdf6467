// RobotsAuditor: the robots.txt rules that apply to this crawler on one site
// and the sitemap locations the file announces. Built once per crawl and
// read by every worker without locking (it never changes after construction).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "audit/robots_txt.h"
#include "core/error.h"

namespace vantrel::audit {

class RobotsAuditor {
 public:
  // Whether the crawler may fetch url. URLs that do not parse are allowed;
  // the path (or "/") and the query, when there is one, are matched.
  bool IsAllowed(std::string_view url) const;
  // Sitemap URLs in file order.
  const std::vector<std::string>& Sitemaps() const { return sitemaps_; }

 private:
  friend core::Result<RobotsAuditor> NewRobotsAuditor(std::string_view robots_txt, std::string_view user_agent);

  std::vector<RobotsRule> rules_;
  std::vector<std::string> sitemaps_;
};

// Parses robots.txt and keeps the group that applies to user_agent (see
// SelectRules). Every input parses today, unreadable lines being skipped;
// a failure would come back as "parse robots.txt: <cause>".
core::Result<RobotsAuditor> NewRobotsAuditor(std::string_view robots_txt, std::string_view user_agent);

// The same questions for a crawl that may have no auditor (no robots.txt):
// then everything is allowed and there are no sitemaps.
bool IsAllowed(const RobotsAuditor* robots, std::string_view url);
std::vector<std::string> Sitemaps(const RobotsAuditor* robots);

}  // namespace vantrel::audit
