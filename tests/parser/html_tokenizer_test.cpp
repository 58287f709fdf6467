/*
 * Tests HtmlTokenizer by pulling tokens with Next until kEndOfFile and rendering them through Dump
 * into one string, so each table case states the whole expected token stream for its document. The
 * cases cover character references, raw-text and RCDATA elements, comments, SVG content, truncated
 * input, NUL bytes, invalid UTF-8 and carriage returns. Further tests check attribute lookup, a
 * repeating end of file, and that randomly stitched input always ends with only valid UTF-8 handed
 * out.
 */
#include "parser/html_tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parser/utf8.h"

namespace vantrel::parser {
namespace {

// Renders the token stream compactly: text in double quotes, tags with their
// attributes, comments as <!--...-->, the doctype as <!DOCTYPE name>.
std::string Dump(std::string_view html) {
  HtmlTokenizer tok(html);
  std::string out;
  // The guard caps the loop at 10000 tokens, so a tokenizer that stops advancing fails the test
  // instead of hanging it.
  for (int guard = 0; guard < 10000; ++guard) {
    // Next hands back a reference and is called again on the following turn, so each field is
    // copied into out at once.
    const HtmlToken& t = tok.Next();
    if (t.type == TokenType::kEndOfFile) return out;
    // Single spaces join tokens; the quotes around text keep its own spaces apart from these
    // separators.
    if (!out.empty()) out += ' ';
    switch (t.type) {
      case TokenType::kText:
        out += '"' + std::string(t.data) + '"';
        break;
      case TokenType::kStartTag:
      case TokenType::kSelfClosingTag:
        out += '<' + std::string(t.data);
        for (const HtmlAttribute& a : t.attributes) {
          // Values go in single quotes so that double quotes inside them, as in a"b, stay
          // readable; an attribute without a value prints as ''.
          out += ' ' + std::string(a.name) + "='" + std::string(a.value) + "'";
        }
        out += t.type == TokenType::kSelfClosingTag ? "/>" : ">";
        break;
      case TokenType::kEndTag:
        out += "</" + std::string(t.data) + '>';
        break;
      case TokenType::kComment:
        out += "<!--" + std::string(t.data) + "-->";
        break;
      case TokenType::kDoctype:
        out += "<!DOCTYPE " + std::string(t.data) + '>';
        break;
      // Never reached, since end of file returns above; it is listed so the switch names every
      // TokenType.
      case TokenType::kEndOfFile:
        break;
    }
  }
  // Reached only when 10000 tokens pass without an end of file.
  ADD_FAILURE() << "no end of file for: " << html;
  return out;
}

struct StreamCase {
  const char* name;
  std::string html;
  // The expected Dump rendering of html.
  std::string tokens;
};

// Lets gtest print the case name for a failing parameter.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class TokenStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(TokenStreamTest, ProducesTokens) {
  // The input is streamed into the failure message so a mismatch shows it beside both renderings.
  EXPECT_EQ(Dump(GetParam().html), GetParam().tokens) << GetParam().html;
}

// In text, a known reference name without a semicolon decodes by its longest prefix, so &notit;
// keeps it; after it. Inside an attribute, such a reference followed by = or a letter stays
// literal, as &copy=3 and &ampx=y show. A script ends only at </script followed by a delimiter,
// and inside <!-- a nested <script>...</script> does not end it. Title and textarea decode
// references but not tags. NUL in text vanishes, while NUL in names and values is replaced. Inside
// svg, title and style are ordinary markup and CDATA becomes text.
const StreamCase kStreamCases[] = {
    {"plain_document", "<!DOCTYPE html><html lang=en><p>Hi</p></html>",
     "<!DOCTYPE html> <html lang='en'> <p> \"Hi\" </p> </html>"},
    {"doctype_name_lower_cased", "<!doctype HTML PUBLIC \"-//W3C\">", "<!DOCTYPE html>"},
    {"uppercase_names", "<DIV CLASS=\"Foo\" Data-X=1>x</DIV>",
     "<div class='Foo' data-x='1'> \"x\" </div>"},
    {"text_references_without_semicolon",
     "a &amp b &copy 2024 &notit; &ampx &unknown; &amp;&lt;&gt;",
     "\"a & b \xC2\xA9 2024 \xC2\xACit; &x &unknown; &<>\""},
    {"numeric_references",
     "&#38;&#x26;&#X41;&#65 &#0;&#x110000;&#xD800;&#99999999999999;&#128;&#x81;&#x9f;&#;&#x;",
     "\"&&AA \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x82\xAC\xC2\x81\xC5\xB8&#;&#x;\""},
    {"attribute_references",
     "<a href=\"/p?a=1&amp;b=2&copy=3&ampx=y&amp z&copy;\" title=&lt;x&gt>",
     "<a href='/p?a=1&b=2&copy=3&ampx=y& z\xC2\xA9' title='<x>'>"},
    {"unquoted_and_duplicate_attributes", "<a href=/x?y=1 href=/second data-x=a\"b checked>",
     "<a href='/x?y=1' href='/second' data-x='a\"b' checked=''>"},
    {"attributes_without_separating_space", "<a href='x'class=y id = \"z\" =odd>",
     "<a href='x' class='y' id='z' =odd=''>"},
    {"self_closing", "<br/><img src=a.png />", "<br/> <img src='a.png'/>"},
    {"end_tag_attributes_dropped", "<p>x</p class=y>", "<p> \"x\" </p>"},
    {"lone_less_than_is_text", "a < b <3 <= c", "\"a < b <3 <= c\""},
    {"empty_end_tag_dropped", "a</>b", "\"ab\""},
    {"script_string_holding_end_tag_prefix",
     "<script>var s = \"</script\"; t = '</scripts>';</script>after",
     "<script> \"var s = \"</script\"; t = '</scripts>';\" </script> \"after\""},
    {"script_ends_at_first_end_tag", "<script>a = \"</script>\";</script>",
     "<script> \"a = \"\" </script> \"\";\" </script>"},
    {"script_escaped_block",
     "<script><!--document.write(\"<script>x</script>\")--></script>z",
     "<script> \"<!--document.write(\"<script>x</script>\")-->\" </script> \"z\""},
    {"script_text_not_decoded", "<SCRIPT>if (a<b && c) {}</SCRIPT >",
     "<script> \"if (a<b && c) {}\" </script>"},
    {"self_closing_script_still_raw", "<script/>a<b></script>",
     "<script/> \"a<b>\" </script>"},
    {"style_raw_text", "<style>a</b>&amp;</STYLE >x", "<style> \"a</b>&amp;\" </style> \"x\""},
    {"other_raw_text_elements",
     "<xmp><b></xmp><iframe><p></iframe><noembed><i></noembed><noframes><u></noframes>",
     "<xmp> \"<b>\" </xmp> <iframe> \"<p>\" </iframe> <noembed> \"<i>\" </noembed> "
     "<noframes> \"<u>\" </noframes>"},
    {"plaintext_runs_to_end", "<plaintext></plaintext>&amp;", "<plaintext> \"</plaintext>&amp;\""},
    {"title_holding_markup", "<title>A <b>bold</b> &amp; co</title>",
     "<title> \"A <b>bold</b> & co\" </title>"},
    {"textarea_rcdata", "<textarea>&lt;p&gt;</textarea>", "<textarea> \"<p>\" </textarea>"},
    {"unclosed_raw_text", "<style>a{}", "<style> \"a{}\""},
    {"raw_end_tag_needs_delimiter", "<title>a</title", "<title> \"a</title\""},
    {"comments", "<!-- -- -->x<!---->y<!-->z<!--->w<!--a--!>",
     "<!-- -- --> \"x\" <!----> \"y\" <!----> \"z\" <!----> \"w\" <!--a-->"},
    {"unclosed_comment", "a<!-- never", "\"a\" <!-- never-->"},
    {"bogus_comments", "<?xml version=\"1.0\"?><!foo></ 3>x",
     "<!--?xml version=\"1.0\"?--> <!--foo--> <!-- 3--> \"x\""},
    {"cdata_outside_svg_is_bogus_comment", "<![CDATA[x]]>", "<!--[CDATA[x]]-->"},
    {"inline_svg_with_title",
     "<svg><title>Icon</title><path d=\"M0\"/></svg><title>x<y</title>",
     "<svg> <title> \"Icon\" </title> <path d='M0'/> </svg> <title> \"x<y\" </title>"},
    {"svg_style_not_raw", "<svg><style>a<b>c</b></style></svg>",
     "<svg> <style> \"a\" <b> \"c\" </b> </style> </svg>"},
    {"svg_cdata_is_text", "<svg>a<![CDATA[<b>]]>c</svg>", "<svg> \"a<b>c\" </svg>"},
    {"html_breaks_out_of_svg", "<svg><p><title>&amp;</title>",
     "<svg> <p> <title> \"&\" </title>"},
    {"unclosed_tags_at_end", "<p>text<a href=\"x", "<p> \"text\""},
    {"unclosed_tag_name_at_end", "ok<div", "\"ok\""},
    {"less_than_at_end", "a<", "\"a<\""},
    {"end_tag_open_at_end", "a</", "\"a</\""},
    {"nul_bytes", std::string("a\0b<p\0q x\0=\"v\0\">c", 18),
     "\"ab\" <p\xEF\xBF\xBDq x\xEF\xBF\xBD='v\xEF\xBF\xBD'> \"c\""},
    {"nul_only_text_vanishes", std::string("\0<p>", 4), "<p>"},
    {"invalid_utf8", "caf\xC3 \xE2\x82 ok \xFF\xED\xA0\x80<a title=\"\xC0\">",
     "\"caf\xEF\xBF\xBD \xEF\xBF\xBD ok \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\" "
     "<a title='\xEF\xBF\xBD'>"},
    {"valid_utf8_kept", "<p title=\"na\xC3\xAFve\">\xE2\x82\xAC 5</p>",
     "<p title='na\xC3\xAFve'> \"\xE2\x82\xAC 5\" </p>"},
    {"carriage_returns", "a\r\nb\rc<p title=\"x\r\ny\">", "\"a\nb\nc\" <p title='x\ny'>"},
};

// Case names become test names, which gtest accepts only when unique and limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Documents, TokenStreamTest, testing::ValuesIn(kStreamCases),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(HtmlTokenizerTest, AttributeLookupKeepsTheFirstDuplicate) {
  HtmlTokenizer tok("<a HREF=/first href=/second>");
  const HtmlToken& t = tok.Next();
  ASSERT_EQ(t.type, TokenType::kStartTag);
  EXPECT_EQ(t.tag, TagId::kA);
  // HREF was lower-cased during tokenization, so the lookup by href finds it, and of two
  // duplicates the first is returned; ExtractPage instead uses the later href.
  EXPECT_EQ(t.Attribute("href"), "/first");
  // An attribute that is absent gives nullopt.
  EXPECT_EQ(t.Attribute("rel"), std::nullopt);
}

