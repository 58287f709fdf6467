#include "audit/findings.h"

namespace vantrel::audit {

void FindingList::Add(const char* category, const char* severity, const char* rule_id, std::string message,
                      std::string details) {
  db::AuditIssue& issue = issues_.emplace_back();
  issue.CrawlID = crawl_id_;
  issue.URL = url_;
  issue.Category = category;
  issue.Severity = severity;
  issue.RuleID = rule_id;
  issue.Message = std::move(message);
  issue.Details = std::move(details);
  issue.ImpactScore = 0;
  issue.CreatedAt = created_at_;
}

}  // namespace vantrel::audit
