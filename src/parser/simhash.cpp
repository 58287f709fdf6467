#include "parser/simhash.h"

#include <array>
#include <bit>
#include <vector>

#include "core/hash.h"
#include "parser/utf8.h"

namespace vantrel::parser {
namespace {

struct WordBounds {
  size_t begin;
  size_t end;
};

// Per-bit tallies of 64-bit hashes. Eight byte-wide counters share each
// 64-bit lane (lane k counts bits k, k+8, ..., k+56), so adding a hash costs
// eight shifts and adds; lanes are folded into the totals before a byte
// counter can overflow.
class BitTally {
 public:
  void Add(uint64_t h) {
    constexpr uint64_t kLowBits = 0x0101010101010101ULL;
    for (int k = 0; k < 8; ++k) lanes_[k] += (h >> k) & kLowBits;
    if (++pending_ == 255) Fold();
    ++count_;
  }

  // Bit j is set when more than half of the hashes have it.
  uint64_t Majority() {
    Fold();
    uint64_t result = 0;
    for (int bit = 0; bit < 64; ++bit) {
      if (2 * totals_[bit] > count_) result |= uint64_t{1} << bit;
    }
    return result;
  }

 private:
  void Fold() {
    for (int k = 0; k < 8; ++k) {
      for (int byte = 0; byte < 8; ++byte) {
        totals_[byte * 8 + k] += (lanes_[k] >> (byte * 8)) & 0xFF;
      }
      lanes_[k] = 0;
    }
    pending_ = 0;
  }

  std::array<uint64_t, 8> lanes_{};
  std::array<uint64_t, 64> totals_{};
  uint64_t count_ = 0;
  int pending_ = 0;
};

// `text` holds the lower-cased words; bounds locate each of them. A
// three-word shingle is the slice from its first word to its third.
int64_t SimHashOfWords(std::string_view text, std::span<const WordBounds> words) {
  const size_t n = words.size();
  if (n == 0) return 0;
  BitTally tally;
  if (n > 2) {
    for (size_t i = 0; i + 2 < n; ++i) {
      tally.Add(core::XXH64Of(text.substr(words[i].begin, words[i + 2].end - words[i].begin)));
    }
  } else {
    for (const WordBounds& w : words) tally.Add(core::XXH64Of(text.substr(w.begin, w.end - w.begin)));
  }
  return static_cast<int64_t>(tally.Majority());
}

template <typename Word>
int64_t SimHashOfList(std::span<const Word> words) {
  std::string joined;
  std::vector<WordBounds> bounds;
  bounds.reserve(words.size());
  for (const Word& w : words) {
    if (!bounds.empty()) joined.push_back(' ');
    const size_t begin = joined.size();
    AppendLower(joined, w);
    bounds.push_back({begin, joined.size()});
  }
  return SimHashOfWords(joined, bounds);
}

}  // namespace

int64_t ComputeSimHash(std::span<const std::string_view> words) { return SimHashOfList(words); }

int64_t ComputeSimHash(std::span<const std::string> words) { return SimHashOfList(words); }

int64_t ComputeSimHashOfText(std::string_view words_joined_by_spaces) {
  if (words_joined_by_spaces.empty()) return 0;
  const std::string lower = ToLower(words_joined_by_spaces);
  const std::string_view text(lower);
  // Walk the words keeping the starts of the last three; each new word
  // completes the shingle that began two words earlier.
  BitTally tally;
  std::array<size_t, 3> starts{};
  size_t words = 0;
  for (size_t pos = 0;;) {
    size_t end = pos;
    while (end < text.size() && text[end] != ' ') ++end;  // words are short
    starts[words % 3] = pos;
    ++words;
    if (words >= 3) {
      const size_t first = starts[(words - 3) % 3];
      tally.Add(core::XXH64Of(text.substr(first, end - first)));
    }
    if (end == text.size()) break;
    pos = end + 1;
  }
  if (words <= 2) {
    // One or two words: each word is a shingle.
    const size_t space = words == 2 ? text.find(' ') : text.size();
    tally.Add(core::XXH64Of(text.substr(0, space)));
    if (words == 2) tally.Add(core::XXH64Of(text.substr(space + 1)));
  }
  return static_cast<int64_t>(tally.Majority());
}

int HammingDistance(int64_t a, int64_t b) {
  return std::popcount(static_cast<uint64_t>(a) ^ static_cast<uint64_t>(b));
}

}  // namespace vantrel::parser