// Calls past the end keep returning kEndOfFile, so a loop that calls Next once more after the end
// still sees it.
TEST(HtmlTokenizerTest, EndOfFileRepeats) {
  HtmlTokenizer tok("x");
  EXPECT_EQ(tok.Next().type, TokenType::kText);
  EXPECT_EQ(tok.Next().type, TokenType::kEndOfFile);
  EXPECT_EQ(tok.Next().type, TokenType::kEndOfFile);
}

// Documents stitched from markup fragments and raw bytes: every one must
// end, and every string handed out must be valid UTF-8.
TEST(HtmlTokenizerTest, ArbitraryInputEndsWithValidUtf8) {
  // Pieces include truncated references, lone UTF-8 lead bytes, NUL, and openers of script, title,
  // comment, CDATA and plaintext states, so random joins often leave the tokenizer inside one of
  // those states when input runs out.
  const std::vector<std::string> pieces = {
      "<", ">", "/", "</", "<!", "<!--", "-->", "--", "<?", "&", "&amp", "&#x", "&#",
      ";", "=", "\"", "'", " ", "\r", std::string(1, '\0'), "\xC3", "\xE2\x82", "\xFF",
      "a", "Z", "script", "title", "style", "svg", "<script>", "</script>", "<title>",
      "<svg>", "</svg>", "<![CDATA[", "]]>", "<a href=", "plaintext", "<!-- <script>"};
  // The fixed seed makes every run build the same 3000 documents, so a failure reproduces; each
  // document holds 0 to 39 pieces.
  std::mt19937 rng(12345);
  for (int doc = 0; doc < 3000; ++doc) {
    std::string html;
    const int count = static_cast<int>(rng() % 40);
    for (int k = 0; k < count; ++k) html += pieces[rng() % pieces.size()];
    HtmlTokenizer tok(html);
    int tokens = 0;
    for (;; ++tokens) {
      // The cap turns a tokenizer that keeps producing tokens without reaching the end into a
      // failure instead of an endless loop.
      ASSERT_LT(tokens, 1000) << "too many tokens for: " << html;
      const HtmlToken& t = tok.Next();
      if (t.type == TokenType::kEndOfFile) break;
      // Text, tag names and attribute names and values are each checked, because replacement of
      // bad bytes must hold wherever they land.
      ASSERT_TRUE(IsValidUtf8(t.data)) << html;
      for (const HtmlAttribute& a : t.attributes) {
        ASSERT_TRUE(IsValidUtf8(a.name) && IsValidUtf8(a.value)) << html;
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::parser
