#include "core/markdown.h"

#include <algorithm>

#include "core/strings.h"

namespace vantrel::core {


namespace {

bool IsBreak(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string EscapeChars(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (specials.find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  return out;
}

}  // namespace

std::string FlattenLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_break = false;
  for (char ch : text) {
    if (IsBreak(static_cast<unsigned char>(ch))) {
      if (!in_break) out += ' ';
      in_break = true;
      continue;
    }
    in_break = false;
    out += ch;
  }
  return std::string(core::TrimSpace(out));
}

std::string MarkdownInline(std::string_view text) { return EscapeChars(FlattenLine(text), "\\`*_[]<>&#|"); }

std::string MarkdownParagraph(std::string_view text) {
  std::string out = MarkdownInline(text);
  // "-", "+" and "=" open lists, breaks and setext underlines; ">" and "*"
  // are already escaped.
  if (!out.empty() && (out[0] == '-' || out[0] == '+' || out[0] == '=' || out[0] == '~')) out.insert(0, 1, '\\');
  // "1." or "1)" opens a numbered list: escape the mark after the digits.
  size_t digits = 0;
  while (digits < out.size() && out[digits] >= '0' && out[digits] <= '9') ++digits;
  if (digits > 0 && digits < out.size() && (out[digits] == '.' || out[digits] == ')')) out.insert(digits, 1, '\\');
  return out;
}

std::string MarkdownLinkText(std::string_view text) { return EscapeChars(FlattenLine(text), "\\[]"); }

std::string MarkdownLinkTarget(std::string_view url) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || ch == '(' || ch == ')' || ch == '<' || ch == '>') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}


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

std::string MarkdownFence(std::string_view text) {
  return std::string(std::max<size_t>(3, LongestBacktickRun(text) + 1), '`');
}

}  // namespace vantrel::core
