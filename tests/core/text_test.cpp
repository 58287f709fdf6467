// Time, text and JSON helpers whose exact output other code relies on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/hash.h"
#include "core/json.h"
#include "core/strings.h"
#include "core/time.h"

using namespace vantrel::core;

// FormatRFC3339Nano writes UTC and trims trailing zeros from the fraction, dropping the fraction
// when it is zero. A default Time formats as year 1 and reports IsZero.
TEST(TimeTest, RFC3339DropsTrailingZeros) {
  struct Case {
    int64_t sec, nsec;
    const char* want;
  } cases[] = {
      {0, 0, "1970-01-01T00:00:00Z"},
      {1700000000, 500000000, "2023-11-14T22:13:20.5Z"},
      {1700000000, 123456789, "2023-11-14T22:13:20.123456789Z"},
      {951782400, 1000, "2000-02-29T00:00:00.000001Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(Time::FromUnix(c.sec, c.nsec).FormatRFC3339Nano(), c.want);
  EXPECT_EQ(Time().FormatRFC3339Nano(), "0001-01-01T00:00:00Z");
  EXPECT_TRUE(Time().IsZero());
}

// ParseStoredTime accepts RFC 3339 with surrounding spaces, and the space-separated form with a
// zone name and an optional m= suffix. It also takes a numeric offset, or no zone at all, which
// reads as UTC. Unreadable text, including an impossible date, yields the zero Time. Add takes
// nanoseconds, so Add(250000000) is 0.25 s.
TEST(TimeTest, StoredTimeForms) {
  const Time base = Time::FromUnix(1700000000, 0);
  struct Case {
    const char* text;
    Time want;
  } cases[] = {
      {"2023-11-14T22:13:20.25Z", base.Add(250000000)},
      {"2023-11-14T22:13:20Z", base},
      {"  2023-11-14T23:13:20+01:00 ", base},
      {"2023-11-14 22:13:20.5 +0000 UTC", base.Add(500000000)},
      {"2023-11-14 22:13:20.5 +0000 UTC m=+0.012", base.Add(500000000)},
      {"2023-11-14 20:13:20 -0200", base},
      {"2023-11-14 22:13:20", base},
      {"", Time()},
      {"yesterday", Time()},
      {"2023-02-30 10:00:00", Time()},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStoredTime(c.text), c.want) << c.text;
  // Every written form reads back as the same instant.
  Time now = Time::Now();
  EXPECT_EQ(ParseStoredTime(now.FormatRFC3339Nano()), now);
}

// FormatDuration picks the unit by size: ns below 1 µs, µs below 1 ms, ms below 1 s, and otherwise
// hours, minutes and seconds. Smaller zero units stay once a larger unit appears, so 7200 s is
// 2h0m0s.
TEST(TimeTest, CompactDurations) {
  struct Case {
    int64_t ns;
    const char* want;
  } cases[] = {
      {0, "0s"},           {250'000'000, "250ms"},      {1'500, "1.5µs"},          {999, "999ns"},
      {62'345'000'000, "1m2.345s"}, {7'200'000'000'000, "2h0m0s"}, {1'000'000'000, "1s"}, {-1'500'000'000, "-1.5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.ns), c.want) << c.ns;
}

TEST(TextTest, QuoteEscapesLikeMessageTexts) {
  EXPECT_EQ(Quote("plain"), "\"plain\"");
  EXPECT_EQ(Quote("a\"b\\c\n\t"), "\"a\\\"b\\\\c\\n\\t\"");
  EXPECT_EQ(Quote("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(Quote("\x01\xff"), "\"\\x01\\xff\"");
  EXPECT_EQ(Quote("\xe2\x80\x8b"), "\"\\u200b\"");  // zero-width space is not printable
}

// HTMLEscape uses numeric entities for quotes. QueryEscape turns space into + and percent-encodes
// UTF-8 bytes, and EncodeForm sorts by key but keeps the order of repeated values. Unescape with
// its flag set reads + as space and fails on a cut-off escape, and TrimSpace also strips a
// no-break space.
TEST(TextTest, EscapingAndForms) {
  EXPECT_EQ(HTMLEscape("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&#34;x&#34;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
  EXPECT_EQ(QueryEscape("a b&c=d/é~"), "a+b%26c%3Dd%2F%C3%A9~");
  EXPECT_EQ(EncodeForm({{"q", "x y"}, {"a", "2"}, {"a", "1"}}), "a=2&a=1&q=x+y");
  std::string out;
  EXPECT_TRUE(Unescape("a+b%2Fc", out, true));
  EXPECT_EQ(out, "a b/c");
  EXPECT_FALSE(Unescape("bad%2", out, true));
  EXPECT_EQ(TrimSpace("\xc2\xa0 x y\t\n"), "x y");
}

// FormatFloatV writes 1e6 and 1e-05 in exponent form but 123456 and 0.0001 plainly. RoundTo rounds
// halves away from zero, so ±2.25 becomes ±2.3. In LetterGrade, 95 is A+, 94.9 is A and anything
// under 50 is F.
TEST(TextTest, FloatTextAndGrades) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{100, "100"}, {0.5, "0.5"}, {1e6, "1e+06"}, {123456, "123456"}, {0.0001, "0.0001"},
               {0.00001, "1e-05"}, {-2.25, "-2.25"}, {1.0 / 3, "0.3333333333333333"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFloatV(c.v), c.want);
  EXPECT_EQ(RoundTo(2.25, 1), 2.3);
  EXPECT_EQ(RoundTo(-2.25, 1), -2.3);
  EXPECT_EQ(RoundTo(87.95, 1), 88.0);
  struct G {
    double s;
    const char* g;
  } grades[] = {{95, "A+"}, {94.9, "A"}, {88, "A"}, {78, "B"}, {65, "C"}, {50, "D"}, {49.9, "F"}};
  for (const auto& g : grades) EXPECT_EQ(LetterGrade(g.s), g.g) << g.s;
}

// DumpJSON keeps key insertion order and writes whole floats without a decimal point. It uses
// exponent form for 1e21 and 1e-7, and leaves HTML characters alone unless escape_html is set,
// which also turns invalid UTF-8 into U+FFFD. indent puts each element on its own line but writes
// an empty object as {}.
TEST(JsonTest, ConventionsOfTheWriter) {
  Json j = {{"b", 100.0}, {"a", 0.25}, {"n", nullptr}, {"s", "<a>&"}, {"big", 1e21}, {"tiny", 1e-7}, {"i", -3}};
  EXPECT_EQ(DumpJSON(j), R"({"b":100,"a":0.25,"n":null,"s":"<a>&","big":1e+21,"tiny":1e-7,"i":-3})");
  EXPECT_EQ(DumpJSON(Json{{"s", "<a>&\xff"}}, {.escape_html = true}), R"({"s":"\u003ca\u003e\u0026\ufffd"})");
  EXPECT_EQ(DumpJSON(Json{{"l", Json::array({1, 2})}, {"e", Json::object()}}, {.indent = 2}),
            "{\n  \"l\": [\n    1,\n    2\n  ],\n  \"e\": {}\n}");
}

// ParseJSON reports failure through its result with an "invalid JSON" message, and refuses 100000
// nested brackets without overflowing the stack.
TEST(JsonTest, ParseRejectsBadInputWithoutThrowing) {
  EXPECT_TRUE(ParseJSON(R"({"a":[1,2,{"b":null}]})"));
  auto bad = ParseJSON("{\"a\":");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().Message().find("invalid JSON"), std::string::npos);
  std::string deep(100000, '[');
  EXPECT_FALSE(ParseJSON(deep)) << "deep nesting is refused, not a stack overflow";
}

// Known digests of the empty string and "abc". URLHash keeps the XXH64 bits as a signed integer,
// so this one is negative.
TEST(HashTest, PublishedValues) {
  EXPECT_EQ(XXH64Of(""), 0xEF46DB3751D8E999ULL);
  EXPECT_EQ(URLHash(""), static_cast<int64_t>(0xEF46DB3751D8E999ULL));
  EXPECT_LT(URLHash(""), 0) << "kept as the signed integer with the same bits";
  EXPECT_EQ(SHA256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(SHA256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}
