/*
 * Writes CSV records by appending to the caller's string. The constructor turns literal_columns
 * into one flag per column. Write checks the separator and joins the fields. AppendField decides
 * for each field whether to quote it and whether to put the formula guard's single quote in front.
 */
#include "core/csv.h"

#include <utility>

namespace vantrel::core {

bool LooksLikeFormula(std::string_view field) {
  if (field.empty()) return false;
  switch (field.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

CSVWriter::CSVWriter(std::string& out, CSVOptions options) : out_(out), options_(std::move(options)) {
  for (size_t column : options_.literal_columns) {
    // The flag vector grows to cover the largest listed column; columns past its end are always
    // guarded.
    if (column >= literal_.size()) literal_.resize(column + 1, false);
    literal_[column] = true;
  }
}

Status CSVWriter::Write(std::initializer_list<std::string_view> record) {
  return Write(std::span<const std::string_view>(record.begin(), record.size()));
}

Status CSVWriter::Write(const std::vector<std::string>& record) {
  std::vector<std::string_view> views(record.begin(), record.end());
  return Write(std::span<const std::string_view>(views));
}

Status CSVWriter::Write(std::span<const std::string_view> record) {
  const char sep = options_.separator;
  // The check runs before anything is appended, so a bad separator leaves out untouched and the
  // record count unchanged.
  if (sep == '"' || sep == '\r' || sep == '\n' || static_cast<unsigned char>(sep) >= 0x80) {
    return Fail("csv: invalid field or comment delimiter");
  }
  for (size_t i = 0; i < record.size(); ++i) {
    if (i > 0) out_ += sep;
    const bool guard = options_.guard_formulas && !(i < literal_.size() && literal_[i]);
    AppendField(record[i], guard);
  }
  out_ += options_.crlf ? "\r\n" : "\n";
  ++records_;
  return Ok();
}

void CSVWriter::AppendField(std::string_view field, bool guard) {
  const bool prefix = guard && LooksLikeFormula(field);
  const char sep = options_.separator;
  bool quote = false;
  for (char c : field) {
    // One quote-forcing character is enough to decide, so the scan stops at the first one.
    if (c == '"' || c == '\r' || c == '\n' || c == sep) {
      quote = true;
      break;
    }
  }
  if (!quote) {
    if (prefix) out_ += '\'';
    out_ += field;
    return;
  }
  out_ += '"';
  // Inside quotes the guard's single quote goes after the opening quote: the field =a,b is written
  // as "'=a,b", with the double quotes included.
  if (prefix) out_ += '\'';
  for (char c : field) {
    if (c == '"') out_ += '"';
    out_ += c;
  }
  out_ += '"';
}

}  // namespace vantrel::core
