// CalculatePixelWidth, EvaluateIndexability, IsIgnoredHref, isGenericAnchor,
// ComputeSimHash and HammingDistance.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/hash.h"
#include "parser/anchors.h"
#include "parser/indexability.h"
#include "parser/pixel_width.h"
#include "parser/simhash.h"

namespace vantrel::parser {
namespace {

// Widths scale linearly with font size: "Hello" is 45.4 at 20 and 45.4 × 0.7 = 31.78 at 14. The
// total is rounded to the nearest integer. Unknown characters are 11 each at size 20.
TEST(CalculatePixelWidth, SumsScaledCharacterWidths) {
  const struct {
    std::string text;
    int size;
    int want;
  } cases[] = {
      {"Hello", 20, 45},        // 45.4
      {"Hello", 14, 32},        // 31.78
      {"", 20, 0},
      {"W|\xE2\x80\x94-", 20, 37},  // 18.9 + 5.0 + 6.7 + 6.7
      {"AI", 10, 9},            // (13.3 + 5.6) / 2 = 9.45
      {"\xC3\xA9\xE2\x82\xAC", 20, 22},  // two characters outside the table
      {"\xFF\xFE", 20, 22},     // each invalid byte is one unknown character
      {"Mm, wW; 09 fi", 20, 127},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalculatePixelWidth(c.text, c.size), c.want) << c.text << " @" << c.size;
  }
}

TEST(EvaluateIndexability, FirstMatchingRuleDecides) {
  const struct {
    int status;
    const char* canonical;
    const char* url;
    const char* robots;
    bool indexable;
    const char* reason;
  } cases[] = {
      {200, "", "https://x.com/a", "", true, "Indexable"},
      {199, "", "https://x.com/a", "", false, "Non-200 Status Code"},
      {300, "", "https://x.com/a", "", false, "Non-200 Status Code"},
      {404, "", "https://x.com/a", "noindex", false, "Non-200 Status Code"},
      {200, "/b", "https://x.com/a", "NoIndex, follow", false, "Meta Noindex"},
      {204, "https://X.com/A/", "https://x.com/a", "", true, "Indexable"},
      {200, "https://x.com/b", "https://x.com/a", "", false, "Canonicalised to Another URL"},
      {200, "/a", "https://x.com/a", "", false, "Canonicalised to Another URL"},
      {200, "///", "https://x.com/a", "", true, "Indexable"},
  };
  for (const auto& c : cases) {
    const IndexabilityVerdict v = EvaluateIndexability(c.status, c.canonical, c.url, c.robots);
    EXPECT_EQ(v.indexable, c.indexable) << c.status << " " << c.canonical << " " << c.robots;
    EXPECT_EQ(v.reason, c.reason) << c.status << " " << c.canonical << " " << c.robots;
  }
}

// Leading blanks are trimmed, and schemes match in any case but need their colon, so a bare
// "javascript" is kept. A fragment is skipped only when "#" comes first, and ftp and
// protocol-relative links are kept.
TEST(IsIgnoredHref, SkipsFragmentsAndNonCrawlableSchemes) {
  for (const char* href : {"", "   ", "#", " #top", "javascript:void(0)", "JavaScript:x",
                           "mailto:a@b.c", "TEL:+1", "data:text/plain,x"}) {
    EXPECT_TRUE(IsIgnoredHref(href)) << href;
  }
  for (const char* href : {"/", "page#top", "https://x.com/", "?q=1", "javascript",
                           "ftp://x.com/", "//cdn.x.com/a"}) {
    EXPECT_FALSE(IsIgnoredHref(href)) << href;
  }
}

// The whole trimmed, case-folded text must equal a listed phrase. Inner spacing is not collapsed,
// so "read  more" fails, and empty text is never generic.
TEST(IsGenericAnchor, MatchesWholePhrasesOnly) {
  for (const char* text : {"click here", "Click Here", " READ MORE ", "here", "more", "link",
                           "details", "view", "visit", "continue", "website", "learn more",
                           "click"}) {
    EXPECT_TRUE(isGenericAnchor(text)) << text;
  }
  for (const char* text : {"", "  ", "click here now", "read  more", "more info", "websites",
                           "Our pricing"}) {
    EXPECT_FALSE(isGenericAnchor(text)) << text;
  }
}

// Uses the same hash the tests expect of a single shingle, so expectations can be written as hash
// arithmetic.
int64_t H(std::string_view s) { return core::URLHash(s); }

// Up to two words give one shingle per lower-cased word. From three words on, each shingle is
// three consecutive words joined by single spaces, so four words give "a b c" and "b c d". Per
// bit, +1 and -1 sum to 0, which leaves the bit clear; that is why two shingles combine with AND.
TEST(ComputeSimHash, UsesLowerCasedWordShingles) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(ComputeSimHash(Words{}), 0);
  // One shingle: the result is its hash.
  EXPECT_EQ(ComputeSimHash(Words{"Hello"}), H("hello"));
  EXPECT_EQ(ComputeSimHash(Words{"ÉTÉ", "Plage", "Soleil"}), H("été plage soleil"));
  // Two shingles: a bit survives only when both have it (a tie is clear).
  EXPECT_EQ(ComputeSimHash(Words{"a", "B"}), H("a") & H("b"));
  EXPECT_EQ(ComputeSimHash(Words{"a", "b", "c", "d"}), H("a b c") & H("b c d"));
  // Three shingles: majority per bit.
  const int64_t x = H("a b c"), y = H("b c d"), z = H("c d e");
  EXPECT_EQ(ComputeSimHash(Words{"a", "b", "c", "d", "e"}), (x & y) | (x & z) | (y & z));
}

