// Page text (titles, headings, descriptions) made safe to embed in Markdown
// the system writes: line breaks cannot open a new block and markup
// characters are escaped, so crawled text reads as the plain text it is.
// Internal to audit.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::audit {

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

}  // namespace vantrel::audit
