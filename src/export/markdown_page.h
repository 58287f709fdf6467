// A Markdown deliverable (the executive report) as a printable HTML page,
// for saving as PDF. Renders the Markdown the report builders write:
// headings, paragraphs, block quotes, bullet and numbered lists, pipe
// tables with their column alignment, fenced code, thematic breaks, and
// inline code spans, strong and emphasis, backslash escapes and links.
// Every text is HTML-escaped; a link becomes one only when SafeLinkURL
// accepts its target, and the page runs no script and loads nothing.
//
// Pure and safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::exports {

// The page; its title is the first heading's text ("Report" without one).
std::string MarkdownPrintPage(std::string_view markdown);

// The body markup alone.
std::string MarkdownToHTML(std::string_view markdown);

}  // namespace vantrel::exports
