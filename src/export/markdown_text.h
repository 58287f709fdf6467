// Outside texts (page titles, URLs, messages) placed into Markdown so that
// they cannot change the document's structure: no line breaks, no stray
// backticks, and inside tables no pipe that would split a cell.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::exports {

// Where a text goes: a table cell, where an unescaped '|' ends the cell, or
// running text on one line.
enum class MarkdownPlace { kLine, kTableCell };

// Plain text: line breaks become spaces; backslashes and backticks (and in
// a table cell pipes) are backslash-escaped, so it renders as written.
std::string MarkdownText(std::string_view text, MarkdownPlace place);

// A code span showing text as written: fenced by more backticks than any
// run inside it, padded when it begins or ends with a backtick. Line breaks
// become spaces; in a table cell each pipe is escaped (a backslash written
// just before a pipe then shows doubled, the one cost of keeping the cell).
std::string MarkdownCode(std::string_view text, MarkdownPlace place);

}  // namespace vantrel::exports
