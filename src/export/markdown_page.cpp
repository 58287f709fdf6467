/*
 * Turns a restricted set of Markdown into HTML and wraps it in a printable page. MarkdownToHTML
 * splits the input into lines and walks them once. The first trimmed line of each block decides
 * its kind, and that block then consumes its continuation lines. Lines that match no block kind
 * collect into a paragraph, which is emitted when a blank line or any other block begins. The text
 * of every block goes through Inline, which handles escapes, code spans, strong and emphasis
 * toggles and links, and HTML-escapes every other character. MarkdownPrintPage takes its title
 * from the first level-one heading and places the body under the print style sheet.
 */
#include "export/markdown_page.h"

#include <fmt/format.h>

#include <vector>

#include "core/strings.h"
#include "export/agency_brand.h"
#include "export/html_page.h"

namespace vantrel::exports {

namespace {

// The policy meta tag allows nothing but inline styles, and it is placed with the A4 print rules
// so that both reach the page head together.
constexpr std::string_view kStyle = R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<style>
@page { size: A4; margin: 16mm 14mm; }
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 10.5pt; line-height: 1.45; color: #1d2330; margin: 0; }
h1 { font-size: 20pt; margin: 0 0 10pt; color: #0f1b33; }
h2 { font-size: 14pt; margin: 18pt 0 6pt; border-bottom: 1px solid #c9d1de; padding-bottom: 3pt; }
h3 { font-size: 12pt; margin: 12pt 0 4pt; }
h4, h5, h6 { font-size: 10.5pt; margin: 10pt 0 4pt; }
p, ul, ol, blockquote, table, pre { margin: 0 0 8pt; }
blockquote { border-left: 3pt solid #8fa3c2; padding: 2pt 8pt; color: #3b4660; background: #f3f6fa; }
table { border-collapse: collapse; width: 100%; font-size: 9pt; page-break-inside: auto; }
tr { page-break-inside: avoid; }
th, td { border: 1px solid #c9d1de; padding: 3pt 5pt; vertical-align: top; overflow-wrap: break-word; }
th { white-space: nowrap; }
th { background: #eef2f7; }
code { font-family: "DejaVu Sans Mono", monospace; font-size: 8.5pt; background: #f1f3f6; padding: 0 2pt; word-break: break-all; }
pre { background: #f1f3f6; padding: 6pt; white-space: pre-wrap; word-break: break-all; }
pre code { background: none; padding: 0; }
hr { border: 0; border-top: 1px solid #c9d1de; margin: 12pt 0; }
</style>
)";

// Covers the four ASCII punctuation ranges. Only these characters can be backslash-escaped, so
// "\a" keeps its backslash.
bool IsPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Counts the consecutive copies of c starting at at; the result is 0 when at is past the end or
// s[at] differs.
size_t RunOf(std::string_view s, size_t at, char c) {
  size_t n = 0;
  while (at + n < s.size() && s[at + n] == c) ++n;
  return n;
}

std::string Inline(std::string_view s);

// "[text](target)" starting at s[at] == '['; the end after ')' or npos.
size_t LinkEnd(std::string_view s, size_t at, std::string_view& text, std::string_view& target) {
  // depth counts brackets, so in "[a [b] c](x)" the text runs to the matching ']'. A backslash
  // skips the next character, so "\]" never closes the text.
  size_t depth = 0;
  size_t i = at;
  for (; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == '[') ++depth;
    if (s[i] == ']' && --depth == 0) break;
  }
  // The result is npos when there is no closing bracket or no '(' right after it; the caller then
  // treats the '[' as plain text.
  if (i >= s.size() || i + 1 >= s.size() || s[i + 1] != '(') return std::string_view::npos;
  // The target ends at the parenthesis that balances the opening one.
  size_t close = i + 2;
  // Parentheses in the target nest without escapes, e.g. "[a](b(c))" gives the target "b(c)".
  for (size_t open = 1; close < s.size(); ++close) {
    if (s[close] == '(') ++open;
    if (s[close] == ')' && --open == 0) break;
  }
  if (close >= s.size()) return std::string_view::npos;
  text = s.substr(at + 1, i - at - 1);
  target = s.substr(i + 2, close - i - 2);
  return close + 1;
}

// strong and em are toggles, not a parse tree: each marker opens or closes its tag, and any tag
// still open at the end is closed there, so every opened tag gets its closing tag.
std::string Inline(std::string_view s) {
  std::string out;
  bool strong = false;
  bool em = false;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    // A backslash before punctuation emits that character alone. Any other backslash falls through
    // and is printed as text.
    if (c == '\\' && i + 1 < s.size() && IsPunct(s[i + 1])) {
      out += core::HTMLEscape(s.substr(i + 1, 1));
      i += 2;
      continue;
    }
    // A code span closes only at a run of exactly as many backticks as opened it, so "``a`b``"
    // yields the code "a`b". Without a closing run the backticks are printed and the text after
    // them is parsed normally.
    if (c == '`') {
      const size_t n = RunOf(s, i, '`');
      // The closing run of exactly n backticks.
      size_t j = i + n;
      size_t close = std::string_view::npos;
      while (j < s.size()) {
        const size_t k = s.find('`', j);
        if (k == std::string_view::npos) break;
        const size_t m = RunOf(s, k, '`');
        if (m == n) {
          close = k;
          break;
        }
        j = k + m;
      }
      if (close == std::string_view::npos) {
        out += std::string(n, '`');
        i += n;
        continue;
      }
      std::string_view code = s.substr(i + n, close - i - n);
      // Strips one space from each side only when both sides have one, which undoes the padding
      // that MarkdownCode adds around a span beginning or ending with a backtick.
      if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ') code = code.substr(1, code.size() - 2);
      out += "<code>" + core::HTMLEscape(code) + "</code>";
      i = close + n;
      continue;
    }
    // "**" is checked before a single '*', so a double star toggles strong instead of toggling
    // emphasis twice.
    if (c == '*' && i + 1 < s.size() && s[i + 1] == '*') {
      out += strong ? "</strong>" : "<strong>";
      strong = !strong;
      i += 2;
      continue;
    }
    if (c == '*') {
      out += em ? "</em>" : "<em>";
      em = !em;
      ++i;
      continue;
    }
    if (c == '[') {
      std::string_view text;
      std::string_view target;
      if (const size_t end = LinkEnd(s, i, text, target); end != std::string_view::npos) {
        // The label is parsed recursively and may carry formatting. The target is escaped for the
        // attribute, and a target that SafeLinkURL rejects leaves only the label.
        const std::string label = Inline(text);
        if (SafeLinkURL(target)) {
          out += "<a href=\"" + core::HTMLEscape(target) + "\">" + label + "</a>";
        } else {
          out += label;
        }
        i = end;
        continue;
      }
    }
    // Every other character is HTML-escaped one at a time.
    out += core::HTMLEscape(s.substr(i, 1));
    ++i;
  }
  if (em) out += "</em>";
  if (strong) out += "</strong>";
  return out;
}

// The cells of a pipe-table row: split at pipes that no backslash escapes
// and that stand outside code spans.
std::vector<std::string> Cells(std::string_view line) {
  // The leading and trailing pipes are removed, but a trailing "\|" is kept as an escaped pipe
  // belonging to the last cell.
  std::string_view row = core::TrimSpace(line);
  if (row.starts_with('|')) row.remove_prefix(1);
  if (row.ends_with('|') && !row.ends_with("\\|")) row.remove_suffix(1);
  std::vector<std::string> cells;
  std::string cell;
  size_t code_run = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    // Inside a code span the backslash is dropped, because Inline shows code text as written.
    // Outside one, "\|" is kept so that Inline's escape handling prints it as '|'.
    if (c == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      // An escaped pipe is a pipe of the cell's text, also inside code.
      cell += code_run > 0 ? "|" : "\\|";
      ++i;
      continue;
    }
    // code_run holds the length of the opening backtick run, and only a run of equal length closes
    // it, matching the rule Inline uses. i skips the rest of the run, and the loop's increment
    // passes its last backtick.
    if (c == '`') {
      const size_t n = RunOf(row, i, '`');
      if (code_run == 0) code_run = n;
      else if (n == code_run) code_run = 0;
      cell.append(n, '`');
      i += n - 1;
      continue;
    }
    if (c == '|' && code_run == 0) {
      cells.push_back(std::string(core::TrimSpace(cell)));
      cell.clear();
      continue;
    }
    cell += c;
  }
  // The last cell is always pushed, so an empty row yields one empty cell.
  cells.push_back(std::string(core::TrimSpace(cell)));
  return cells;
}

// Requires a leading pipe, at least one dash, and nothing but pipes, colons, spaces and dashes,
// e.g. "| :--- | ---: |".
bool IsAlignmentRow(std::string_view line) {
  std::string_view row = core::TrimSpace(line);
  if (!row.starts_with('|')) return false;
  bool dash = false;
  for (char c : row) {
    if (c == '-') dash = true;
    else if (c != '|' && c != ':' && c != ' ') return false;
  }
  return dash;
}

// ":---:" centres and "---:" aligns right; a left-only or plain cell gets no attribute because
// left is the default.
std::string AlignOf(std::string_view delimiter_cell) {
  const bool left = delimiter_cell.starts_with(':');
  const bool right = delimiter_cell.ends_with(':');
  if (left && right) return " style=\"text-align:center\"";
  if (right) return " style=\"text-align:right\"";
  return "";
}

// "N. " at the start: the length of the marker, else 0.
size_t OrderedMarker(std::string_view line) {
  // Accepts at most nine digits followed by ". ": "12. x" gives 4, while "1.x" and ". x" give 0.
  size_t i = 0;
  while (i < line.size() && i < 9 && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == 0 || i + 1 >= line.size() || line[i] != '.' || line[i + 1] != ' ') return 0;
  return i + 2;
}

}  // namespace

std::string MarkdownToHTML(std::string_view markdown) {
  std::vector<std::string_view> lines;
  // The bound is <=, so input ending in '\n' adds a final empty line and empty input yields one
  // empty line; both only flush the paragraph.
  for (size_t at = 0; at <= markdown.size();) {
    size_t end = markdown.find('\n', at);
    if (end == std::string_view::npos) end = markdown.size();
    std::string_view line = markdown.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  std::string out;
  std::vector<std::string_view> para;
  auto flush_para = [&] {
    if (para.empty()) return;
    std::string text;
    // Paragraph lines are stored raw and trimmed here, then joined with single spaces.
    for (auto l : para) text += (text.empty() ? "" : " ") + std::string(core::TrimSpace(l));
    out += "<p>" + Inline(text) + "</p>\n";
    para.clear();
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view raw = lines[i];
    const std::string_view line = core::TrimSpace(raw);
    if (line.empty()) {
      flush_para();
      continue;
    }
    // Text after the opening fence is ignored. Code lines keep their indentation. The closing line
    // must hold only backticks, at least as many as opened the fence. An unclosed fence runs to
    // the end of the input, and setting i to lines.size() ends the loop.
    if (line.starts_with("```")) {
      flush_para();
      const size_t fence = RunOf(line, 0, '`');
      std::string code;
      size_t j = i + 1;
      for (; j < lines.size(); ++j) {
        const std::string_view l = core::TrimSpace(lines[j]);
        if (RunOf(l, 0, '`') >= fence && l.find_first_not_of('`') == std::string_view::npos) break;
        code += std::string(lines[j]) + "\n";
      }
      out += "<pre><code>" + core::HTMLEscape(code) + "</code></pre>\n";
      i = j;
      continue;
    }
    if (line.starts_with('#')) {
      const size_t level = RunOf(line, 0, '#');
      // One to six '#' followed by a space or the end of the line; "#tag" or seven hashes fall
      // through and become paragraph text.
      if (level <= 6 && (line.size() == level || line[level] == ' ')) {
        flush_para();
        out += fmt::format("<h{0}>{1}</h{0}>\n", level, Inline(core::TrimSpace(line.substr(level))));
        continue;
      }
    }
    if (line == "---" || line == "***" || line == "___") {
      flush_para();
      out += "<hr>\n";
      continue;
    }
    if (line.starts_with('>')) {
      flush_para();
      std::string quote;
      size_t j = i;
      // Consecutive '>' lines join into one quoted paragraph. i becomes j - 1 because the loop
      // increments it again, and the list and table branches do the same.
      for (; j < lines.size() && core::TrimSpace(lines[j]).starts_with('>'); ++j) {
        std::string_view q = core::TrimSpace(lines[j]).substr(1);
        quote += (quote.empty() ? "" : " ") + std::string(core::TrimSpace(q));
      }
      out += "<blockquote><p>" + Inline(quote) + "</p></blockquote>\n";
      i = j - 1;
      continue;
    }
    // The first line decides between ordered and bullet. A line with the other kind of marker, or
    // with none, ends the list. Source numbers are dropped, so the list renumbers from 1. Lines
    // are trimmed, so indentation does not nest lists.
    if (line.starts_with("- ") || line.starts_with("* ") || OrderedMarker(line) > 0) {
      flush_para();
      const bool ordered = OrderedMarker(line) > 0;
      out += ordered ? "<ol>\n" : "<ul>\n";
      size_t j = i;
      for (; j < lines.size(); ++j) {
        const std::string_view l = core::TrimSpace(lines[j]);
        const size_t marker = ordered ? OrderedMarker(l) : (l.starts_with("- ") || l.starts_with("* ")) ? 2 : 0;
        if (marker == 0) break;
        out += "<li>" + Inline(l.substr(marker)) + "</li>\n";
      }
      out += ordered ? "</ol>\n" : "</ul>\n";
      i = j - 1;
      continue;
    }
    // A table needs its alignment row on the very next line. The header sets the column count:
    // extra body cells are dropped and missing ones render empty. The body ends at the first line
    // that does not start with '|'.
    if (line.starts_with('|') && i + 1 < lines.size() && IsAlignmentRow(lines[i + 1])) {
      flush_para();
      const std::vector<std::string> head = Cells(line);
      const std::vector<std::string> align = Cells(lines[i + 1]);
      // Columns beyond the alignment row's cells get no alignment attribute.
      auto attr = [&](size_t c) { return c < align.size() ? AlignOf(align[c]) : std::string(); };
      out += "<table>\n<thead><tr>";
      for (size_t c = 0; c < head.size(); ++c) out += "<th" + attr(c) + ">" + Inline(head[c]) + "</th>";
      out += "</tr></thead>\n<tbody>\n";
      size_t j = i + 2;
      for (; j < lines.size() && core::TrimSpace(lines[j]).starts_with('|'); ++j) {
        const std::vector<std::string> cells = Cells(lines[j]);
        out += "<tr>";
        for (size_t c = 0; c < head.size(); ++c) {
          out += "<td" + attr(c) + ">" + (c < cells.size() ? Inline(cells[c]) : std::string()) + "</td>";
        }
        out += "</tr>\n";
      }
      out += "</tbody>\n</table>\n";
      i = j - 1;
      continue;
    }
    // Any line no block claims joins the current paragraph.
    para.push_back(raw);
  }
  flush_para();
  return out;
}

std::string MarkdownPrintPage(std::string_view markdown) {
  // Only "# " matches, so a "## " heading never sets the title; with no level-one heading the
  // default stays.
  std::string title = "Report";
  for (size_t at = 0; at < markdown.size();) {
    size_t end = markdown.find('\n', at);
    if (end == std::string_view::npos) end = markdown.size();
    const std::string_view line = core::TrimSpace(markdown.substr(at, end - at));
    if (line.starts_with("# ")) {
      title = std::string(core::TrimSpace(line.substr(2)));
      break;
    }
    at = end + 1;
  }
  // The title tag takes text only: the heading's markup characters stay.
  std::string out = OpenHTMLPage(core::HTMLEscape(title), kStyle);
  out += MarkdownToHTML(markdown);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace vantrel::exports
