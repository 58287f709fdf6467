// Outside text (page titles, headings, descriptions, URLs, messages) made
// safe to embed in the Markdown the system writes, so crawled text reads as
// the plain text it is and cannot change the document's structure: no new
// blocks from line breaks, no live markup, no stray backticks, and inside
// tables no pipe that would split a cell.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::core {


// Control characters and line breaks become spaces (runs of them one).
std::string FlattenLine(std::string_view text);

// Flattened, with the inline markup characters \ ` * _ [ ] < > & # |
// backslash-escaped: fit for a heading, a list item or a sentence.
std::string MarkdownInline(std::string_view text);

// MarkdownInline, and a start that would open a block (a list marker, a
// quote, a thematic break, a numbered item, indented code) is neutralised:
// fit to stand as a paragraph of its own.
std::string MarkdownParagraph(std::string_view text);

// Link text for "[text](target)": flattened, with \ [ ] backslash-escaped.
std::string MarkdownLinkText(std::string_view text);

// A link target: white space, control bytes and ( ) < > percent-encoded, so
// the target ends only at its closing parenthesis.
std::string MarkdownLinkTarget(std::string_view url);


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

// The backtick fence for a fenced block holding text: three, or one more
// than the longest run of backticks inside, so the text cannot close it.
std::string MarkdownFence(std::string_view text);

}  // namespace vantrel::core
