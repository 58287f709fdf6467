/*
 * Tests ExtractPage end to end. Table cases feed HTML strings through the Extract helper, convert
 * each resulting ExtractedPageData to ordered JSON and compare only the keys the case names, so
 * one table covers titles, headings, metas, canonicals, images, anchors and visible text. Separate
 * tests tie ContentHash and SimHash to the visible text, pin the JSON key order, check a JSON
 * round trip, and drive the stream overload with a buffer whose reads throw.
 */
#include "parser/extract_page.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <streambuf>
#include <string>

#include "core/hash.h"
#include "parser/pixel_width.h"
#include "parser/simhash.h"

namespace vantrel::parser {
namespace {

using Json = nlohmann::ordered_json;

// Returns an empty ExtractedPageData when extraction fails, so the caller still has a value to
// compare while the EXPECT records the failure instead of aborting the test.
ExtractedPageData Extract(std::string_view html) {
  auto page = ExtractPage(html);
  EXPECT_TRUE(page.has_value());
  return page ? *page : ExtractedPageData{};
}

// One table row: name becomes both the test name and the printed parameter, html is the input
// document, and expected is a JSON object whose keys alone are compared.
struct ExtractCase {
  const char* name;
  std::string html;
  // Only these keys of the page's JSON are checked.
  const char* expected;
};

// gtest calls this overload to print a parameter, so failures show the case name rather than a
// byte dump of the struct.
void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }

class ExtractPageTest : public testing::TestWithParam<ExtractCase> {};

// A key missing from the extracted JSON reads as null through value(), so an omitted or misspelt
// key fails the comparison instead of being skipped; keys the case does not name are never
// checked.
TEST_P(ExtractPageTest, ExtractsSignals) {
  const Json got = Extract(GetParam().html);
  const Json want = Json::parse(GetParam().expected);
  for (const auto& [key, value] : want.items()) {
    EXPECT_EQ(got.value(key, Json()), value) << "key " << key << " of " << GetParam().html;
  }
}

// In the images case, an alt of exactly these 100 characters is not too long, while the
// 102-character one with a leading space and trailing y is, giving image_alt_too_long 1. Four of
// the eight images count as missing alt: no alt, an empty one, a blank one, and alt=x alt="",
// whose later empty duplicate is the value used, just as href="/z" href="/last" yields /last.
const std::string k100(100, 'x');

// The first non-blank title, heading or meta description wins while every occurrence is counted,
// so three description metas give meta_desc_count 3. Anchors with no href, or with #, javascript:,
// mailto:, tel: or data: targets in any letter case, stay out of links yet still add to
// generic_anchors 5 when their text is generic. A link's position is the region open at its start
// tag, 0 outside any, and returns to 0 once a nav nested in header closes. A meta naming both
// description and og:title fills only the description.
const ExtractCase kExtractCases[] = {
    {"empty_document", "",
     R"({"title": "", "title_count": 0, "h1": "", "visible_word_count": 0, "simhash": 0,
         "links": [], "content_hash":
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"})"},
    {"first_title_wins", "<title>First</title><title>Second</title>",
     R"({"title": "First", "title_count": 2, "title_pixel_width": 39})"},
    {"blank_title_lets_the_next_supply_it", "<title>  </title><TITLE> Second  </TITLE>",
     R"({"title": "Second", "title_count": 2})"},
    {"unclosed_title_never_set", "<title>Open", R"({"title": "", "title_count": 1})"},
    {"svg_title_neither_counted_nor_used",
     "<svg><title>Icon</title></svg><title>Page</title>",
     R"({"title": "Page", "title_count": 1, "visible_text": "Page", "visible_word_count": 1})"},
    {"self_closing_svg_hides_nothing_after_it",
     "<p>Before <svg/> after <svg><path d=\"M0\"/><text>Logo</text></svg> end</p>",
     R"({"visible_text": "Before after end", "visible_word_count": 3})"},
    {"title_entities_decoded", "<title>Fish &amp; Chips &mdash; Best</title>",
     R"({"title": "Fish & Chips — Best"})"},
    {"hidden_text_left_out",
     "<head><title>T</title><style>p{}</style><script>var x = 1;</script></head><body>"
     "<noscript>Enable JS</noscript><p>Hello <b>world</b></p><svg><text>Logo</text></svg>"
     "<a href=\"/x\">Link text</a><h1>Head</h1><!-- note --></body>",
     R"({"visible_text": "T Hello world Link text Head", "visible_word_count": 6})"},
    {"words_split_at_unicode_space_and_between_pieces",
     "<p>Fish&nbsp;&amp;\tChips\u2003today</p><p>one</p>two<i>three</i>",
     R"({"visible_text": "Fish & Chips today one two three", "visible_word_count": 7})"},
    {"headings",
     "<h1> </h1><h1>Main <i>topic</i></h1><h1>Later</h1><h2>Sub</h2><h2>Other</h2>"
     "<h3>\nDeep\n</h3>",
     R"({"h1": "Main topic", "h1_count": 3, "h2": "Sub", "h2_count": 2, "h3": "Deep",
         "h3_count": 1})"},
    {"meta_description_first_non_empty",
     "<meta name=\"DESCRIPTION\" content=\"\"><meta name=description content=\" Real one \">"
     "<meta name=description content=\"Third\">",
     R"({"meta_description": "Real one", "meta_desc_count": 3, "desc_pixel_width": 56})"},
    {"social_and_robots_metas",
     "<meta property=\"OG:Title\" content=\"OG T\"><meta property=og:description content=D>"
     "<meta property=og:image content=\" /i.png \"><meta property=og:title content=Later>"
     "<meta property=twitter:card content=summary><meta name=twitter:card content=other>"
     "<meta NAME=\"ROBOTS\" content=\"NoIndex\"><meta name=robots content=all>",
     R"({"og_title": "OG T", "og_description": "D", "og_image": "/i.png",
         "twitter_card": "summary", "robots_directives": "NoIndex", "meta_description": "",
         "has_meta_refresh": false})"},
    {"description_rule_takes_precedence",
     "<meta name=description property=og:title content=x>",
     R"({"meta_description": "x", "og_title": ""})"},
    {"meta_refresh", "<meta http-equiv=\" REFRESH \" content=\"0;url=/x\">",
     R"({"has_meta_refresh": true})"},
    {"canonical_links",
     "<link rel=\"canonical alternate\" href=\"/a\"><link rel=Canonical href=\"\">"
     "<link rel=\" CANONICAL \" href=\" /b \"><link href=/ignored href=\"/c\" rel=canonical>",
     R"({"canonical": "/b", "canonical_count": 2})"},
    {"html_lang_last_seen", "<html lang=\" en-GB \"><html lang=fr><html>",
     R"({"html_lang": "fr"})"},
    {"images",
     "<img src=a><img alt=\"\"><img alt=\"  \"><img alt=ok><img alt=\"" + k100 + "\">"
     "<img alt=\" " + k100 + "y\"><img alt=x alt=\"\"><IMG ALT=z>",
     R"({"image_count": 8, "image_alt_missing": 4, "image_alt_too_long": 1})"},
    {"anchors_links_and_generic_text",
     "<a href=\"#top\">Read More</a><a href=\"JavaScript:void(0)\">here</a><a>click here</a>"
     "<a href=\"mailto:x@y\">Email</a>"
     "<a href=\" /p?a=1&amp;b=2 \" rel=\" NoFollow \">  Product  <span>page</span> </a>"
     "<a href=\"tel:1\">call</a><a href=\"DATA:x\">d</a><a href=\"/z\" href=\"/last\">MORE</a>"
     "</a><a href=https://ext.example/>Learn more</a>",
     R"({"generic_anchors": 5, "links": [
         {"raw_url": "/p?a=1&b=2", "anchor_text": "Product  page", "rel": "nofollow", "position": 0},
         {"raw_url": "/last", "anchor_text": "MORE", "rel": "", "position": 0},
         {"raw_url": "https://ext.example/", "anchor_text": "Learn more", "rel": "", "position": 0}]})"},
    {"anchor_around_image_has_empty_text", "<a href=/x><img src=a.png alt=Logo></a>",
     R"({"links": [{"raw_url": "/x", "anchor_text": "", "rel": "", "position": 0}]})"},
    {"unclosed_anchor_gives_no_link", "<a href=/x>text", R"({"links": []})"},
    {"link_regions",
     "<header><a href=/h>h</a><nav><a href=/n>n</a></nav><a href=/after>a</a></header>"
     "<main><a href=/m>m</a></main><aside><a href=/s>s</a></aside>"
     "<footer><a href=/f>f</a></footer><a href=/b>b</a>",
     R"({"links": [
         {"raw_url": "/h", "anchor_text": "h", "rel": "", "position": 1},
         {"raw_url": "/n", "anchor_text": "n", "rel": "", "position": 2},
         {"raw_url": "/after", "anchor_text": "a", "rel": "", "position": 0},
         {"raw_url": "/m", "anchor_text": "m", "rel": "", "position": 3},
         {"raw_url": "/s", "anchor_text": "s", "rel": "", "position": 4},
         {"raw_url": "/f", "anchor_text": "f", "rel": "", "position": 5},
         {"raw_url": "/b", "anchor_text": "b", "rel": "", "position": 0}]})"},
    {"region_taken_at_anchor_start", "<footer><a href=/x>x</footer>y</a>",
     R"({"links": [{"raw_url": "/x", "anchor_text": "xy", "rel": "", "position": 5}]})"},
    {"script_holding_markup_hides_it",
     "<script>document.write('<a href=\"/fake\">x</a><title>No</title>')</script><p>ok</p>",
     R"({"links": [], "title_count": 0, "visible_text": "ok"})"},
};

