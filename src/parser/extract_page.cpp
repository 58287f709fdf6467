/*
 * Collects a page's on-page signals in one forward pass over tokenizer output, keeping no tree.
 * PageExtractor::Run hands each token to handlers that set flags (inside title, anchor, heading,
 * script, style, noscript, svg, current region) and fill capture buffers; end tags turn those
 * buffers into page fields, usually keeping the first non-empty value while counting every
 * occurrence. Text outside script, style, noscript and svg goes to VisibleWords, which builds the
 * space-joined visible text and its word count, and Finish then hashes that text. The stream
 * overload buffers the whole input and runs the same pass.
 */
#include "parser/extract_page.h"

#include <array>
#include <cstring>
#include <ios>

#include "core/hash.h"
#include "core/strings.h"
#include "parser/anchors.h"
#include "parser/html_tokenizer.h"
#include "parser/pixel_width.h"
#include "parser/simhash.h"
#include "parser/utf8.h"

namespace vantrel::parser {
namespace {

using core::TrimSpace;

// Byte classes for splitting text into words quickly. Only the lead bytes
// C2, E1, E2 and E3 can start a non-ASCII white space character (U+0085,
// U+00A0, U+1680, U+2000..U+205F, U+3000); every other byte of a multi-byte
// character belongs to the word.
enum : uint8_t { kWordByte = 0, kSpaceByte = 1, kMaybeSpaceByte = 2 };
// Bytes 0x09 to 0x0D and the space are plain spaces; every byte not named here, including the
// other UTF-8 lead and continuation bytes, stays a word byte.
constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> t{};
  for (int b = 0x09; b <= 0x0D; ++b) t[b] = kSpaceByte;
  t[' '] = kSpaceByte;
  t[0xC2] = t[0xE1] = t[0xE2] = t[0xE3] = kMaybeSpaceByte;
  return t;
}
constexpr std::array<uint8_t, 256> kByteClass = MakeByteClasses();

// Length of the white space character at s[i], 0 when s[i] starts no space.
inline size_t SpaceLength(std::string_view s, size_t i) {
  // A table lookup settles most bytes; only a maybe-space lead byte is decoded, and the whole
  // character's length is returned when it is Unicode white space.
  switch (kByteClass[static_cast<unsigned char>(s[i])]) {
    case kSpaceByte:
      return 1;
    case kMaybeSpaceByte: {
      const Utf8Char c = DecodeUtf8(s, i);
      return IsUnicodeSpace(c.cp) ? c.length : 0;
    }
    default:
      return 0;
  }
}

// The visible words of the page, joined by single spaces as they arrive:
// each text piece is split at Unicode white space, and pieces never share
// a word.
class VisibleWords {
 public:
  void Reserve(size_t n) { text_.reserve(n); }

  // Grows the string once by the worst case, copies words straight into its buffer, then cuts it
  // back to what was written. Example: with text "foo", appending "  bar baz " gives "foo bar baz"
  // and adds 2 to the count.
  void Append(std::string_view s) {
    // At most every byte is kept, plus one separating space.
    size_t out = text_.size();
    text_.resize(out + s.size() + 1);
    char* buf = text_.data();
    const size_t n = s.size();
    size_t i = 0;
    for (;;) {
      while (i < n) {
        const size_t space = SpaceLength(s, i);
        if (space == 0) break;
        i += space;
      }
      if (i >= n) break;
      const size_t start = i;
      // A maybe-space byte that starts no white space is skipped as a whole character, so its
      // continuation bytes are not looked at again.
      while (i < n) {
        const uint8_t cls = kByteClass[static_cast<unsigned char>(s[i])];
        if (cls == kWordByte) {
          ++i;
          continue;
        }
        if (cls == kSpaceByte) break;
        const Utf8Char c = DecodeUtf8(s, i);
        if (IsUnicodeSpace(c.cp)) break;
        i += c.length;
      }
      // Every word but the first of the whole text gets one space before it, which also keeps
      // words of separate pieces apart.
      if (out > 0) buf[out++] = ' ';
      std::memcpy(buf + out, s.data() + start, i - start);
      out += i - start;
      ++count_;
    }
    text_.resize(out);
  }

  std::string& text() { return text_; }
  int count() const { return count_; }

