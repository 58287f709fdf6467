#include "parser/anchors.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/strings.h"
#include "parser/utf8.h"

namespace vantrel::parser {

bool IsIgnoredHref(std::string_view href) {
  const std::string_view trimmed = core::TrimSpace(href);
  if (trimmed.empty()) return true;
  constexpr std::array<std::string_view, 5> kPrefixes = {"#", "javascript:", "mailto:", "tel:",
                                                         "data:"};
  // Lower-casing can turn a non-ASCII character into an ASCII one, so the
  // quick ASCII comparison only decides when the compared bytes are ASCII.
  const std::string_view head = trimmed.substr(0, 11);
  const bool ascii_head =
      std::all_of(head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii_head) {
    for (std::string_view prefix : kPrefixes) {
      if (core::StartsWithFoldASCII(trimmed, prefix)) return true;
    }
    return false;
  }
  const std::string lower = ToLower(trimmed);
  for (std::string_view prefix : kPrefixes) {
    if (lower.starts_with(prefix)) return true;
  }
  return false;
}

bool isGenericAnchor(std::string_view text) {
  constexpr std::array<std::string_view, 12> kGeneric = {
      "click here", "click", "here",  "read more", "learn more", "more",
      "link",       "details", "view", "visit",    "continue",   "website"};
  const std::string_view trimmed = core::TrimSpace(text);
  if (trimmed.empty()) return false;
  const bool ascii = std::all_of(trimmed.begin(), trimmed.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    if (trimmed.size() < 4 || trimmed.size() > 10) return false;  // phrase lengths
    for (std::string_view phrase : kGeneric) {
      if (core::EqualFoldASCII(trimmed, phrase)) return true;
    }
    return false;
  }
  // Lower-casing shrinks a character to no less than a third of its bytes:
  // longer text cannot become a ten-letter phrase.
  if (trimmed.size() > 30) return false;
  const std::string lower = ToLower(trimmed);
  for (std::string_view phrase : kGeneric) {
    if (lower == phrase) return true;
  }
  return false;
}

}  // namespace vantrel::parser
