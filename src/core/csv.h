// CSV text in the RFC 4180 form: fields separated by a comma (or another
// separator), records ended by a line feed, and a field quoted only when it
// must be: when it holds the separator, a double quote, a carriage return or
// a line feed. Inner double quotes are doubled.
//
// Spreadsheets run a cell that begins with =, +, -, @, a tab or a carriage
// return as a formula. With guard_formulas set, such a field is written with
// a single quote in front, except in the columns listed in literal_columns
// (numbers the exporter formats itself).
//
// Typical use:
//   std::string out;
//   core::CSVWriter w(out, {.guard_formulas = true, .literal_columns = {0}});
//   if (auto st = w.Write({"1", "=SUM(A1)"}); !st) return core::Fail(st.error());
//   // out == "1,'=SUM(A1)\n"
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vantrel::core {

struct CSVOptions {
  char separator = ',';
  bool crlf = false;  // end records with "\r\n" instead of "\n"
  bool guard_formulas = false;
  std::vector<size_t> literal_columns;  // zero-based columns the guard leaves alone
};

class CSVWriter {
 public:
  // Appends to out, which must outlive the writer.
  explicit CSVWriter(std::string& out, CSVOptions options = {});

  // Appends one record. Fails, writing nothing, when the separator cannot
  // separate fields (a double quote, a carriage return, a line feed or a
  // byte above 0x7F).
  Status Write(std::span<const std::string_view> record);
  Status Write(std::initializer_list<std::string_view> record);
  Status Write(const std::vector<std::string>& record);

  size_t Records() const { return records_; }

 private:
  void AppendField(std::string_view field, bool guard);

  std::string& out_;
  CSVOptions options_;
  std::vector<bool> literal_;  // by column: the formula guard leaves it alone
  size_t records_ = 0;
};

// Whether a spreadsheet would read the text as a formula: it begins with =,
// +, -, @, a tab or a carriage return.
bool LooksLikeFormula(std::string_view field);

}  // namespace vantrel::core