// Each case's name becomes its test name; gtest accepts these only if they are unique and made of
// letters, digits and underscores, which the snake_case names satisfy.
INSTANTIATE_TEST_SUITE_P(Documents, ExtractPageTest, testing::ValuesIn(kExtractCases),
                         [](const testing::TestParamInfo<ExtractCase>& info) {
                           return std::string(info.param.name);
                         });

// ContentHash is the SHA-256 hex of the visible text exactly as exposed, with the two paragraphs
// joined by one space. SimHash is computed over lower-cased words, so FOX enters as fox. A page
// with no title or description has both pixel widths 0.
TEST(ExtractPageHashes, HashTheVisibleText) {
  const ExtractedPageData page = Extract("<p>The quick brown</p> <p>FOX jumps</p>");
  EXPECT_EQ(page.VisibleText, "The quick brown FOX jumps");
  EXPECT_EQ(page.ContentHash, core::SHA256Hex("The quick brown FOX jumps"));
  const std::string words[] = {"the", "quick", "brown", "fox", "jumps"};
  EXPECT_EQ(page.SimHash, ComputeSimHash(words));
  EXPECT_EQ(page.TitlePixelWidth, 0);
  EXPECT_EQ(page.DescPixelWidth, 0);
}

// Repeated spaces, a newline, inline tags and a script block all drop out of the visible text, so
// both documents hash the same three words.
TEST(ExtractPageHashes, SameWordsGiveSameFingerprints) {
  const ExtractedPageData a = Extract("<div>Alpha   beta\n<b>gamma</b></div>");
  const ExtractedPageData b = Extract("<p>Alpha beta gamma</p><script>ignored()</script>");
  EXPECT_EQ(a.ContentHash, b.ContentHash);
  EXPECT_EQ(a.SimHash, b.SimHash);
}

