#include "export/markdown_text.h"

#include <algorithm>

namespace vantrel::exports {

namespace {

// Copies text with every line break (CR, LF or CRLF) turned into one space.
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// A table row is split on every pipe preceded by an even number of
// backslashes, so a pipe after a run of n backslashes needs the run doubled
// and one more backslash to stay inside its cell.
std::string EscapePipes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t run = 0;  // backslashes just written
  for (const char c : text) {
    if (c == '|') {
      out.append(run + 1, '\\');
      run = 0;
    } else {
      run = c == '\\' ? run + 1 : 0;
    }
    out += c;
  }
  return out;
}

size_t LongestBacktickRun(std::string_view text) {
  size_t longest = 0;
  size_t run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace

std::string MarkdownText(std::string_view text, MarkdownPlace place) {
  const std::string line = OneLine(text);
  std::string out;
  out.reserve(line.size() + 8);
  for (const char c : line) {
    if (c == '\\' || c == '`' || (c == '|' && place == MarkdownPlace::kTableCell)) out += '\\';
    out += c;
  }
  return out;
}

std::string MarkdownCode(std::string_view text, MarkdownPlace place) {
  std::string body = OneLine(text);
  if (place == MarkdownPlace::kTableCell) body = EscapePipes(body);
  const std::string fence(LongestBacktickRun(body) + 1, '`');
  if (body.empty()) return fence + " " + fence;
  // The reader strips one space from each side of a span that has text
  // other than spaces; padding keeps a leading or trailing backtick off the
  // fence and real outer spaces visible.
  const bool all_spaces = std::all_of(body.begin(), body.end(), [](char c) { return c == ' '; });
  const bool pad = !all_spaces && (body.front() == '`' || body.back() == '`' ||
                                   (body.front() == ' ' && body.back() == ' '));
  return pad ? fence + " " + body + " " + fence : fence + body + fence;
}

}  // namespace vantrel::exports
