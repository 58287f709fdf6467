// The shared Unicode toolkit: decoding with maximal-subpart error units,
// lower-casing that either replaces or keeps invalid bytes, white space,
// letters and digits, character counts and case-insensitive equality.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unicode.h"

using namespace vantrel::core;

namespace {

constexpr char32_t kBad = 0xFFFFFFFF;  // marks an invalid unit in the tables

struct Unit {
  char32_t cp;  // kBad for an invalid unit
  uint32_t length;
  bool operator==(const Unit&) const = default;
};

std::vector<Unit> DecodeAll(std::string_view s) {
  std::vector<Unit> units;
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = DecodeUtf8(s, i);
    units.push_back({c.valid ? c.cp : kBad, c.length});
    if (!c.valid) {
      EXPECT_EQ(c.cp, kReplacementChar);
    }
    i += c.length;
  }
  return units;
}

}  // namespace

TEST(UnicodeTest, DecodesWellFormedAndSplitsIllFormedIntoMaximalSubparts) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<Unit> want;
  } cases[] = {
      {"ascii", "A", {{'A', 1}}},
      {"two bytes", "\xC3\xA9", {{0xE9, 2}}},
      {"three bytes", "\xE2\x82\xAC", {{0x20AC, 3}}},
      {"four bytes", "\xF0\x9F\x98\x80", {{0x1F600, 4}}},
      {"highest scalar", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
      {"just below surrogates", "\xED\x9F\xBF", {{0xD7FF, 3}}},
      {"overlong two-byte slash", "\xC0\xAF", {{kBad, 1}, {kBad, 1}}},
      {"overlong three-byte", "\xE0\x80\xAF", {{kBad, 1}, {kBad, 1}, {kBad, 1}}},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}},
      {"surrogate", "\xED\xA0\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}},
      {"lead byte never valid", "\xF5\x80", {{kBad, 1}, {kBad, 1}}},
      {"lone continuation and 0xFF", "\x80\xFF", {{kBad, 1}, {kBad, 1}}},
      {"truncated at end", "\xE2\x82", {{kBad, 2}}},
      {"truncated before ascii", "\xF0\x9F\x98" "A", {{kBad, 3}, {'A', 1}}},
      {"truncated before a new lead", "\xC3\xE2\x82\xAC", {{kBad, 1}, {0x20AC, 3}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeAll(c.input), c.want) << c.name;
    bool all_valid = true;
    for (const Unit& u : c.want) all_valid = all_valid && u.cp != kBad;
    // The word-at-a-time scan must see the same bytes behind a long ASCII run.
    EXPECT_EQ(IsValidUtf8(c.input), all_valid) << c.name;
    EXPECT_EQ(IsValidUtf8("0123456789abcdef" + c.input), all_valid) << c.name;
  }

  for (uint32_t cp : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string s;
    AppendUtf8(s, cp);
    const Utf8Char c = DecodeUtf8(s, 0);
    EXPECT_TRUE(c.valid && c.cp == cp && c.length == s.size()) << std::hex << cp;
  }
}

