#include "export/issues_csv.h"

#include <fmt/format.h>

#include "core/csv.h"

namespace vantrel::exports {

core::Result<std::string> GenerateIssuesCSV(const std::vector<db::AuditIssue>& issues) {
  std::string out;
  // ID and ImpactScore are numbers written here; every other column is text
  // from crawled pages.
  core::CSVWriter writer(out, {.guard_formulas = true, .literal_columns = {0, 1}});
  if (auto st = writer.Write({"ID", "ImpactScore", "Severity", "Category", "RuleID", "URL", "Message", "Details"});
      !st) {
    return core::Fail(st.error());
  }
  for (const auto& issue : issues) {
    const std::string id = std::to_string(issue.ID);
    const std::string impact = fmt::format("{:.1f}", issue.ImpactScore);
    if (auto st = writer.Write({id, impact, issue.Severity, issue.Category, issue.RuleID, issue.URL, issue.Message,
                                issue.Details});
        !st) {
      return core::Fail(st.error());
    }
  }
  return out;
}

}  // namespace vantrel::exports