TEST(ExtractPageJson, WritesKeysInRecordOrder) {
  ExtractedPageData page;
  std::vector<std::string> keys;
  // A default page has every field empty; ordered_json keeps insertion order, so the list checks
  // the order in which the conversion writes keys, not just that they are present.
  const Json empty = page;
  for (const auto& [key, value] : empty.items()) keys.push_back(key);
  const std::vector<std::string> want = {
      "title", "title_count", "title_pixel_width", "meta_description", "meta_desc_count",
      "desc_pixel_width", "robots_directives", "canonical", "canonical_count", "h1", "h1_count",
      "h2", "h2_count", "h3", "h3_count", "html_lang", "og_title", "og_description", "og_image",
      "twitter_card", "has_meta_refresh", "image_count", "image_alt_missing",
      "image_alt_too_long", "generic_anchors", "visible_word_count", "content_hash", "simhash",
      "links"};
  EXPECT_EQ(keys, want);  // no "visible_text" while it is empty

  page.VisibleText = "x";
  const Json j = page;
  ASSERT_TRUE(j.contains("visible_text"));
  // Iterating an ordered_json object follows insertion order, so std::next gives the key written
  // right after visible_word_count.
  EXPECT_EQ(std::next(j.find("visible_word_count")).key(), "visible_text");
}

TEST(ExtractPageJson, RoundTrips) {
  const ExtractedPageData page = Extract(
      "<html lang=en><title>T</title><meta name=description content=D><h1>H</h1>"
      "<nav><a href=/a rel=nofollow>A</a></nav><p>Some words here</p>");
  // The nav around the anchor makes its position 2. get<ExtractedPageData>() goes through
  // from_json, so this checks that reading the JSON back gives a value equal to the one written.
  const Json j = page;
  EXPECT_EQ(j["links"][0]["position"], 2);
  EXPECT_EQ(j.get<ExtractedPageData>(), page);
}

// A stream whose reads fail part-way.
class FailingBuffer : public std::streambuf {
 protected:
  // Each read attempt reaches underflow, which throws. By default, std::istream input functions
  // catch such an exception from their buffer and set badbit rather than passing it on.
  int_type underflow() override { throw std::runtime_error("disk gone"); }
};

TEST(ExtractPageStream, ReadsWholeStreamAndReportsReadErrors) {
  std::istringstream ok("<title>From a stream</title>");
  auto page = ExtractPage(ok);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->Title, "From a stream");

  FailingBuffer buffer;
  std::istream failing(&buffer);
  auto failed = ExtractPage(failing);
  ASSERT_FALSE(failed.has_value());
  // The thrown text does not appear; the error only reports that the read failed, under the read
  // html prefix.
  EXPECT_EQ(failed.error().Message(), "read html: read error");
}

}  // namespace
}  // namespace vantrel::parser
