/*
 * Checks the issues CSV export in three ways: the header alone for no issues, one parameterized
 * record per formatting rule, and a round trip through Python's csv reader. The cases show impact
 * printed with one decimal and commas, quotes and line feeds handled by quoting the field. Text
 * fields that start with =, +, -, @ or a tab get a leading apostrophe, while numeric fields keep
 * their minus sign.
 */
#include "export/issues_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/python_csv.h"

namespace vantrel::exports {
namespace {

// Severity, Category and RuleID are fixed, so each case varies only the ID, impact and the three
// free-text fields.
db::AuditIssue Issue(int64_t id, double impact, std::string url, std::string message, std::string details = "") {
  db::AuditIssue i;
  i.ID = id;
  i.ImpactScore = impact;
  i.Severity = "warning";
  i.Category = "metadata";
  i.RuleID = "TITLE_MISSING";
  i.URL = std::move(url);
  i.Message = std::move(message);
  i.Details = std::move(details);
  return i;
}

// Eight columns; every expected output starts with this row.
const std::string kHeader = "ID,ImpactScore,Severity,Category,RuleID,URL,Message,Details\n";

TEST(IssuesCSV, HeaderOnlyWhenEmpty) {
  // The result tests as true on success and is dereferenced for the text.
  auto csv = GenerateIssuesCSV({});
  ASSERT_TRUE(csv);
  EXPECT_EQ(*csv, kHeader);
}

struct IssueCase {
  const char* name;
  db::AuditIssue issue;
  std::string record;  // as written, without its line feed
};

class IssuesCSVTest : public ::testing::TestWithParam<IssueCase> {};

TEST_P(IssuesCSVTest, Record) {
  auto csv = GenerateIssuesCSV({GetParam().issue});
  ASSERT_TRUE(csv);
  EXPECT_EQ(*csv, kHeader + GetParam().record + "\n");
}

// 42.25 prints as 42.2, 0.06 as 0.1, and 80 gains a trailing .0. Embedded quotes are doubled
// inside a quoted field. The apostrophe goes before the first character even when the field is
// also quoted.
INSTANTIATE_TEST_SUITE_P(
    Records, IssuesCSVTest,
    ::testing::Values(
        IssueCase{"plain", Issue(7, 42.25, "https://ex.com/a", "Missing title", "Add one"),
                  "7,42.2,warning,metadata,TITLE_MISSING,https://ex.com/a,Missing title,Add one"},
        IssueCase{"one_decimal", Issue(1, 80, "u", "m"), "1,80.0,warning,metadata,TITLE_MISSING,u,m,"},
        IssueCase{"rounds_half", Issue(1, 0.06, "u", "m"), "1,0.1,warning,metadata,TITLE_MISSING,u,m,"},
        IssueCase{"comma_quoted", Issue(2, 1, "u", "Title, too long"),
                  "2,1.0,warning,metadata,TITLE_MISSING,u,\"Title, too long\","},
        IssueCase{"quotes_doubled", Issue(3, 1, "u", "Says \"hi\""),
                  "3,1.0,warning,metadata,TITLE_MISSING,u,\"Says \"\"hi\"\"\","},
        IssueCase{"line_feed_quoted", Issue(4, 1, "u", "a\nb"), "4,1.0,warning,metadata,TITLE_MISSING,u,\"a\nb\","},
        IssueCase{"formula_in_message", Issue(5, 1, "u", "=HYPERLINK(\"x\")"),
                  "5,1.0,warning,metadata,TITLE_MISSING,u,\"'=HYPERLINK(\"\"x\"\")\","},
        IssueCase{"formula_in_url_and_details", Issue(6, 1, "+cmd|' /C calc'!A0", "m", "@SUM(1)"),
                  "6,1.0,warning,metadata,TITLE_MISSING,'+cmd|' /C calc'!A0,m,'@SUM(1)"},
        IssueCase{"dash_in_text", Issue(8, 1, "u", "-10 points"), "8,1.0,warning,metadata,TITLE_MISSING,u,'-10 points,"},
        IssueCase{"negative_numbers_stay", Issue(-9, -2.5, "u", "m"),
                  "-9,-2.5,warning,metadata,TITLE_MISSING,u,m,"}),
    [](const auto& info) { return std::string(info.param.name); });

// Python's reader must recover each field as the export meant it. The header plus three records
// make four rows, 99.95 comes back as 100.0, and the UTF-8 bytes of the third URL survive
// unchanged.
TEST(IssuesCSV, PythonReadsItBack) {
  std::vector<db::AuditIssue> issues = {
      Issue(1, 99.95, "https://ex.com/a?x=1,2", "Title, \"quoted\"", "line\nbreak"),
      Issue(2, 0, "https://ex.com/b", "=1+1", "\tTabbed"),
      Issue(3, 12.5, "https://ex.com/caf\xC3\xA9", "plain", ""),
  };
  // A second severity shows the column comes from each issue, not from the helper's default.
  issues[1].Severity = "critical";
  auto csv = GenerateIssuesCSV(issues);
  ASSERT_TRUE(csv);
  std::string error;
  auto rows = testing::ReadCSVWithPython(*csv, &error);
  ASSERT_TRUE(rows) << error;
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[0], (std::vector<std::string>{"ID", "ImpactScore", "Severity", "Category", "RuleID", "URL",
                                                  "Message", "Details"}));
  EXPECT_EQ((*rows)[1], (std::vector<std::string>{"1", "100.0", "warning", "metadata", "TITLE_MISSING",
                                                  "https://ex.com/a?x=1,2", "Title, \"quoted\"", "line\nbreak"}));
  EXPECT_EQ((*rows)[2], (std::vector<std::string>{"2", "0.0", "critical", "metadata", "TITLE_MISSING",
                                                  "https://ex.com/b", "'=1+1", "'\tTabbed"}));
  EXPECT_EQ((*rows)[3][5], "https://ex.com/caf\xC3\xA9");
  EXPECT_EQ((*rows)[3][6], "plain");
}

}  // namespace
}  // namespace vantrel::exports
