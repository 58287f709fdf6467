// Test helpers: Markdown read back the way a GFM reader reads it (lines,
// table cells, code spans, escaped punctuation), so tests can assert what a
// reader sees rather than the escapes that produce it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace vantrel::exports {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  EXPECT_EQ(start, text.size()) << "the text ends with a line feed";
  return out;
}

// The cells of a pipe-table row as a GFM reader splits them: a backslash
// escapes the next character, any other pipe ends a cell; "\|" then stands
// for a pipe inside the cell.
inline std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  size_t i = row.starts_with('|') ? 1 : 0;
  for (; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size()) {
      if (row[i + 1] != '|') cell += '\\';
      cell += row[++i];
    } else if (row[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  if (!cell.empty() && cell.find_first_not_of(' ') != std::string::npos) cells.push_back(cell);
  for (auto& c : cells) {
    c.erase(0, c.find_first_not_of(' '));
    c.erase(c.find_last_not_of(' ') + 1);
  }
  return cells;
}

// What a reader shows of a code span that makes up the whole text.
inline std::string CodeSpan(const std::string& text) {
  const size_t n = text.find_first_not_of('`');
  EXPECT_TRUE(n != std::string::npos && n > 0) << text;
  const std::string fence(n, '`');
  EXPECT_TRUE(text.ends_with(fence) && text.size() >= 2 * n) << text;
  std::string body = text.substr(n, text.size() - 2 * n);
  EXPECT_EQ(body.find(fence), std::string::npos) << "fence closes early in " << text;
  if (body.size() >= 2 && body.front() == ' ' && body.back() == ' ' &&
      body.find_first_not_of(' ') != std::string::npos) {
    body = body.substr(1, body.size() - 2);
  }
  return body;
}

// What a reader shows of plain text: backslash escapes of punctuation dropped.
inline std::string Rendered(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && std::ispunct(static_cast<unsigned char>(text[i + 1]))) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace vantrel::exports