 private:
  std::string text_;
  int count_ = 0;
};

bool IsJSONLDScript(const HtmlToken& t) {
  for (const HtmlAttribute& a : t.attributes) {
    if (a.name == "type" && core::EqualFoldASCII(TrimSpace(a.value), "application/ld+json")) return true;
  }
  return false;
}

// One pass over the tokens with a few flags and capture buffers; no tree.
class PageExtractor {
 public:
  ExtractedPageData Run(std::string_view html) {
    page_.Links.reserve(32);
    visible_.Reserve(html.size() / 8);
    HtmlTokenizer tokenizer(html);
    for (;;) {
      const HtmlToken& t = tokenizer.Next();
      // Checked before the switch, so the flag raised by a script start tag applies to exactly the
      // next token; when that token is not text the script gives no block.
      if (json_ld_next_) {
        // A structured-data block is the text right after its start tag.
        json_ld_next_ = false;
        if (t.type == TokenType::kText) {
          if (std::string_view block = TrimSpace(t.data); !block.empty()) page_.JSONLDBlocks.emplace_back(block);
        }
      }
      switch (t.type) {
        case TokenType::kText:
          OnText(t.data);
          break;
        case TokenType::kStartTag:
          OnStartTag(t);
          if (t.tag == TagId::kScript) json_ld_next_ = IsJSONLDScript(t);
          break;
        case TokenType::kSelfClosingTag: {
          // A self-closing <svg/> is an empty drawing: it has no end tag
          // that would ever end the hidden region.
          const bool in_svg = in_svg_;
          OnStartTag(t);
          if (t.tag == TagId::kSvg) in_svg_ = in_svg;
          break;
        }
        case TokenType::kEndTag:
          OnEndTag(t.tag);
          break;
        case TokenType::kComment:
        case TokenType::kDoctype:
          break;
        // End of file is the only way out of the loop, and Finish must run before page_ is moved
        // out, so each extractor runs once.
        case TokenType::kEndOfFile:
          Finish();
          return std::move(page_);
      }
    }
  }

 private:
  // Heading levels h1..h3 share their handling; index 0..2.
  struct Heading {
    std::string* text;
    int* count;
    std::string buffer;
    bool capturing = false;
  };

  // Title, heading and anchor buffers take text even inside script, style, noscript or svg; only
  // the visible text leaves those out.
  void OnText(std::string_view text) {
    if (in_title_) title_buffer_.append(text);
    for (Heading& h : headings_) {
      if (h.capturing) h.buffer.append(text);
    }
    if (in_anchor_) anchor_buffer_.append(text);
    if (in_script_ || in_style_ || in_noscript_ || in_svg_) return;
    visible_.Append(text);
  }

  void OnStartTag(const HtmlToken& t) {
    switch (t.tag) {
      case TagId::kA: StartAnchor(t); break;
      case TagId::kH1: StartHeading(headings_[0]); break;
      case TagId::kH2: StartHeading(headings_[1]); break;
      case TagId::kH3: StartHeading(headings_[2]); break;
      case TagId::kImg: OnImage(t); break;
      case TagId::kTitle:
        // A title inside svg belongs to the drawing and is neither counted nor captured.
        if (in_svg_) break;
        ++page_.TitleCount;
        if (!in_title_ && page_.Title.empty()) {
          title_buffer_.clear();
          in_title_ = true;
        }
        break;
      case TagId::kMeta: OnMeta(t); break;
      case TagId::kLink: OnLink(t); break;
      case TagId::kHtml:
        for (const HtmlAttribute& a : t.attributes) {
          if (a.name == "lang") page_.HTMLLang.assign(TrimSpace(a.value));
        }
        break;
      case TagId::kHeader: region_ = SemanticLinkPosition::PositionHeader; break;
      case TagId::kNav: region_ = SemanticLinkPosition::PositionNav; break;
      case TagId::kMain: region_ = SemanticLinkPosition::PositionMain; break;
      case TagId::kAside: region_ = SemanticLinkPosition::PositionAside; break;
      case TagId::kFooter: region_ = SemanticLinkPosition::PositionFooter; break;
      case TagId::kScript: in_script_ = true; break;
      case TagId::kStyle: in_style_ = true; break;
      case TagId::kNoscript: in_noscript_ = true; break;
      case TagId::kSvg: in_svg_ = true; break;
      default: break;
    }
  }

