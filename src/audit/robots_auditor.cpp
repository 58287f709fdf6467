/*
 * Builds one site's robots.txt view by parsing the file and keeping only the rules selected for
 * the user-agent, together with the sitemap list. Fetch checks then turn a URL into its path and
 * query for the rule matcher. The free functions treat a missing auditor as allowing everything.
 */
#include "audit/robots_auditor.h"

#include "core/url.h"

namespace vantrel::audit {

core::Result<RobotsAuditor> NewRobotsAuditor(std::string_view robots_txt, std::string_view user_agent) {
  RobotsTxt txt = ParseRobotsTxt(robots_txt);
  RobotsAuditor auditor;
  auditor.rules_ = SelectRules(txt, user_agent);
  auditor.sitemaps_ = std::move(txt.sitemaps);
  return auditor;
}

bool RobotsAuditor::IsAllowed(std::string_view url) const {
  // With no rules selected nothing can forbid a fetch, so the URL is not even parsed.
  if (rules_.empty()) return true;
  auto parsed = core::ParseURL(url);
  if (!parsed) return true;
  // The escaped path goes to the matcher, which decodes escapes itself when
  // it normalises both sides.
  std::string path = parsed->path.empty() ? "/" : parsed->path;
  if (!parsed->query.empty()) {
    path += '?';
    path += parsed->query;
  }
  return IsPathAllowed(rules_, path);
}

bool IsAllowed(const RobotsAuditor* robots, std::string_view url) {
  return robots == nullptr || robots->IsAllowed(url);
}

std::vector<std::string> Sitemaps(const RobotsAuditor* robots) {
  return robots == nullptr ? std::vector<std::string>{} : robots->Sitemaps();
}

}  // namespace vantrel::audit
