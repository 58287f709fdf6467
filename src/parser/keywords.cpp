/*
 * Measures how well a page's title, H1, H2s, meta description and URL path carry the words and
 * phrases its body text repeats. The body is tokenized into lower-cased runs of letters and digits
 * and counted as unigrams, bigrams and trigrams. One shared scorer is applied to every counted
 * term inside rankTerms, which then sorts and trims each list. The ranked lists decide the primary
 * topic, the overall alignment score and the recommendations, so changing the ranking order
 * changes all three.
 */
#include "parser/keywords.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/strings.h"
#include "core/url.h"
#include "parser/utf8.h"

namespace vantrel::parser {
namespace {

// English function words and contractions, sorted for binary search. The
// contractions never equal a token (tokens split at apostrophes) but belong
// to the list as it is published.
constexpr std::string_view kStopWords[] = {
    "a", "about", "above", "after", "again", "against", "all", "am", "an", "and", "any", "are",
    "aren't", "as", "at", "be", "because", "been", "before", "being", "below", "between", "both",
    "but", "by", "can't", "cannot", "could", "couldn't", "did", "didn't", "do", "does",
    "doesn't", "doing", "don't", "down", "during", "each", "few", "for", "from", "further",
    "had", "hadn't", "has", "hasn't", "have", "haven't", "having", "he", "he'd", "he'll", "he's",
    "her", "here", "here's", "hers", "herself", "him", "himself", "his", "how", "how's", "i",
    "i'd", "i'll", "i'm", "i've", "if", "in", "into", "is", "isn't", "it", "it's", "its",
    "itself", "let's", "me", "more", "most", "mustn't", "my", "myself", "no", "nor", "not", "of",
    "off", "on", "once", "only", "or", "other", "ought", "our", "ours", "ourselves", "out",
    "over", "own", "same", "shan't", "she", "she'd", "she'll", "she's", "should", "shouldn't",
    "so", "some", "such", "than", "that", "that's", "the", "their", "theirs", "them",
    "themselves", "then", "there", "there's", "these", "they", "they'd", "they'll", "they're",
    "they've", "this", "those", "through", "to", "too", "under", "until", "up", "very", "was",
    "wasn't", "we", "we'd", "we'll", "we're", "we've", "were", "weren't", "what", "what's",
    "when", "when's", "where", "where's", "which", "while", "who", "who's", "whom", "why",
    "why's", "with", "won't", "would", "wouldn't", "you", "you'd", "you'll", "you're", "you've",
    "your", "yours", "yourself", "yourselves",
};

// IsStopWord's binary search depends on this order; both asserts stop the build if an entry is
// added out of place or the list size changes.
static_assert(std::size(kStopWords) == 174);
static_assert(std::is_sorted(std::begin(kStopWords), std::end(kStopWords)));

bool IsStopWord(std::string_view token) {
  return std::binary_search(std::begin(kStopWords), std::end(kStopWords), token);
}

// Plain substring search, so a term also matches inside a longer word: "art" is found in "start
// here".
bool ContainsTerm(std::string_view haystack, std::string_view term) {
  return haystack.find(term) != std::string_view::npos;
}

// Lower-cased, percent-decoded path of the URL; empty when it does not parse.
std::string LowerURLPath(std::string_view url) {
  auto parsed = core::ParseURL(url);
  if (!parsed) return {};
  std::string decoded;
  // When decoding fails the raw path is used, so the URL test still runs, on undecoded text.
  if (!core::Unescape(parsed->path, decoded, false)) decoded = parsed->path;
  return ToLower(decoded);
}

// True when the path contains the term with every space written as '-'.
bool ContainsAsSlug(std::string_view path, std::string_view term) {
  // Each path byte is compared with the term byte, a space in the term standing for '-': "red
  // shoes" is found in "/buy/red-shoes/".
  const auto slug_equal = [](char p, char t) { return p == (t == ' ' ? '-' : t); };
  return std::search(path.begin(), path.end(), term.begin(), term.end(), slug_equal) != path.end();
}

std::string CountText(int count) {
  return count == 1 ? std::string("1 time") : std::to_string(count) + " times";
}

}  // namespace

std::vector<std::string> tokenize(std::string_view text) {
  const std::string lower = ToLower(text);
  std::vector<std::string> tokens;
  size_t i = 0;
  size_t start = std::string::npos;  // start of the token being read
  // Offsets are byte positions in the lower-cased copy and tokens are slices of it; an invalid
  // byte sequence ends a token just as punctuation does.
  while (i < lower.size()) {
    const Utf8Char c = DecodeUtf8(lower, i);
    const bool part = c.valid && IsLetterOrDigit(c.cp);
    if (part && start == std::string::npos) start = i;
    if (!part && start != std::string::npos) {
      tokens.emplace_back(lower, start, i - start);
      start = std::string::npos;
    }
    i += c.length;
  }
  // Flushes a token that runs to the end of the text, since no separator closed it.
  if (start != std::string::npos) tokens.emplace_back(lower, start);
  return tokens;
}

std::vector<KeywordTerm> rankTerms(const std::unordered_map<std::string, int>& counts, int ngram,
                                   size_t limit, const KeywordScorer& scorer) {
  std::vector<KeywordTerm> terms;
  terms.reserve(counts.size());
  for (const auto& [term, count] : counts) terms.push_back(scorer(term, count, ngram));
  auto better = [](const KeywordTerm& a, const KeywordTerm& b) {
    if (a.Count != b.Count) return a.Count > b.Count;
    if (a.AlignmentScore != b.AlignmentScore) return a.AlignmentScore > b.AlignmentScore;
    // The term tie-break makes the result independent of the map's unspecified iteration order.
    return a.Term < b.Term;
  };
  // A limit above the term count keeps every term; a limit of zero returns an empty list.
  const size_t keep = std::min(limit, terms.size());
  std::partial_sort(terms.begin(), terms.begin() + static_cast<std::ptrdiff_t>(keep), terms.end(),
                    better);
  terms.resize(keep);
  return terms;
}

KeywordAlignmentReport ExtractKeywordAlignment(std::string_view url, std::string_view title,
                                               std::string_view metaDescription,
                                               std::string_view h1,
                                               const std::vector<std::string>& h2s,
                                               std::string_view bodyText) {
  KeywordAlignmentReport report;
  report.URL = std::string(url);
  const std::vector<std::string> tokens = tokenize(bodyText);
  // An empty body skips all counting and scoring, so TotalWords stays 0 and no lists or topic are
  // filled.
  if (tokens.empty()) {
    report.Recommendations.push_back("Page has very little or no visible body text.");
    return report;
  }
  report.TotalWords = static_cast<int>(tokens.size());

  const std::string title_lower = ToLower(title);
  const std::string meta_lower = ToLower(metaDescription);
  const std::string h1_lower = ToLower(h1);
  std::vector<std::string> h2_lower;
  for (const std::string& h2 : h2s) {
    if (!core::TrimSpace(h2).empty()) h2_lower.push_back(ToLower(h2));
  }
  const std::string path_lower = LowerURLPath(url);

  // Term counts per n-gram size.
  std::unordered_map<std::string, int> unigrams, bigrams, trigrams;
  unigrams.reserve(tokens.size());
  bigrams.reserve(tokens.size());
  trigrams.reserve(tokens.size());
  std::vector<char> plain(tokens.size());  // not a stop word and longer than 1 byte
  for (size_t i = 0; i < tokens.size(); ++i) {
    plain[i] = !IsStopWord(tokens[i]) && tokens[i].size() > 1;
  }
  std::string key;
  for (size_t i = 0; i < tokens.size(); ++i) {
    // A unigram needs a plain token of at least 3 bytes, while phrase words need only 2; "go" can
    // start a bigram but is never counted alone.
    if (plain[i] && tokens[i].size() > 2) ++unigrams[tokens[i]];
    if (i + 1 < tokens.size() && plain[i] && plain[i + 1]) {
      key.assign(tokens[i]).append(" ").append(tokens[i + 1]);
      ++bigrams[key];
    }
    // Only the first and third words of a trigram are checked, so a stop word may sit in the
    // middle: "state of art" is counted, "of the art" is not.
    if (i + 2 < tokens.size() && plain[i] && plain[i + 2]) {
      key.assign(tokens[i]).append(" ").append(tokens[i + 1]).append(" ").append(tokens[i + 2]);
      ++trigrams[key];
    }
  }

  const double total = static_cast<double>(tokens.size());
  // The scorer captures the lowered fields by reference and is called only inside the rankTerms
  // calls below, while they are alive.
  const KeywordScorer scorer = [&](const std::string& term, int count, int ngram) {
    KeywordTerm t;
    t.Term = term;
    t.Ngram = ngram;
    t.Count = count;
    // Density is a share of all tokens, stop words included: 3 occurrences in 200 tokens gives
    // 1.5.
    t.Density = core::RoundTo(static_cast<double>(count) / total * 100, 2);
    t.InTitle = ContainsTerm(title_lower, term);
    t.InH1 = ContainsTerm(h1_lower, term);
    t.InH2 = std::any_of(h2_lower.begin(), h2_lower.end(),
                         [&](const std::string& h2) { return ContainsTerm(h2, term); });
    t.InMetaDesc = ContainsTerm(meta_lower, term);
    t.InURL = ContainsAsSlug(path_lower, term);
    // A term present everywhere scores 100: title and H1 30 each, meta 20, H2 and URL 10 each.
    t.AlignmentScore = (t.InTitle ? 30 : 0) + (t.InH1 ? 30 : 0) + (t.InMetaDesc ? 20 : 0) +
                       (t.InH2 ? 10 : 0) + (t.InURL ? 10 : 0);
    return t;
  };
  report.TopUnigrams = rankTerms(unigrams, 1, 10, scorer);
  report.TopBigrams = rankTerms(bigrams, 2, 8, scorer);
  report.TopTrigrams = rankTerms(trigrams, 3, 5, scorer);

  // Primary topic: the repeated phrase with the best alignment, the
  // earliest one on ties.
  double best_score = -1;
  // Bigrams are scanned before trigrams and the comparison is strict, so a bigram beats a trigram
  // of equal score, and within a list the higher-ranked term wins.
  for (const auto* list : {&report.TopBigrams, &report.TopTrigrams}) {
    for (const KeywordTerm& t : *list) {
      // Terms seen only once are passed over; best_score starts at -1 so a repeated term scoring 0
      // can still be chosen.
      if (t.Count >= 2 && t.AlignmentScore > best_score) {
        best_score = t.AlignmentScore;
        report.PrimaryTopic = t.Term;
      }
    }
  }
  // With no repeated phrase, the top bigram is taken even at count 1, then the top unigram;
  // trigrams are not used here, and the topic stays empty when both lists are.
  if (report.PrimaryTopic.empty()) {
    if (!report.TopBigrams.empty()) {
      report.PrimaryTopic = report.TopBigrams.front().Term;
    } else if (!report.TopUnigrams.empty()) {
      report.PrimaryTopic = report.TopUnigrams.front().Term;
    }
  }

  double sum = 0;
  int scored = 0;
  // Averages at most the first five unigrams and first five bigrams: unigram scores 30 and 0 with
  // one bigram at 60 give 90 / 3 = 30.
  for (const auto* list : {&report.TopUnigrams, &report.TopBigrams}) {
    for (size_t i = 0; i < list->size() && i < 5; ++i) {
      sum += (*list)[i].AlignmentScore;
      ++scored;
    }
  }
  report.OverallAlignmentScore = scored > 0 ? std::round(sum / scored) : 0;

  // The advice targets the first bigram, which is ranked by count before alignment, so a
  // better-aligned but rarer phrase is not the one checked.
  if (!report.TopBigrams.empty()) {
    const KeywordTerm& top = report.TopBigrams.front();
    if (!top.InTitle) {
      report.Recommendations.push_back("Target bigram '" + top.Term + "' appears " +
                                       CountText(top.Count) +
                                       " in body copy but is missing from the <title> tag.");
    }
    if (!top.InH1) {
      report.Recommendations.push_back("Include primary phrase '" + top.Term +
                                       "' inside the main <h1> heading.");
    }
    if (!top.InMetaDesc) {
      report.Recommendations.push_back("Incorporate '" + top.Term +
                                       "' into the meta description to improve SERP keyword bolding.");
    }
  }
  // These two come after the bigram advice and only for pages with body words, since the
  // empty-body path returned early.
  if (h1_lower.empty()) report.Recommendations.push_back("Page is missing an <h1> heading entirely.");
  if (title_lower.empty()) report.Recommendations.push_back("Page is missing a <title> tag.");
  return report;
}

// ordered_json keeps insertion order, so keys come out exactly in the order written here.
void to_json(nlohmann::ordered_json& j, const KeywordTerm& t) {
  j = nlohmann::ordered_json::object();
  j["term"] = t.Term;
  j["ngram"] = t.Ngram;
  j["count"] = t.Count;
  j["density"] = t.Density;
  j["in_title"] = t.InTitle;
  j["in_h1"] = t.InH1;
  j["in_h2"] = t.InH2;
  j["in_meta_desc"] = t.InMetaDesc;
  j["in_url"] = t.InURL;
  j["alignment_score"] = t.AlignmentScore;
}

void to_json(nlohmann::ordered_json& j, const KeywordAlignmentReport& r) {
  auto terms = [](const std::vector<KeywordTerm>& list) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const KeywordTerm& t : list) a.push_back(t);
    return a;
  };
  j = nlohmann::ordered_json::object();
  j["url"] = r.URL;
  j["total_words"] = r.TotalWords;
  j["top_unigrams"] = terms(r.TopUnigrams);
  j["top_bigrams"] = terms(r.TopBigrams);
  j["top_trigrams"] = terms(r.TopTrigrams);
  j["primary_topic"] = r.PrimaryTopic;
  j["overall_alignment_score"] = r.OverallAlignmentScore;
  j["recommendations"] = r.Recommendations;
}

}  // namespace vantrel::parser