  void OnEndTag(TagId tag) {
    switch (tag) {
      case TagId::kA: EndAnchor(); break;
      case TagId::kH1: EndHeading(headings_[0]); break;
      case TagId::kH2: EndHeading(headings_[1]); break;
      case TagId::kH3: EndHeading(headings_[2]); break;
      case TagId::kTitle:
        // A title that trims to empty leaves Title empty, so a later title element is captured
        // instead.
        if (in_title_ && page_.Title.empty()) {
          page_.Title.assign(TrimSpace(title_buffer_));
          page_.TitlePixelWidth = CalculatePixelWidth(page_.Title, 20);
        }
        in_title_ = false;
        break;
      case TagId::kHeader:
      case TagId::kNav:
      case TagId::kMain:
      case TagId::kAside:
      case TagId::kFooter:
        // Regions do not nest: closing any of the five returns to body, so after a nav closes
        // inside a header the rest of the header counts as body.
        region_ = SemanticLinkPosition::PositionBody;
        break;
      case TagId::kScript: in_script_ = false; break;
      case TagId::kStyle: in_style_ = false; break;
      case TagId::kNoscript: in_noscript_ = false; break;
      case TagId::kSvg: in_svg_ = false; break;
      default: break;
    }
  }

  void StartAnchor(const HtmlToken& t) {
    std::string_view href, rel;
    for (const HtmlAttribute& a : t.attributes) {
      if (a.name == "href") href = a.value;
      else if (a.name == "rel") rel = a.value;
    }
    // An anchor opened inside another restarts the capture, so the outer anchor is never recorded.
    anchor_buffer_.clear();
    anchor_href_.assign(TrimSpace(href));
    anchor_rel_.clear();
    AppendLower(anchor_rel_, TrimSpace(rel));
    anchor_region_ = region_;
    in_anchor_ = true;
  }

  void EndAnchor() {
    if (!in_anchor_) return;
    const std::string_view text = TrimSpace(anchor_buffer_);
    // A link with an empty or ignored href is dropped, yet its text is still checked below, so
    // "click here" on a javascript: link still counts as generic.
    if (!anchor_href_.empty() && !IsIgnoredHref(anchor_href_)) {
      page_.Links.push_back(
          ExtractedLink{anchor_href_, std::string(text), anchor_rel_, anchor_region_});
    }
    if (isGenericAnchor(text)) ++page_.GenericAnchors;
    anchor_buffer_.clear();
    in_anchor_ = false;
  }

  void StartHeading(Heading& h) {
    ++*h.count;
    // Every heading of a level is counted, but text is kept only from the first one whose trimmed
    // text is non-empty.
    if (!h.capturing && h.text->empty()) {
      h.buffer.clear();
      h.capturing = true;
    }
  }

  void EndHeading(Heading& h) {
    if (h.text->empty()) h.text->assign(TrimSpace(h.buffer));
    h.capturing = false;
  }

  void OnImage(const HtmlToken& t) {
    ++page_.ImageCount;
    bool has_alt = false;
    size_t alt_length = 0;
    for (const HtmlAttribute& a : t.attributes) {
      if (a.name == "alt") {
        has_alt = true;
        alt_length = TrimSpace(a.value).size();
      }
    }
    // Alt text of only white space counts as missing; more than 100 bytes after trimming counts as
    // too long, so exactly 100 is fine.
    if (!has_alt || alt_length == 0) {
      ++page_.ImageAltMissing;
    } else if (alt_length > 100) {
      ++page_.ImageAltTooLong;
    }
  }

