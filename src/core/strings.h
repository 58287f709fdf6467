// Text helpers with the exact behaviour the system's messages rely on:
// quoting, query encoding, HTML escaping and the shortest float text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::core {

// Double-quoted, with backslash escapes: \" \\ \n \t ..., \xNN for invalid
// UTF-8 bytes, \uNNNN / \UNNNNNNNN for non-printable code points. Printable
// Unicode stays as is. This is the "%q" of message texts.
std::string Quote(std::string_view s);

// Escapes & ' < > " as &amp; &#39; &lt; &gt; &#34;.
std::string HTMLEscape(std::string_view s);

// Query-component escaping: letters, digits and -_.~ stay, space becomes
// '+', every other byte %XX (upper-case hex).
std::string QueryEscape(std::string_view s);
// Path-segment escaping: like QueryEscape but space becomes %20.
std::string PathEscape(std::string_view s);
// Reverses QueryEscape ('+' is a space when plus_is_space); false on a bad
// escape.
bool Unescape(std::string_view s, std::string& out, bool plus_is_space);

// "a=1&b=2": pairs sorted by name (stable for equal names), each side
// query-escaped.
std::string EncodeForm(std::vector<std::pair<std::string, std::string>> values);

// The shortest text of a float in the "%v" style: 100 -> "100", 0.5 ->
// "0.5", 123456 -> "123456", a million -> "1e+06", 0.00001 -> "1e-05".
std::string FormatFloatV(double v);
// The shortest decimal digits and exponent of v (digits "15", point 1 for
// 1.5). Used by the JSON writer and FormatFloatV.
void ShortestDecimal(double v, std::string& digits, int& point);

std::string ToLowerASCII(std::string_view s);
std::string ToUpperASCII(std::string_view s);
bool EqualFoldASCII(std::string_view a, std::string_view b);
bool StartsWithFoldASCII(std::string_view s, std::string_view prefix);
// Trims leading and trailing Unicode white space.
std::string_view TrimSpace(std::string_view s);
std::vector<std::string_view> Split(std::string_view s, char sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

// Rounds half away from zero to the given number of decimals.
double RoundTo(double v, int decimals);
// Scores 0..100 to a letter: >= 95 "A+", 88 "A", 78 "B", 65 "C", 50 "D", else "F".
std::string LetterGrade(double score);

}  // namespace vantrel::core
