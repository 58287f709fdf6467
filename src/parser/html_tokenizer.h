// A streaming HTML5 tokenizer: turns a document into text, tag, comment and
// doctype tokens without building a tree, following the tokenization rules
// browsers use (raw-text and RCDATA elements, script escapes, character
// references, comments, bogus comments, CDATA in SVG/MathML).
//
// What callers get:
// - Tag and attribute names in ASCII lower case. Every attribute of a start
//   tag is kept in source order, duplicates included; Attribute() answers
//   with the first, as a browser would.
// - Text and attribute values with character references decoded, CR LF and
//   CR turned into LF, NUL dropped from ordinary text (U+FFFD elsewhere), and
//   invalid UTF-8 replaced with U+FFFD: every string is valid UTF-8.
// - A text token holds the whole run of character data between two markup
//   tokens, so "AT&amp;T" or "a < b" arrive in one piece.
// - A tag cut off by the end of input is dropped, as browsers drop it.
//
// Token data points into the input or into the tokenizer's own buffers and
// stays valid until the next call to Next(). The tokenizer allocates only
// when a buffer must grow; plain text and values are views into the input.
//
//   HtmlTokenizer tok(html);
//   for (const HtmlToken* t = &tok.Next(); t->type != TokenType::kEndOfFile; t = &tok.Next()) {...}
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/html_tags.h"
#include "parser/html_text_decoder.h"

namespace vantrel::parser {

enum class TokenType : uint8_t {
  kText,
  kStartTag,
  kEndTag,
  kSelfClosingTag,  // a start tag written with "/>"
  kComment,
  kDoctype,
  kEndOfFile,
};

struct HtmlAttribute {
  std::string_view name;   // lower case
  std::string_view value;  // decoded, not trimmed
};

struct HtmlToken {
  TokenType type = TokenType::kEndOfFile;
  TagId tag = TagId::kOther;  // for tag tokens
  // Text, tag name (lower case), comment text, or doctype name (lower case).
  std::string_view data;
  std::span<const HtmlAttribute> attributes;  // start and self-closing tags only

  // Value of the first attribute with this lower-case name.
  std::optional<std::string_view> Attribute(std::string_view name) const;
};

class HtmlTokenizer {
 public:
  explicit HtmlTokenizer(std::string_view input);

  HtmlTokenizer(const HtmlTokenizer&) = delete;
  HtmlTokenizer& operator=(const HtmlTokenizer&) = delete;

  // The next token; kEndOfFile once the input is used up, and from then on.
  const HtmlToken& Next();

 private:
  // How the text after the last tag is read.
  enum class State : uint8_t { kData, kRcdata, kRawText, kScriptData, kPlainText };
  // A piece of tag data: a range of the input or of the tag arena.
  struct Slice {
    size_t offset = 0;
    size_t length = 0;
    bool in_arena = false;
  };
  enum class MarkupResult : uint8_t { kToken, kEndOfInput };

  const HtmlToken& ScanData();
  const HtmlToken& ScanRawText();
  const HtmlToken& FinishText(bool markup_pending);

  void AddText(size_t begin, size_t end, TextMode mode);
  MarkupResult ParseTag(size_t lt, bool is_end);
  void ParseComment(size_t begin);
  void ParseBogusComment(size_t begin);
  void ParseDoctype(size_t begin);
  void SetMarkupData(TokenType type, size_t begin, size_t end);
  // Index of the first byte at or after i whose class is in end_class;
  // `rewrite` tells whether a byte before it must be rewritten in a name.
  size_t ScanName(size_t i, uint8_t end_class, bool& rewrite) const;
  Slice NameSlice(size_t begin, size_t end, bool rewrite);
  Slice ValueSlice(size_t begin, size_t end);
  std::string_view View(const Slice& s) const {
    return s.in_arena ? std::string_view(arena_).substr(s.offset, s.length)
                      : input_.substr(s.offset, s.length);
  }
  void EnterRawText(State state, std::string_view end_name);
  void AfterStartTag(TagId id, bool self_closing);
  void AfterEndTag(TagId id);

  bool StartsAt(size_t pos, std::string_view literal) const;
  bool StartsAtFold(size_t pos, std::string_view lower_literal) const;
  size_t FindRawTextEnd(size_t from) const;
  size_t FindScriptEnd(size_t from) const;
  bool IsEndTagOf(size_t lt, std::string_view name) const;

  std::string_view input_;
  size_t pos_ = 0;
  State state_ = State::kData;
  std::string_view raw_end_name_;  // element whose end tag closes the raw text
  int foreign_depth_ = 0;          // nesting of svg/math elements
  bool markup_pending_ = false;    // markup_ holds a token to hand out next

  HtmlToken text_;
  std::string text_buf_;
  bool text_in_buf_ = false;

  HtmlToken markup_;
  std::string arena_;
  Slice name_slice_;
  std::vector<std::pair<Slice, Slice>> attr_slices_;
  std::vector<HtmlAttribute> attrs_;

  HtmlToken eof_;
};

}  // namespace vantrel::parser
