/*
 * Tests for keyword tokenizing and n-gram alignment. tokenize splits text into lower-cased runs of
 * letters and digits. ExtractKeywordAlignment counts unigrams, bigrams and trigrams in the body
 * copy, marks which of them occur in the title, meta description, H1, H2s and URL, and weights
 * those hits into scores. From the scores it picks a primary topic and writes recommendations, and
 * the report serializes to JSON with a fixed key order. Find and Terms are helpers that look up
 * one term, or list the terms in report order, so ranking can be checked directly.
 */
#include "parser/keywords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/json.h"

namespace vantrel::parser {
namespace {

using Strings = std::vector<std::string>;

// Linear scan that returns a pointer into the caller's vector, or nullptr when no term matches;
// the pointer is only usable while that report is alive.
const KeywordTerm* Find(const std::vector<KeywordTerm>& terms, std::string_view term) {
  for (const KeywordTerm& t : terms) {
    if (t.Term == term) return &t;
  }
  return nullptr;
}

// Keeps report order, so comparing against a literal list checks the ranking as well as
// membership.
std::vector<std::string> Terms(const std::vector<KeywordTerm>& terms) {
  std::vector<std::string> out;
  for (const KeywordTerm& t : terms) out.push_back(t.Term);
  return out;
}

// The cases show that apostrophes, hyphens, punctuation, a no-break space and an em dash all split
// tokens, while accented and CJK letters stay inside a token and are lower-cased, as "ÉTÉ" becomes
// "été".
TEST(Tokenize, SplitsAtEverythingButLettersAndDigits) {
  const struct {
    const char* text;
    Strings want;
  } cases[] = {
      {"", {}},
      {"  ...  ", {}},
      {"Don't stop-believing, 2024!", {"don", "t", "stop", "believing", "2024"}},
      {"Café ÉTÉ naïve", {"café", "été", "naïve"}},
      {"日本語 テスト", {"日本語", "テスト"}},
      {"a\xC2\xA0" "b\xE2\x80\x94" "c", {"a", "b", "c"}},  // no-break space, em dash
  };
  for (const auto& c : cases) EXPECT_EQ(tokenize(c.text), c.want) << c.text;
}

// Eight body words: audit, seo and tools occur twice, help and rank once. Equal counts are ranked
// alphabetically. "help seo" crosses the full stop, so sentence punctuation does not break
// n-grams.
TEST(ExtractKeywordAlignment, ScoresRepeatedPhrases) {
  const KeywordAlignmentReport r = ExtractKeywordAlignment(
      "https://example.com/", "SEO audit tools", "", "Audit", {},
      "SEO audit tools help. SEO audit tools rank.");
  EXPECT_EQ(r.URL, "https://example.com/");
  EXPECT_EQ(r.TotalWords, 8);
  EXPECT_EQ(Terms(r.TopUnigrams), (Strings{"audit", "seo", "tools", "help", "rank"}));
  EXPECT_EQ(Terms(r.TopBigrams),
            (Strings{"audit tools", "seo audit", "help seo", "tools help", "tools rank"}));
  EXPECT_EQ(Terms(r.TopTrigrams).front(), "seo audit tools");

  const KeywordTerm* top = &r.TopBigrams[0];
  EXPECT_EQ(top->Ngram, 2);
  EXPECT_EQ(top->Count, 2);
  // Density is count over total words times 100: 2 of 8 gives 25.
  EXPECT_DOUBLE_EQ(top->Density, 25);
  EXPECT_TRUE(top->InTitle);
  EXPECT_FALSE(top->InH1);  // the H1 "audit" holds no whole bigram
  // The title alone is worth 30; the H1 adds another 30, as the unigram below shows.
  EXPECT_DOUBLE_EQ(top->AlignmentScore, 30);
  EXPECT_DOUBLE_EQ(r.TopUnigrams[0].AlignmentScore, 60);  // "audit": title and H1

  // "audit tools" wins the tie with "seo audit" by term; the trigram scores
  // the same 30 and does not take over.
  EXPECT_EQ(r.PrimaryTopic, "audit tools");
  // Unigrams 60+30+30+0+0, bigrams 30+30+0+0+0 over ten terms.
  EXPECT_DOUBLE_EQ(r.OverallAlignmentScore, 18);
  // The title already holds "audit tools", so no title advice appears; only the H1 and the empty
  // meta description get a recommendation.
  EXPECT_EQ(r.Recommendations,
            (Strings{"Include primary phrase 'audit tools' inside the main <h1> heading.",
                     "Incorporate 'audit tools' into the meta description to improve SERP "
                     "keyword bolding."}));
}

// Seven words. "is" and "for" are dropped as unigrams, and so is the two-letter "ai", but "ai" may
// still sit inside a bigram. "seo" ranks first with a count of 2.
TEST(ExtractKeywordAlignment, AppliesStopWordAndLengthRules) {
  const KeywordAlignmentReport r =
      ExtractKeywordAlignment("https://x.com/", "", "", "", {}, "Is SEO ai search tools for seo");
  EXPECT_EQ(Terms(r.TopUnigrams), (Strings{"seo", "search", "tools"}));
  EXPECT_EQ(Terms(r.TopBigrams), (Strings{"ai search", "search tools", "seo ai"}));
  // The middle word of a trigram may be a stop word; the ends may not.
  EXPECT_NE(Find(r.TopTrigrams, "tools for seo"), nullptr);
  EXPECT_EQ(Find(r.TopTrigrams, "is seo ai"), nullptr);
  // 2 of 7 is 28.571..., reported rounded to two decimals.
  EXPECT_DOUBLE_EQ(Find(r.TopUnigrams, "seo")->Density, 28.57);  // 2 of 7
}

// The URL path matches in any case and with hyphens as separators, and the query string does not
// get in the way. The blank H2 entry is harmless. "audit tools" outscores "seo audit", which has
// only the URL hit, so it becomes the primary topic.
TEST(ExtractKeywordAlignment, MarksTermsInPageElements) {
  const KeywordAlignmentReport r = ExtractKeywordAlignment(
      "https://x.com/Guides/SEO-Audit-Tools?x=1", "Guide", "Compare audit tools today",
      "Our guide", {"  ", "Audit Tools Compared"}, "seo audit tools seo audit tools");
  for (const char* term : {"seo audit tools", "seo audit", "seo", "audit", "tools"}) {
    const KeywordTerm* t = Find(r.TopUnigrams, term);
    if (t == nullptr) t = Find(r.TopBigrams, term);
    if (t == nullptr) t = Find(r.TopTrigrams, term);
    ASSERT_NE(t, nullptr) << term;
    EXPECT_TRUE(t->InURL) << term;
  }
  const KeywordTerm* at = Find(r.TopBigrams, "audit tools");
  ASSERT_NE(at, nullptr);
  EXPECT_FALSE(at->InTitle);
  EXPECT_FALSE(at->InH1);
  EXPECT_TRUE(at->InH2);
  EXPECT_TRUE(at->InMetaDesc);
  EXPECT_DOUBLE_EQ(at->AlignmentScore, 40);  // meta 20 + H2 10 + URL 10
  EXPECT_EQ(r.PrimaryTopic, "audit tools");
}

TEST(ExtractKeywordAlignment, RecommendsForMissingElements) {
  const KeywordAlignmentReport r =
      ExtractKeywordAlignment("https://x.com/", "", "", "", {}, "Alpha beta");
  // Recommendations come in a fixed order: the phrase's title, H1 and meta gaps first, then the
  // page-wide missing H1 and title. The count reads "1 time" in the singular.
  EXPECT_EQ(r.PrimaryTopic, "alpha beta");  // no phrase repeats: the first bigram
  EXPECT_EQ(r.Recommendations,
            (Strings{"Target bigram 'alpha beta' appears 1 time in body copy but is missing "
                     "from the <title> tag.",
                     "Include primary phrase 'alpha beta' inside the main <h1> heading.",
                     "Incorporate 'alpha beta' into the meta description to improve SERP "
                     "keyword bolding.",
                     "Page is missing an <h1> heading entirely.",
                     "Page is missing a <title> tag."}));

  // A title and an H1 are present here, so only the first recommendation is checked, with its
  // plural "2 times".
  const KeywordAlignmentReport twice =
      ExtractKeywordAlignment("https://x.com/", "T", "", "H", {}, "gamma delta gamma delta");
  EXPECT_EQ(twice.Recommendations.front(),
            "Target bigram 'gamma delta' appears 2 times in body copy but is missing from the "
            "<title> tag.");
}

TEST(ExtractKeywordAlignment, FallsBackWhenThereAreFewTerms) {
  // "the" is a stop word, so no bigram forms and the primary topic falls back to the top unigram.
  const KeywordAlignmentReport unigram_only =
      ExtractKeywordAlignment("https://x.com/", "t", "", "h", {}, "the seo");
  EXPECT_TRUE(unigram_only.TopBigrams.empty());
  EXPECT_EQ(unigram_only.PrimaryTopic, "seo");

  // A URL that does not parse causes no failure. Both words are filtered out but still count
  // toward TotalWords, and with no primary topic there are no recommendations, even for the bare
  // title and H1.
  const KeywordAlignmentReport none =
      ExtractKeywordAlignment("not a url", "t", "", "h", {}, "is it");
  EXPECT_EQ(none.TotalWords, 2);
  EXPECT_EQ(none.PrimaryTopic, "");
  EXPECT_DOUBLE_EQ(none.OverallAlignmentScore, 0);
  EXPECT_TRUE(none.Recommendations.empty());

  // With no words, the single little-text recommendation stands in for the missing-title and
  // missing-H1 ones, even though both are empty here.
  const KeywordAlignmentReport empty =
      ExtractKeywordAlignment("https://x.com/p", "", "", "", {}, " -- ");
  EXPECT_EQ(empty.URL, "https://x.com/p");
  EXPECT_EQ(empty.TotalWords, 0);
  EXPECT_TRUE(empty.TopUnigrams.empty());
  EXPECT_EQ(empty.Recommendations, Strings{"Page has very little or no visible body text."});
}

TEST(ExtractKeywordAlignment, KeepsTheTenBestUnigrams) {
  // The i-th letter is repeated i+1 times, so "terma" occurs once and "termn" 14 times. The top
  // ten therefore run from termn (14) down to terme (5).
  std::string body;
  for (int i = 0; i < 14; ++i) {
    for (int k = 0; k <= i; ++k) body += "term" + std::string(1, static_cast<char>('a' + i)) + " ";
  }
  const KeywordAlignmentReport r = ExtractKeywordAlignment("https://x.com/", "", "", "", {}, body);
  ASSERT_EQ(r.TopUnigrams.size(), 10u);
  EXPECT_EQ(r.TopUnigrams.front().Term, "termn");
  EXPECT_EQ(r.TopUnigrams.back().Term, "terme");
  for (const KeywordTerm& t : r.TopUnigrams) EXPECT_EQ(t.Ngram, 1);
  // There are far more distinct phrases than this, yet the lists stop at eight bigrams and five
  // trigrams.
  EXPECT_EQ(r.TopBigrams.size(), 8u);
  EXPECT_EQ(r.TopTrigrams.size(), 5u);
}

TEST(KeywordAlignmentJson, WritesRecordKeys) {
  const KeywordAlignmentReport r =
      ExtractKeywordAlignment("https://x.com/", "Alpha", "", "", {}, "alpha alpha the");
  // ordered_json keeps insertion order, so the key list shows the serializer's field order.
  const nlohmann::ordered_json j = r;
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (Strings{"url", "total_words", "top_unigrams", "top_bigrams", "top_trigrams",
                           "primary_topic", "overall_alignment_score", "recommendations"}));
  // A report with no trigrams ("alpha alpha the" ends in a stop word) serializes them as an empty
  // array.
  EXPECT_EQ(j["top_trigrams"], nlohmann::ordered_json::array());
  // Density 66.67 is 2 of 3 words; alpha's only hit is the title, worth 30.
  EXPECT_EQ(core::DumpJSON(j["top_unigrams"][0]),
            R"({"term":"alpha","ngram":1,"count":2,"density":66.67,"in_title":true,"in_h1":false,)"
            R"("in_h2":false,"in_meta_desc":false,"in_url":false,"alignment_score":30})");
}

}  // namespace
}  // namespace vantrel::parser
