// A crawl's findings as CSV: a header record ("ID", "ImpactScore",
// "Severity", "Category", "RuleID", "URL", "Message", "Details"), then one
// record per issue in input order with the ID in decimal and the impact
// with one decimal. Text fields that a spreadsheet would run as a formula
// get a single quote in front (core/csv.h); the two number columns are
// written as they are.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "db/records.h"

namespace vantrel::exports {

// The CSV text, or the CSV writer's error.
core::Result<std::string> GenerateIssuesCSV(const std::vector<db::AuditIssue>& issues);

// The same text in pieces, for exports written while they are read: the
// header record, then the records of each batch of issues in turn. Each
// appends to out and fails, leaving the failing record out, as
// GenerateIssuesCSV does.
core::Status AppendIssuesCSVHeader(std::string& out);
core::Status AppendIssuesCSVRecords(std::string& out, const std::vector<db::AuditIssue>& issues);

}  // namespace vantrel::exports
