/*
 * Checks CSVWriter output byte for byte. It covers which fields get quoted and how inner quotes
 * double, the optional formula guard and its per-column exemption, CR LF line ends and the record
 * count, and a custom separator and the separators Write refuses. It ends by checking that
 * Python's csv reader recovers the same records. Each case writes into a local string, so the
 * expected text includes the record's line end. Each parameterised case carries a name that
 * becomes the suffix of its test name.
 */
#include "core/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/python_csv.h"

namespace vantrel::core {
namespace {

// One single-field record: the field to write and its exact written form without the line end,
// which the test appends.
struct FieldCase {
  const char* name;
  std::string field;
  std::string written;  // the field as written, alone on its record
};

class CSVFieldTest : public ::testing::TestWithParam<FieldCase> {};

// In these cases only a comma, a double quote, LF or CR forces quoting. Leading spaces, semicolons
// and UTF-8 bytes pass through unquoted, and an empty field writes as nothing at all.
TEST_P(CSVFieldTest, WritesQuotedOnlyWhenNeeded) {
  const auto& c = GetParam();
  std::string out;
  CSVWriter w(out);
  ASSERT_TRUE(w.Write({c.field}));
  EXPECT_EQ(out, c.written + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CSVFieldTest,
    ::testing::Values(FieldCase{"plain", "abc", "abc"}, FieldCase{"empty", "", ""},
                      FieldCase{"comma", "a,b", "\"a,b\""}, FieldCase{"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
                      FieldCase{"line_feed", "a\nb", "\"a\nb\""}, FieldCase{"carriage_return", "a\rb", "\"a\rb\""},
                      FieldCase{"leading_space_unquoted", " a", " a"}, FieldCase{"semicolon", "a;b", "a;b"},
                      FieldCase{"utf8", "caf\xC3\xA9", "caf\xC3\xA9"},
                      // Without the guard, formula-like fields are written as they are.
                      FieldCase{"formula_unguarded", "=1+1", "=1+1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Same shape as FieldCase, with written holding the guarded output.
struct GuardCase {
  const char* name;
  std::string field;
  std::string written;
};

class CSVGuardTest : public ::testing::TestWithParam<GuardCase> {};

// With guard_formulas, a field starting with =, +, -, @, tab or CR gets a leading apostrophe, and
// the prefixed text is then quoted by the usual rules. So =A1,B1 becomes "'=A1,B1", and an
// embedded quote is doubled after the apostrophe. An = later in the field, or an empty field,
// leaves the field unchanged.
TEST_P(CSVGuardTest, PrefixesFormulaFields) {
  const auto& c = GetParam();
  std::string out;
  CSVWriter w(out, {.guard_formulas = true});
  ASSERT_TRUE(w.Write({c.field}));
  EXPECT_EQ(out, c.written + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Guard, CSVGuardTest,
    ::testing::Values(GuardCase{"equals", "=SUM(A1:A2)", "'=SUM(A1:A2)"}, GuardCase{"plus", "+1", "'+1"},
                      GuardCase{"minus", "-1", "'-1"}, GuardCase{"at", "@cmd", "'@cmd"},
                      GuardCase{"tab", "\tx", "'\tx"}, GuardCase{"carriage_return", "\rx", "\"'\rx\""},
                      GuardCase{"equals_with_comma", "=A1,B1", "\"'=A1,B1\""},
                      GuardCase{"equals_with_quote", "=\"x\"", "\"'=\"\"x\"\"\""},
                      GuardCase{"inner_equals_stays", "a=b", "a=b"}, GuardCase{"plain", "https://a/b", "https://a/b"},
                      GuardCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// literal_columns lists zero-based column indexes that skip the guard: column 0 keeps -1.5 as it
// is, while column 1 gets the apostrophe.
TEST(CSVWriter, LiteralColumnsSkipTheGuard) {
  std::string out;
  CSVWriter w(out, {.guard_formulas = true, .literal_columns = {0}});
  ASSERT_TRUE(w.Write({"-1.5", "-1.5"}));
  EXPECT_EQ(out, "-1.5,'-1.5\n");
}

// crlf ends every record with CR LF, and Records counts the records written, here two.
TEST(CSVWriter, RecordsAndLineEnds) {
  std::string out;
  CSVWriter w(out, {.crlf = true});
  ASSERT_TRUE(w.Write(std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(w.Write({"c"}));
  EXPECT_EQ(out, "a,b\r\nc\r\n");
  EXPECT_EQ(w.Records(), 2u);
}

TEST(CSVWriter, OtherSeparator) {
  std::string out;
  CSVWriter w(out, {.separator = ';'});
  ASSERT_TRUE(w.Write({"a;b", "c,d"}));
  EXPECT_EQ(out, "\"a;b\";c,d\n");
}

// Each refused separator makes Write fail with the same message and leave out empty, so the check
// runs before any byte is written. 0xC3 stands for a non-ASCII byte.
TEST(CSVWriter, RefusesSeparatorsThatCannotSeparate) {
  for (char sep : {'"', '\n', '\r', static_cast<char>(0xC3)}) {
    std::string out;
    CSVWriter w(out, {.separator = sep});
    auto st = w.Write({"a", "b"});
    ASSERT_FALSE(st) << int(sep);
    EXPECT_EQ(st.error().Message(), "csv: invalid field or comment delimiter");
    EXPECT_EQ(out, "");
  }
}

// What the writer writes, Python's csv reader reads back field for field.
TEST(CSVWriter, PythonReadsItBack) {
  // Embedded CR LF, an empty field, a field made only of quotes, edge spaces and multi-byte UTF-8
  // must all survive the round trip unchanged.
  const std::vector<std::vector<std::string>> records = {
      {"ID", "Text"},
      {"1", "plain"},
      {"2", "comma, inside"},
      {"3", "quote \" inside"},
      {"4", "line\nfeed and \r\n crlf"},
      {"5", ""},
      {"6", "\"\""},
      {"7", " leading and trailing "},
      {"8", "caf\xC3\xA9 \xE2\x9C\x93"},
  };
  std::string out;
  CSVWriter w(out);
  for (const auto& r : records) ASSERT_TRUE(w.Write(r));
  std::string error;
  // On failure, error carries the reader's message, which the assertion prints.
  auto rows = testing::ReadCSVWithPython(out, &error);
  ASSERT_TRUE(rows) << error;
  EXPECT_EQ(*rows, records);
}

}  // namespace
}  // namespace vantrel::core
