/*
 * Turns an input held by view into a stream of tokens, one per Next() call, with pos_ as the only
 * read cursor. In the data state ScanData collects character data through AddText up to the next
 * markup; ParseTag, ParseComment, ParseBogusComment or ParseDoctype then fill markup_ and move
 * pos_ past it. FinishText hands out the text first and keeps the markup pending for the following
 * call. After a start tag, AfterStartTag may switch state_ so the next call goes through
 * ScanRawText, which finds the closing end tag with FindRawTextEnd or FindScriptEnd. Text is
 * decoded into text_buf_ and tag data into arena_ only when it differs from the input. Both
 * buffers are reused, which is why token data lasts only until the next call.
 */
#include "parser/html_tokenizer.h"

#include <array>
#include <cstring>


namespace vantrel::parser {
namespace {

inline bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
}

inline bool IsAsciiAlpha(char c) {
  // Setting bit 0x20 folds upper case onto lower case: 'Q' (0x51) becomes 'q' (0x71). Non-letters
  // land outside 'a'..'z', so they still fail the range test.
  const char l = static_cast<char>(c | 0x20);
  return l >= 'a' && l <= 'z';
}

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Byte classes inside a tag: what ends a tag name, an attribute name or an
// unquoted value, and which name bytes need rewriting (upper case, NUL,
// non-ASCII).
enum : uint8_t {
  kEndsTagName = 1,    // white space, '/', '>'
  kEndsAttrName = 2,   // white space, '/', '>', '='
  kEndsUnquoted = 4,   // white space, '>'
  kRewriteInName = 8,  // 'A'..'Z', NUL, 0x80..0xFF
};
// A byte may carry several classes, so one lookup answers each of the three "does this end it"
// questions and the rewrite question.
constexpr std::array<uint8_t, 256> MakeTagByteClasses() {
  std::array<uint8_t, 256> t{};
  for (unsigned char c : {' ', '\n', '\t', '\f', '\r'}) t[c] = kEndsTagName | kEndsAttrName | kEndsUnquoted;
  t['/'] = kEndsTagName | kEndsAttrName;
  t['>'] = kEndsTagName | kEndsAttrName | kEndsUnquoted;
  t['='] = kEndsAttrName;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kRewriteInName;
  t[0] = kRewriteInName;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kRewriteInName;
  return t;
}
constexpr std::array<uint8_t, 256> kTagByte = MakeTagByteClasses();

// Start tags that end SVG/MathML content and return to HTML parsing.
bool BreaksOutOfForeign(TagId id, std::span<const HtmlAttribute> attrs) {
  switch (id) {
    case TagId::kB: case TagId::kBig: case TagId::kBlockquote: case TagId::kBody:
    case TagId::kBr: case TagId::kCenter: case TagId::kCode: case TagId::kDd:
    case TagId::kDiv: case TagId::kDl: case TagId::kDt: case TagId::kEm:
    case TagId::kEmbed: case TagId::kH1: case TagId::kH2: case TagId::kH3:
    case TagId::kH4: case TagId::kH5: case TagId::kH6: case TagId::kHead:
    case TagId::kHr: case TagId::kI: case TagId::kImg: case TagId::kLi:
    case TagId::kListing: case TagId::kMenu: case TagId::kMeta: case TagId::kNobr:
    case TagId::kOl: case TagId::kP: case TagId::kPre: case TagId::kRuby:
    case TagId::kS: case TagId::kSmall: case TagId::kSpan: case TagId::kStrong:
    case TagId::kStrike: case TagId::kSub: case TagId::kSup: case TagId::kTable:
    case TagId::kTt: case TagId::kU: case TagId::kUl: case TagId::kVar:
      return true;
    // Attribute names are already lower case here, because attrs_ is built by ParseTag from
    // rewritten names.
    case TagId::kFont:
      for (const HtmlAttribute& a : attrs) {
        if (a.name == "color" || a.name == "face" || a.name == "size") return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

// A linear scan that returns the earliest match, so a duplicated attribute resolves to its first
// occurrence.
std::optional<std::string_view> HtmlToken::Attribute(std::string_view name) const {
  for (const HtmlAttribute& a : attributes) {
    if (a.name == name) return a.value;
  }
  return std::nullopt;
}

// Only data changes in text_ and eof_ afterwards; their types are set once here.
HtmlTokenizer::HtmlTokenizer(std::string_view input) : input_(input) {
  text_.type = TokenType::kText;
  eof_.type = TokenType::kEndOfFile;
}

const HtmlToken& HtmlTokenizer::Next() {
  // A markup token found behind a text run was held back by FinishText; it is returned now without
  // scanning.
  if (markup_pending_) {
    markup_pending_ = false;
    return markup_;
  }
  // Every scan path that yields eof_ first moves pos_ to the end of the input, so this loop stops
  // there.
  while (pos_ < input_.size()) {
    // Each text token starts empty and as a view; AddText decides whether it must move into
    // text_buf_.
    text_.data = {};
    text_in_buf_ = false;
    const HtmlToken& t = state_ == State::kData ? ScanData() : ScanRawText();
    if (t.type != TokenType::kEndOfFile) return t;
  }
  return eof_;
}

// When the run is empty, the markup is returned directly and nothing is left pending. For example,
// "a<b>" yields "a" now and "<b>" on the next call, while "<b>" alone yields the tag at once.
const HtmlToken& HtmlTokenizer::FinishText(bool markup_pending) {
  if (!text_.data.empty()) {
    markup_pending_ = markup_pending;
    return text_;
  }
  return markup_pending ? markup_ : eof_;
}

bool HtmlTokenizer::StartsAt(size_t pos, std::string_view literal) const {
  // Checking pos <= size first keeps size - pos from wrapping around.
  return pos <= input_.size() && input_.size() - pos >= literal.size() &&
         std::memcmp(input_.data() + pos, literal.data(), literal.size()) == 0;
}

bool HtmlTokenizer::StartsAtFold(size_t pos, std::string_view lower_literal) const {
  if (pos > input_.size() || input_.size() - pos < lower_literal.size()) return false;
  for (size_t k = 0; k < lower_literal.size(); ++k) {
    if (LowerAscii(input_[pos + k]) != lower_literal[k]) return false;
  }
  return true;
}

// seg and search differ because a '<' that starts no markup stays inside the text. In "a < b<i>"
// the first '<' only moves search forward, and AddText(0, 5) then gives "a < b".
const HtmlToken& HtmlTokenizer::ScanData() {
  const size_t n = input_.size();
  const char* data = input_.data();
  size_t seg = pos_;     // start of the text not yet added
  size_t search = pos_;  // where to look for the next '<'
  const TextMode mode = TextMode::kData;
  for (;;) {
    const void* hit = search < n ? std::memchr(data + search, '<', n - search) : nullptr;
    if (hit == nullptr) {
      AddText(seg, n, mode);
      pos_ = n;
      return FinishText(false);
    }
    const size_t lt = static_cast<const char*>(hit) - data;
    if (lt + 1 >= n) {  // a '<' at the very end is text
      AddText(seg, n, mode);
      pos_ = n;
      return FinishText(false);
    }
    const char c = input_[lt + 1];
    // "</" counts as an end tag only before a letter; "</3" becomes a bogus comment below.
    const bool end_tag = c == '/' && lt + 2 < n && IsAsciiAlpha(input_[lt + 2]);
    if (IsAsciiAlpha(c) || end_tag) {
      AddText(seg, lt, mode);
      // The text before a cut-off tag is kept, while the tag itself is dropped and the input
      // treated as used up.
      if (ParseTag(lt, end_tag) == MarkupResult::kEndOfInput) {
        pos_ = n;
        return FinishText(false);
      }
      return FinishText(true);
    }
    if (c == '/') {
      if (lt + 2 >= n) {  // "</" at the very end is text
        AddText(seg, n, mode);
        pos_ = n;
        return FinishText(false);
      }
      if (input_[lt + 2] == '>') {  // "</>" is dropped
        AddText(seg, lt, mode);
        seg = search = lt + 3;
        continue;
      }
      AddText(seg, lt, mode);
      // The bogus comment starts after "</", so "</ x>" yields the comment " x".
      ParseBogusComment(lt + 2);
      return FinishText(true);
    }
    if (c == '!') {
      const size_t d = lt + 2;
      AddText(seg, lt, mode);
      if (StartsAt(d, "--")) {
        ParseComment(d + 2);
      } else if (StartsAtFold(d, "doctype")) {
        ParseDoctype(d + 7);
      } else if (foreign_depth_ > 0 && StartsAt(d, "[CDATA[")) {
        // Character data inside SVG/MathML: joins the surrounding text.
        const size_t begin = d + 7;
        const size_t close = input_.find("]]>", begin);
        if (close == std::string_view::npos) {
          AddText(begin, n, TextMode::kRaw);
          pos_ = n;
          return FinishText(false);
        }
        // CDATA content joins the running text, and seg moves past "]]>". Inside svg,
        // "a<![CDATA[b]]>c" therefore arrives as the single text "abc".
        AddText(begin, close, TextMode::kRaw);
        seg = search = close + 3;
        continue;
      } else {
        ParseBogusComment(d);
      }
      return FinishText(true);
    }
    if (c == '?') {
      AddText(seg, lt, mode);
      // Starting at lt + 1 keeps the '?': "<?xml?>" yields the comment "?xml?".
      ParseBogusComment(lt + 1);
      return FinishText(true);
    }
    search = lt + 1;  // any other '<' is text
  }
}

// kData never reaches this function, since Next sends that state to ScanData. kPlainText keeps end
// at the input size, so everything after <plaintext> is one text token.
const HtmlToken& HtmlTokenizer::ScanRawText() {
  const size_t n = input_.size();
  size_t end = n;
  TextMode mode = TextMode::kRaw;
  switch (state_) {
    case State::kRcdata:
      end = FindRawTextEnd(pos_);
      mode = TextMode::kRcdata;
      break;
    case State::kRawText:
      end = FindRawTextEnd(pos_);
      break;
    case State::kScriptData:
      end = FindScriptEnd(pos_);
      break;
    case State::kPlainText:
    case State::kData:
      break;
  }
  AddText(pos_, end, mode);
  if (end >= n) {
    pos_ = n;
    return FinishText(false);
  }
  // The state returns to data whether or not the end tag turns out complete; an incomplete one
  // ends the input anyway.
  state_ = State::kData;
  if (ParseTag(end, true) == MarkupResult::kEndOfInput) {
    pos_ = n;
    return FinishText(false);
  }
  return FinishText(true);
}

// A first segment that needs no decoding stays a view into the input. Since two separate views
// cannot be joined, a second segment forces the first one into text_buf_: in "a</>b" the text
// becomes "a" then "ab".
void HtmlTokenizer::AddText(size_t begin, size_t end, TextMode mode) {
  if (begin >= end) return;
  std::string_view s = input_.substr(begin, end - begin);
  if (!text_in_buf_) {
    // plain stays 0 when text is already held, so the held view is always copied before appending.
    const size_t plain = text_.data.empty() ? PlainPrefixLength(s, mode) : 0;
    if (plain == s.size()) {
      text_.data = s;
      return;
    }
    // Copy what is known to be plain, decode the rest.
    text_buf_.assign(text_.data);
    text_buf_.append(s.substr(0, plain));
    s.remove_prefix(plain);
    text_in_buf_ = true;
  }
  AppendDecodedText(text_buf_, s, mode);
  // Re-pointed after every append, because growing text_buf_ may move its storage.
  text_.data = text_buf_;
}

bool HtmlTokenizer::IsEndTagOf(size_t lt, std::string_view name) const {
  const size_t n = input_.size();
  // A byte must follow the name so the delimiter can be checked. This means "</title" at the very
  // end is not an end tag.
  if (lt + 2 + name.size() >= n || input_[lt + 1] != '/') return false;
  if (!StartsAtFold(lt + 2, name)) return false;
  const char after = input_[lt + 2 + name.size()];
  return IsHtmlSpace(after) || after == '/' || after == '>';
}

size_t HtmlTokenizer::FindRawTextEnd(size_t from) const {
  const size_t n = input_.size();
  const char* data = input_.data();
  for (size_t i = from; i < n;) {
    const void* hit = std::memchr(data + i, '<', n - i);
    if (hit == nullptr) break;
    const size_t lt = static_cast<const char*>(hit) - data;
    if (IsEndTagOf(lt, raw_end_name_)) return lt;
    i = lt + 1;
  }
  return n;
}

// Script text ends at "</script" except inside an escaped "<!-- ... -->"
// block that itself opened a "<script": there the first "</script" only
// leaves the nested part (the double-escaped state of HTML tokenization).
size_t HtmlTokenizer::FindScriptEnd(size_t from) const {
  const size_t n = input_.size();
  const char* data = input_.data();
  enum class Mode { kNormal, kEscaped, kDoubleEscaped } mode = Mode::kNormal;
  int dashes = 0;  // consecutive '-' just read inside an escaped block
  // The length of the run of ASCII letters at position p.
  auto letters_at = [&](size_t p) {
    size_t q = p;
    while (q < n && IsAsciiAlpha(input_[q])) ++q;
    return q - p;
  };
  auto is_script_word = [&](size_t p, size_t len) {
    return len == 6 && StartsAtFold(p, "script") && p + len < n &&
           (IsHtmlSpace(input_[p + len]) || input_[p + len] == '/' || input_[p + len] == '>');
  };

  size_t i = from;
  while (i < n) {
    if (mode == Mode::kNormal) {
      const void* hit = std::memchr(data + i, '<', n - i);
      if (hit == nullptr) return n;
      const size_t lt = static_cast<const char*>(hit) - data;
      if (IsEndTagOf(lt, "script")) return lt;
      if (StartsAt(lt + 1, "!--")) {
        mode = Mode::kEscaped;
        // Starting with two dashes lets "<!-->" close the escaped block right away.
        dashes = 2;
        i = lt + 4;
      } else {
        i = lt + 1;
      }
      continue;
    }
    const char c = input_[i];
    if (c == '-') {
      ++dashes;
      ++i;
      continue;
    }
    if (c == '>' && dashes >= 2) {  // "-->" closes the escaped block
      mode = Mode::kNormal;
      dashes = 0;
      ++i;
      continue;
    }
    dashes = 0;
    if (c != '<') {
      ++i;
      continue;
    }
    if (mode == Mode::kEscaped) {
      if (IsEndTagOf(i, "script")) return i;
      const size_t len = letters_at(i + 1);
      if (is_script_word(i + 1, len)) {
        mode = Mode::kDoubleEscaped;
        // Skips the '<', the word and the delimiter after it; "<script>" moves i by 8.
        i += 1 + len + 1;
      } else {
        i += 1 + len;
      }
    } else {  // double-escaped: "</script" goes back to escaped
      if (i + 1 < n && input_[i + 1] == '/') {
        const size_t len = letters_at(i + 2);
        if (is_script_word(i + 2, len)) {
          mode = Mode::kEscaped;
          i += 2 + len + 1;
        } else {
          i += 2 + len;
        }
      } else {
        ++i;
      }
    }
  }
  return n;
}

// OR-ing the classes of every byte lets one pass both find the end and tell whether any byte needs
// rewriting.
size_t HtmlTokenizer::ScanName(size_t i, uint8_t end_class, bool& rewrite) const {
  uint8_t seen = 0;
  while (i < input_.size()) {
    const uint8_t cls = kTagByte[static_cast<unsigned char>(input_[i])];
    if (cls & end_class) break;
    seen |= cls;
    ++i;
  }
  rewrite = (seen & kRewriteInName) != 0;
  return i;
}

// The arena is addressed by offset, not pointer, because later appends may move it; View resolves
// the offset only after the tag is complete. A rewritten name is decoded in raw mode, then
// lowered.
HtmlTokenizer::Slice HtmlTokenizer::NameSlice(size_t begin, size_t end, bool rewrite) {
  if (!rewrite) return {begin, end - begin, false};
  const size_t off = arena_.size();
  AppendDecodedText(arena_, input_.substr(begin, end - begin), TextMode::kRaw);
  for (size_t i = off; i < arena_.size(); ++i) arena_[i] = LowerAscii(arena_[i]);
  return {off, arena_.size() - off, true};
}

// Only the part past the plain prefix is decoded; the prefix is copied as it is.
HtmlTokenizer::Slice HtmlTokenizer::ValueSlice(size_t begin, size_t end) {
  const std::string_view s = input_.substr(begin, end - begin);
  const size_t plain = PlainPrefixLength(s, TextMode::kAttribute);
  if (plain == s.size()) return {begin, end - begin, false};
  const size_t off = arena_.size();
  arena_.append(s.substr(0, plain));
  AppendDecodedText(arena_, s.substr(plain), TextMode::kAttribute);
  return {off, arena_.size() - off, true};
}

HtmlTokenizer::MarkupResult HtmlTokenizer::ParseTag(size_t lt, bool is_end) {
  const size_t n = input_.size();
  const char* data = input_.data();
  size_t i = lt + (is_end ? 2 : 1);
  const size_t name_begin = i;
  bool rewrite_name = false;
  i = ScanName(i, kEndsTagName, rewrite_name);
  // A name with no delimiter after it means the tag is cut off; in that case nothing has been
  // written to the arena yet.
  if (i >= n) return MarkupResult::kEndOfInput;

  // Reset per tag, so views from the previous markup token into the arena end here.
  arena_.clear();
  attr_slices_.clear();
  const Slice name = NameSlice(name_begin, i, rewrite_name);
  bool self_closing = false;
  for (;;) {
    while (i < n && IsHtmlSpace(input_[i])) ++i;
    if (i >= n) return MarkupResult::kEndOfInput;
    if (input_[i] == '>') {
      ++i;
      break;
    }
    // A '/' not followed by '>' is skipped like white space: "<a/b>" has the attribute "b".
    if (input_[i] == '/') {
      ++i;
      if (i >= n) return MarkupResult::kEndOfInput;
      if (input_[i] == '>') {
        self_closing = true;
        ++i;
        break;
      }
      continue;
    }
    // Attribute name; its first character may be anything, even '='.
    const size_t attr_begin = i;
    // The first byte is classed on its own because ScanName starts after it. A leading '=' thus
    // stays in the name: "<a =x>" has an attribute "=x" with an empty value.
    bool rewrite_attr = kTagByte[static_cast<unsigned char>(input_[i])] & kRewriteInName;
    bool rewrite_rest = false;
    i = ScanName(i + 1, kEndsAttrName, rewrite_rest);
    rewrite_attr = rewrite_attr || rewrite_rest;
    const size_t attr_end = i;
    while (i < n && IsHtmlSpace(input_[i])) ++i;
    if (i >= n) return MarkupResult::kEndOfInput;
    size_t value_begin = i, value_end = i;
    if (input_[i] == '=') {
      ++i;
      while (i < n && IsHtmlSpace(input_[i])) ++i;
      if (i >= n) return MarkupResult::kEndOfInput;
      const char q = input_[i];
      if (q == '"' || q == '\'') {
        // A quoted value runs to the next matching quote, '>' included. Without that quote, the
        // tag is cut off.
        const void* close = std::memchr(data + i + 1, q, n - i - 1);
        if (close == nullptr) return MarkupResult::kEndOfInput;
        value_begin = i + 1;
        value_end = static_cast<const char*>(close) - data;
        i = value_end + 1;
      } else if (q != '>') {
        value_begin = i;
        while (i < n && !(kTagByte[static_cast<unsigned char>(input_[i])] & kEndsUnquoted)) ++i;
        if (i >= n) return MarkupResult::kEndOfInput;
        value_end = i;
      }
    }
    // Attributes of end tags are read only to find where the tag ends; none are kept.
    if (!is_end) {
      // Slices are made after the whole attribute is known to be complete.
      Slice attr_name = NameSlice(attr_begin, attr_end, rewrite_attr);
      Slice attr_value = value_begin < value_end ? ValueSlice(value_begin, value_end) : Slice{};
      attr_slices_.emplace_back(attr_name, attr_value);
    }
  }
  pos_ = i;

  markup_.type = is_end ? TokenType::kEndTag
                        : (self_closing ? TokenType::kSelfClosingTag : TokenType::kStartTag);
  // Views are taken only now, after the last arena append of this tag.
  markup_.data = View(name);
  markup_.tag = LookupTag(markup_.data);
  attrs_.clear();
  for (const auto& [attr_name, attr_value] : attr_slices_) {
    attrs_.push_back({View(attr_name), View(attr_value)});
  }
  markup_.attributes = attrs_;
  if (is_end) {
    AfterEndTag(markup_.tag);
  } else {
    AfterStartTag(markup_.tag, self_closing);
  }
  return MarkupResult::kToken;
}

// Comment and doctype text is decoded in raw mode, so references stay literal.
void HtmlTokenizer::SetMarkupData(TokenType type, size_t begin, size_t end) {
  arena_.clear();
  markup_.type = type;
  markup_.tag = TagId::kOther;
  markup_.attributes = {};
  const std::string_view s = input_.substr(begin, end - begin);
  const size_t plain = PlainPrefixLength(s, TextMode::kRaw);
  if (plain == s.size()) {
    markup_.data = s;
  } else {
    arena_.append(s.substr(0, plain));
    AppendDecodedText(arena_, s.substr(plain), TextMode::kRaw);
    markup_.data = arena_;
  }
}

void HtmlTokenizer::ParseComment(size_t begin) {
  const size_t n = input_.size();
  // "<!-->" and "<!--->" are complete, empty comments.
  if (StartsAt(begin, ">")) {
    SetMarkupData(TokenType::kComment, begin, begin);
    pos_ = begin + 1;
    return;
  }
  // "->" here means the input was "<!--->".
  if (StartsAt(begin, "->")) {
    SetMarkupData(TokenType::kComment, begin, begin);
    pos_ = begin + 2;
    return;
  }
  // The comment ends at the first "-->" or "--!>".
  for (size_t q = begin;;) {
    // q moves one byte at a time so overlapping dashes are found: "a--->" fails at index 1, then
    // matches at 2, and the comment becomes "a-".
    q = input_.find("--", q);
    if (q == std::string_view::npos) {
      // An unclosed comment runs to the end and is still handed out, unlike a cut-off tag.
      SetMarkupData(TokenType::kComment, begin, n);
      pos_ = n;
      return;
    }
    if (StartsAt(q + 2, ">") || StartsAt(q + 2, "!>")) {
      SetMarkupData(TokenType::kComment, begin, q);
      pos_ = q + (input_[q + 2] == '>' ? 3 : 4);
      return;
    }
    ++q;
  }
}

void HtmlTokenizer::ParseBogusComment(size_t begin) {
  const size_t n = input_.size();
  // A bogus comment ends at the first '>', or at the end of the input.
  const size_t gt = begin < n ? input_.find('>', begin) : std::string_view::npos;
  const size_t end = gt == std::string_view::npos ? n : gt;
  SetMarkupData(TokenType::kComment, begin, end);
  pos_ = gt == std::string_view::npos ? n : gt + 1;
}

void HtmlTokenizer::ParseDoctype(size_t begin) {
  const size_t n = input_.size();
  const size_t gt = begin < n ? input_.find('>', begin) : std::string_view::npos;
  const size_t end = gt == std::string_view::npos ? n : gt;
  // Only the first word after "doctype", with white space skipped, is kept: "<!DOCTYPE HTML PUBLIC
  // ...>" gives "html".
  size_t b = begin;
  while (b < end && IsHtmlSpace(input_[b])) ++b;
  size_t e = b;
  while (e < end && !IsHtmlSpace(input_[e])) ++e;
  SetMarkupData(TokenType::kDoctype, b, e);
  // A view into the input is copied into the arena first, because the input cannot be written to
  // for lowering.
  if (markup_.data.data() != arena_.data()) {
    arena_.assign(markup_.data);
  }
  for (char& ch : arena_) ch = LowerAscii(ch);
  markup_.data = arena_;
  pos_ = gt == std::string_view::npos ? n : gt + 1;
}

void HtmlTokenizer::EnterRawText(State state, std::string_view end_name) {
  state_ = state;
  // Every caller passes a string literal, so the view stays valid.
  raw_end_name_ = end_name;
}

void HtmlTokenizer::AfterStartTag(TagId id, bool self_closing) {
  if (foreign_depth_ > 0) {
    // A breaking-out tag resets the depth and then gets ordinary HTML handling below. Other tags
    // inside foreign content, script included, enter no raw-text state.
    if (!BreaksOutOfForeign(id, attrs_)) {
      // Inside SVG/MathML every element is parsed like the others: no
      // raw-text states, and "/>" really closes.
      if ((id == TagId::kSvg || id == TagId::kMath) && !self_closing) ++foreign_depth_;
      return;
    }
    foreign_depth_ = 0;
  }
  switch (id) {
    case TagId::kSvg:
    case TagId::kMath:
      // A self-closing <svg/> or <math/> opens no foreign content.
      if (!self_closing) foreign_depth_ = 1;
      break;
    // "/>" does not close these in HTML: their text follows regardless.
    case TagId::kTitle: EnterRawText(State::kRcdata, "title"); break;
    case TagId::kTextarea: EnterRawText(State::kRcdata, "textarea"); break;
    case TagId::kScript: EnterRawText(State::kScriptData, "script"); break;
    case TagId::kStyle: EnterRawText(State::kRawText, "style"); break;
    case TagId::kXmp: EnterRawText(State::kRawText, "xmp"); break;
    case TagId::kIframe: EnterRawText(State::kRawText, "iframe"); break;
    case TagId::kNoembed: EnterRawText(State::kRawText, "noembed"); break;
    case TagId::kNoframes: EnterRawText(State::kRawText, "noframes"); break;
    case TagId::kPlaintext: EnterRawText(State::kPlainText, "plaintext"); break;
    default: break;
  }
}

void HtmlTokenizer::AfterEndTag(TagId id) {
  // Besides svg and math end tags, only </br> and </p> change the depth; they leave foreign
  // content entirely.
  if (foreign_depth_ == 0) return;
  if (id == TagId::kSvg || id == TagId::kMath) {
    --foreign_depth_;
  } else if (id == TagId::kBr || id == TagId::kP) {
    foreign_depth_ = 0;
  }
}

}  // namespace vantrel::parser
