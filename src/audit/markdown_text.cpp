/*
 * Turns crawled page text into Markdown fragments that cannot start a new block or inject markup.
 * FlattenLine collapses control characters into single spaces and trims the result. MarkdownInline
 * and MarkdownLinkText build on FlattenLine and backslash-escape a fixed character set;
 * MarkdownParagraph adds escapes for block-opening starts. MarkdownLinkTarget percent-encodes
 * instead of escaping.
 */
#include "audit/markdown_text.h"

#include "core/strings.h"

namespace vantrel::audit {

namespace {

// Bytes below 0x20 (tab, CR and LF included) and DEL count as breaks. Bytes from 0x80 upward pass
// through, so UTF-8 sequences stay intact.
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
      // A run of breaks yields one space: "a\r\n\tb" becomes "a b".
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
  // For example, "2024. Review" becomes "2024\. Review". A string made only of digits is left
  // alone.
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
      // Each byte becomes %XY from its high and low nibble: a space (0x20) becomes "%20" and "("
      // (0x28) becomes "%28".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace vantrel::audit
