/*
 * Writes issues as CSV through one writer configuration shared by the header function and the
 * record function. This way the whole export and its batched pieces produce the same bytes.
 */
#include "export/issues_csv.h"

#include <fmt/format.h>

#include "core/csv.h"

namespace vantrel::exports {

namespace {

// ID and ImpactScore are numbers written here; every other column is text
// from crawled pages.
core::CSVWriter IssueWriter(std::string& out) {
  // The formula guard skips columns 0 and 1 and applies to every other column.
  return core::CSVWriter(out, {.guard_formulas = true, .literal_columns = {0, 1}});
}

}  // namespace

core::Status AppendIssuesCSVHeader(std::string& out) {
  return IssueWriter(out).Write({"ID", "ImpactScore", "Severity", "Category", "RuleID", "URL", "Message", "Details"});
}

core::Status AppendIssuesCSVRecords(std::string& out, const std::vector<db::AuditIssue>& issues) {
  core::CSVWriter writer = IssueWriter(out);
  for (const auto& issue : issues) {
    const std::string id = std::to_string(issue.ID);
    // One decimal, e.g. 71.46 is written as 71.5.
    const std::string impact = fmt::format("{:.1f}", issue.ImpactScore);
    if (auto st = writer.Write({id, impact, issue.Severity, issue.Category, issue.RuleID, issue.URL, issue.Message,
                                issue.Details});
        !st) {
      // Stops at the first failing record. Records written before it stay in out.
      return core::Fail(st.error());
    }
  }
  return core::Ok();
}

core::Result<std::string> GenerateIssuesCSV(const std::vector<db::AuditIssue>& issues) {
  std::string out;
  if (auto st = AppendIssuesCSVHeader(out); !st) return core::Fail(st.error());
  if (auto st = AppendIssuesCSVRecords(out, issues); !st) return core::Fail(st.error());
  return out;
}

}  // namespace vantrel::exports