// The straightforward definition: one signed counter per bit.
int64_t NaiveSimHash(const std::vector<std::string>& words) {
  // Word lists of two or fewer act as their own shingles. No lower-casing is done here, so callers
  // pass lower-case words.
  std::vector<std::string> shingles;
  if (words.size() > 2) {
    for (size_t i = 0; i + 2 < words.size(); ++i) {
      shingles.push_back(words[i] + " " + words[i + 1] + " " + words[i + 2]);
    }
  } else {
    shingles = words;
  }
  int counters[64] = {};
  for (const std::string& s : shingles) {
    const uint64_t h = core::XXH64Of(s);
    for (int bit = 0; bit < 64; ++bit) counters[bit] += (h >> bit) & 1 ? 1 : -1;
  }
  uint64_t result = 0;
  for (int bit = 0; bit < 64; ++bit) {
    // Only a strictly positive counter sets its bit, so ties stay clear.
    if (counters[bit] > 0) result |= uint64_t{1} << bit;
  }
  // The cast makes bit 63 the sign bit, which is why results are compared as int64_t.
  return static_cast<int64_t>(result);
}

TEST(ComputeSimHash, AgreesWithTheDefinitionOnLongTexts) {
  std::vector<std::string> words;
  std::string text;
  for (int i = 0; i < 1500; ++i) {
    // Multiplying by 7919 modulo 613 gives a repeating vocabulary of at most 613 words, so
    // shingles recur.
    words.push_back("w" + std::to_string((i * 7919) % 613));
    text += (i ? " " : "") + words.back();
  }
  for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{257}, size_t{258}, size_t{1500}}) {
    const std::vector<std::string> head(words.begin(), words.begin() + n);
    EXPECT_EQ(ComputeSimHash(head), NaiveSimHash(head)) << n;
  }
  // Joining the words with single spaces and hashing the text gives the same result as the word
  // list; the next check shows the text form lower-cases.
  EXPECT_EQ(ComputeSimHashOfText(text), NaiveSimHash(words));
  EXPECT_EQ(ComputeSimHashOfText("Alpha BETA gamma"),
            ComputeSimHash(std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(ComputeSimHashOfText(""), 0);
}

TEST(ComputeSimHash, NearDuplicatesStayClose) {
  std::vector<std::string> a, b;
  for (int i = 0; i < 200; ++i) a.push_back("word" + std::to_string(i % 57));
  b = a;
  // One replaced word alters at most three of the 198 shingles, so most per-bit majorities hold.
  b[100] = "changed";
  EXPECT_LT(HammingDistance(ComputeSimHash(a), ComputeSimHash(b)), 10);
}

TEST(HammingDistance, CountsDifferingBits) {
  EXPECT_EQ(HammingDistance(0, 0), 0);
  // -1 has all 64 bits set; INT64_MIN has only the sign bit, giving 1 below.
  EXPECT_EQ(HammingDistance(0, -1), 64);
  EXPECT_EQ(HammingDistance(1, 2), 2);
  EXPECT_EQ(HammingDistance(std::numeric_limits<int64_t>::min(), 0), 1);
}

}  // namespace
}  // namespace vantrel::parser
