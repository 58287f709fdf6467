// Turns the raw bytes of an HTML text run or attribute value into the text
// it stands for: character references decoded where the context decodes
// them, carriage returns normalised to line feeds, NUL bytes handled, and
// invalid UTF-8 replaced with U+FFFD so that every output is valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::parser {

enum class TextMode : uint8_t {
  kData,       // ordinary text: references decoded, NUL bytes dropped
  kRcdata,     // title/textarea text: references decoded, NUL -> U+FFFD
  kAttribute,  // attribute values: references decoded with the legacy
               // attribute rule, NUL -> U+FFFD
  kRaw,        // script/style text, comments, CDATA: no references, NUL -> U+FFFD
};

// Length of the longest prefix of `s` that AppendDecodedText would copy
// unchanged (s.size() when all of it): text up to the first reference, NUL,
// CR or invalid UTF-8 sequence.
size_t PlainPrefixLength(std::string_view s, TextMode mode);

// Appends the decoded text of `s` to `out`.
//
// Named references follow the HTML rules: "&amp;" always; legacy names such
// as "&amp" or "&copy" also without the ';' (the longest such name that
// prefixes the text), except inside attribute values where a legacy name
// followed by '=' or a letter or digit stays literal ("?a=1&copy=2").
// Numeric references ("&#38;", "&#x26;") decode with the browser fix-ups:
// 0, surrogates and values above U+10FFFF become U+FFFD, and 0x80..0x9F map
// through the windows-1252 table. Unknown references stay as written.
void AppendDecodedText(std::string& out, std::string_view s, TextMode mode);

}  // namespace vantrel::parser