  void OnMeta(const HtmlToken& t) {
    std::string_view name, property, content, http_equiv;
    for (const HtmlAttribute& a : t.attributes) {
      if (a.name == "name") name = a.value;
      else if (a.name == "property") property = a.value;
      else if (a.name == "content") content = a.value;
      else if (a.name == "http-equiv") http_equiv = a.value;
    }
    content = TrimSpace(content);
    // Refresh is checked apart from the chain below, so it is noticed on any meta tag.
    if (core::EqualFoldASCII(TrimSpace(http_equiv), "refresh")) page_.HasMetaRefresh = true;
    const std::string name_lower = ToLower(TrimSpace(name));
    const std::string property_lower = ToLower(TrimSpace(property));

    // The first rule whose condition holds applies.
    if (name_lower == "description") {
      ++page_.MetaDescCount;
      if (page_.MetaDescription.empty()) page_.MetaDescription.assign(content);
    } else if (property_lower == "og:description" && page_.OGDescription.empty()) {
      // Each rule other than description also needs its field still empty, so a repeated og: tag
      // falls through to the later rules; a description always ends the chain and is counted every
      // time.
      page_.OGDescription.assign(content);
    } else if (property_lower == "og:title" && page_.OGTitle.empty()) {
      page_.OGTitle.assign(content);
    } else if (property_lower == "og:image" && page_.OGImage.empty()) {
      page_.OGImage.assign(content);
    } else if ((name_lower == "twitter:card" || property_lower == "twitter:card") &&
               page_.TwitterCard.empty()) {
      page_.TwitterCard.assign(content);
    } else if (name_lower == "robots" && page_.RobotsDirectives.empty()) {
      page_.RobotsDirectives.assign(content);
    }
  }

  void OnLink(const HtmlToken& t) {
    bool canonical = false;
    std::string_view href;
    for (const HtmlAttribute& a : t.attributes) {
      // The rel value must be exactly canonical after trimming, in any case, so a list such as
      // "canonical alternate" is not taken; only canonical links with a non-empty href are
      // counted.
      if (a.name == "rel" && core::EqualFoldASCII(TrimSpace(a.value), "canonical")) canonical = true;
      else if (a.name == "href") href = a.value;
    }
    href = TrimSpace(href);
    if (!canonical || href.empty()) return;
    ++page_.CanonicalCount;
    if (page_.Canonical.empty()) page_.Canonical.assign(href);
  }

  void Finish() {
    if (!page_.MetaDescription.empty()) {
      page_.DescPixelWidth = CalculatePixelWidth(page_.MetaDescription, 14);
    }
    // Moving the text out leaves visible_ empty; the hashes below read page_.VisibleText.
    page_.VisibleText = std::move(visible_.text());
    page_.VisibleWordCount = visible_.count();
    page_.ContentHash = core::SHA256Hex(page_.VisibleText);

    page_.SimHash = ComputeSimHashOfText(page_.VisibleText);
  }

  ExtractedPageData page_;
  SemanticLinkPosition region_ = SemanticLinkPosition::PositionBody;
  bool in_title_ = false;
  bool in_anchor_ = false;
  bool json_ld_next_ = false;
  bool in_script_ = false;
  bool in_style_ = false;
  bool in_noscript_ = false;
  bool in_svg_ = false;
  std::string title_buffer_;
  // These point into page_, which is declared earlier and so built first; a copied or moved
  // extractor would still point at the old page_.
  std::array<Heading, 3> headings_ = {Heading{&page_.H1, &page_.H1Count, {}},
                                      Heading{&page_.H2, &page_.H2Count, {}},
                                      Heading{&page_.H3, &page_.H3Count, {}}};
  std::string anchor_buffer_;
  std::string anchor_href_;
  std::string anchor_rel_;
  SemanticLinkPosition anchor_region_ = SemanticLinkPosition::PositionBody;
  VisibleWords visible_;
};

}  // namespace

// The extractor has no failure path, so this always succeeds.
core::Result<ExtractedPageData> ExtractPage(std::string_view html) {
  PageExtractor extractor;
  return extractor.Run(html);
}

core::Result<ExtractedPageData> ExtractPage(std::istream& in) {
  std::string html;
  try {
    std::array<char, 64 * 1024> chunk;
    for (;;) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      // A short final read is appended before any state check, so no byte read is lost; any failed
      // read that is not a bad-stream error, such as end of file, then ends the loop.
      html.append(chunk.data(), static_cast<size_t>(in.gcount()));
      if (in.bad()) return core::Fail("read html: read error");
      if (!in) break;  // end of input
    }
  } catch (const std::ios_base::failure& e) {
    // Reached only when the stream was set to throw on its state bits.
    return core::Fail(std::string("read html: ") + e.what());
  }
  return ExtractPage(html);
}

}  // namespace vantrel::parser