TEST(UnicodeTest, LowerCasingReplacesOrKeepsInvalidBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::string replaced;  // InvalidUtf8::kReplace
    std::string kept;      // InvalidUtf8::kKeep
  } cases[] = {
      // Bytes around 'A'..'Z' ('@', '[', '`', '{') must not move in the
      // eight-bytes-at-a-time path.
      {"ascii run", "HELLO World, @[`{ 0123 XYZ", "hello world, @[`{ 0123 xyz", "hello world, @[`{ 0123 xyz"},
      {"latin-1, sharp s stays, sigma maps one-to-one", "\xC3\x80\xC3\x89 Stra\xC3\x9F" "e \xCE\xA3\xCE\x91\xCE\xA3",
       "\xC3\xA0\xC3\xA9 stra\xC3\x9F" "e \xCF\x83\xCE\xB1\xCF\x83", "\xC3\xA0\xC3\xA9 stra\xC3\x9F" "e \xCF\x83\xCE\xB1\xCF\x83"},
      {"dotted capital I and fullwidth A", "\xC4\xB0\xEF\xBC\xA1", "i\xEF\xBD\x81", "i\xEF\xBD\x81"},
      {"invalid byte after ascii", "ABC\xFF", "abc\xEF\xBF\xBD", "abc\xFF"},
      {"truncated sequence is one unit", "\xE2\x82Z", "\xEF\xBF\xBDz", "\xE2\x82z"},
      {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xC0\xAF"},
      {"surrogate", "\xED\xA0\x80X", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx", "\xED\xA0\x80x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToLower(c.input, InvalidUtf8::kReplace), c.replaced) << c.name;
    EXPECT_EQ(ToLower(c.input, InvalidUtf8::kKeep), c.kept) << c.name;
    std::string appended = "Prefix:";
    AppendLower(appended, c.input, InvalidUtf8::kKeep);
    EXPECT_EQ(appended, "Prefix:" + c.kept) << c.name;
  }
}

TEST(UnicodeTest, WhiteSpaceLettersAndDigits) {
  for (uint32_t cp : {0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u,
                      0x2029u, 0x202Fu, 0x205Fu, 0x3000u}) {
    EXPECT_TRUE(IsUnicodeSpace(cp)) << std::hex << cp;
  }
  // Zero-width space, BOM and the Mongolian vowel separator are not white space.
  for (uint32_t cp : {0x08u, 0x0Eu, 0x1Fu, 0x7Fu, 0x200Bu, 0xFEFFu, 0x180Eu, 0xFFFDu}) {
    EXPECT_FALSE(IsUnicodeSpace(cp)) << std::hex << cp;
  }

  struct SpaceCase {
    std::string input;
    bool want;
  } strings[] = {{"a\xC2\xA0" "b", true}, {"line\xE2\x80\xA8", true}, {"abc", false},
                 {"\xE3\x80", false},  // U+3000 cut short is not a space
                 {"", false}};
  for (const auto& c : strings) EXPECT_EQ(ContainsUnicodeSpace(c.input), c.want) << c.input;

  for (uint32_t cp : {0x61u /* a */, 0x5Au /* Z */, 0x35u /* 5 */, 0xE9u, 0x663u, 0x4E2Du}) {
    EXPECT_TRUE(IsLetterOrDigit(cp)) << std::hex << cp;
  }
  // '_', space, one half (No) and Roman numeral one (Nl) are neither.
  for (uint32_t cp : {0x5Fu, 0x20u, 0xBDu, 0x2160u}) EXPECT_FALSE(IsLetterOrDigit(cp)) << std::hex << cp;
}

TEST(UnicodeTest, CharCountAndEqualFold) {
  struct CountCase {
    std::string input;
    size_t want;
  } counts[] = {{"", 0}, {"abc", 3}, {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3},
                // Every byte of an invalid sequence is one character.
                {"\xE2\x82", 2}, {"\xC0\xAF", 2}, {"a\xF0\x9F\x98", 4}, {"0123456789abcdef\xFF", 17}};
  for (const auto& c : counts) EXPECT_EQ(CharCount(c.input), c.want) << c.input;

  struct FoldCase {
    std::string a, b;
    bool want;
  } folds[] = {
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},
      {"Stra\xC3\x9F" "e", "STRASSE", false},  // no one-to-many folding
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82", true},  // final sigma
      {"K", "\xE2\x84\xAA", true},  // Kelvin sign
      {"abc", "ab", false},
      {"a\xFF", "A\xFF", true},  // invalid bytes equal the very same bytes
      {"a\xFF", "a\xFE", false},
      {"\xE2\x82Z", "\xE2\x82z", true},
      {"\xE2\x82", "\xE2\x82\xAC", false},
  };
  for (const auto& c : folds) EXPECT_EQ(EqualFold(c.a, c.b), c.want) << c.a << " vs " << c.b;
}
