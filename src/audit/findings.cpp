/*
 * Builds audit findings: MakeFinding copies the crawl ID, URL, creation time, labels and texts
 * into one issue, and FindingList::Add appends one built from the list's own stored crawl ID, URL
 * and time.
 */
#include "audit/findings.h"

namespace vantrel::audit {

db::AuditIssue MakeFinding(std::string_view crawl_id, std::string_view url, core::Time created_at,
                           const char* category, const char* severity, const char* rule_id, std::string message,
                           std::string details) {
  db::AuditIssue issue;
  issue.CrawlID = crawl_id;
  issue.URL = url;
  issue.Category = category;
  issue.Severity = severity;
  issue.RuleID = rule_id;
  issue.Message = std::move(message);
  issue.Details = std::move(details);
  // Stays 0 here; the GEO findings overwrite it with their own impact after this call returns.
  issue.ImpactScore = 0;
  issue.CreatedAt = created_at;
  return issue;
}

void FindingList::Add(const char* category, const char* severity, const char* rule_id, std::string message,
                      std::string details) {
  issues_.push_back(
      MakeFinding(crawl_id_, url_, created_at_, category, severity, rule_id, std::move(message), std::move(details)));
}

}  // namespace vantrel::audit
