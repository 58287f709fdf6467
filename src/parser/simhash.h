// 64-bit SimHash fingerprints of page text for near-duplicate detection.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::parser {

// SimHash over word shingles: with more than two words, every run of three
// consecutive words joined by single spaces; with one or two words, each
// word. Shingles are lower-cased and hashed with xxHash64 (seed 0); bit j of
// the result is set when more shingle hashes have bit j set than clear.
// No words: 0.
int64_t ComputeSimHash(std::span<const std::string_view> words);
int64_t ComputeSimHash(std::span<const std::string> words);

// The same for the words of a text in which single spaces separate the
// words (as in ExtractedPageData::VisibleText); faster than splitting first.
int64_t ComputeSimHashOfText(std::string_view words_joined_by_spaces);

// Number of differing bits.
int HammingDistance(int64_t a, int64_t b);

}  // namespace vantrel::parser
