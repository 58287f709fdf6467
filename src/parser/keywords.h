// Keyword alignment of one page: which words and phrases the body copy
// repeats, and whether the title, H1, H2s, meta description and URL path
// carry them.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel::parser {

struct KeywordTerm {
  std::string Term;  // lower-cased word, or words joined by single spaces
  int Ngram = 0;     // 1, 2 or 3
  int Count = 0;     // occurrences in the body text
  double Density = 0;  // Count / total body words * 100, two decimals
  bool InTitle = false;
  bool InH1 = false;
  bool InH2 = false;
  bool InMetaDesc = false;
  bool InURL = false;  // the URL path holds the term with '-' for spaces
  double AlignmentScore = 0;  // 30 title + 30 H1 + 20 meta + 10 H2 + 10 URL

  friend bool operator==(const KeywordTerm&, const KeywordTerm&) = default;
};

struct KeywordAlignmentReport {
  std::string URL;
  int TotalWords = 0;
  std::vector<KeywordTerm> TopUnigrams;   // at most 10
  std::vector<KeywordTerm> TopBigrams;    // at most 8
  std::vector<KeywordTerm> TopTrigrams;   // at most 5
  std::string PrimaryTopic;
  double OverallAlignmentScore = 0;
  std::vector<std::string> Recommendations;
};

// Counts unigrams, bigrams and trigrams of the body text (stop words and
// very short tokens left out as each n-gram size requires), ranks them, and
// scores each against the page's title, H1, H2s, meta description and URL
// path. Never fails: a page without body words gets a report with only the
// URL and one recommendation.
KeywordAlignmentReport ExtractKeywordAlignment(std::string_view url, std::string_view title,
                                               std::string_view metaDescription,
                                               std::string_view h1,
                                               const std::vector<std::string>& h2s,
                                               std::string_view bodyText);

// Lower-cases the text and splits it into maximal runs of Unicode letters
// and decimal digits; everything else separates ("don't" -> "don", "t").
std::vector<std::string> tokenize(std::string_view text);

using KeywordScorer = std::function<KeywordTerm(const std::string& term, int count, int ngram)>;

// Scores every counted term, orders by count (descending), alignment score
// (descending) and term (byte order), and keeps the first `limit`.
std::vector<KeywordTerm> rankTerms(const std::unordered_map<std::string, int>& counts, int ngram,
                                   size_t limit, const KeywordScorer& scorer);

void to_json(nlohmann::ordered_json& j, const KeywordTerm& term);
void to_json(nlohmann::ordered_json& j, const KeywordAlignmentReport& report);

}  // namespace vantrel::parser
