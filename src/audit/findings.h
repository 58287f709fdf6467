// Builds the findings of one audit call: every finding carries the same crawl
// ID, URL and creation time (read once when the builder is made), and an
// impact score of 0 until triage scores it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/time.h"
#include "db/records.h"

namespace vantrel::audit {

// One finding with impact score 0.
db::AuditIssue MakeFinding(std::string_view crawl_id, std::string_view url, core::Time created_at,
                           const char* category, const char* severity, const char* rule_id, std::string message,
                           std::string details);

class FindingList {
 public:
  FindingList(std::string_view crawl_id, std::string_view url, core::Time created_at = core::Time::Now())
      : crawl_id_(crawl_id), url_(url), created_at_(created_at) {}

  void Add(const char* category, const char* severity, const char* rule_id, std::string message,
           std::string details);

  const std::vector<db::AuditIssue>& issues() const { return issues_; }
  std::vector<db::AuditIssue> Take() { return std::move(issues_); }

 private:
  std::string crawl_id_;
  std::string url_;
  core::Time created_at_;
  std::vector<db::AuditIssue> issues_;
};

}  // namespace vantrel::audit
