/*
 * Resolves the text after an '&' to its replacement, trying a ';'-terminated name first and then
 * the legacy names valid without one; both tables are binary-searched, and a few common references
 * are answered without a search.
 */
#include "parser/html_entities.h"

#include <algorithm>
#include <iterator>

namespace vantrel::parser {
namespace {

struct NamedReference {
  std::string_view name;
  std::string_view value;
};

#include "parser/html_entities_table.inc"

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// lower_bound needs each table sorted by name in byte order.
template <size_t N>
const NamedReference* Find(const NamedReference (&table)[N], std::string_view name) {
  const NamedReference* end = table + N;
  const NamedReference* it = std::lower_bound(
      table, end, name, [](const NamedReference& e, std::string_view n) { return e.name < n; });
  return it != end && it->name == name ? it : nullptr;
}

}  // namespace

NamedReferenceMatch MatchNamedReference(std::string_view s) {
  size_t run = 0;
  // Counting one byte past the longest name lets a run too long for any name be recognised.
  const size_t cap = std::min(s.size(), kLongestReferenceName + 1);
  while (run < cap && IsAsciiAlnum(s[run])) ++run;
  if (run == 0) return {};

  // A name that needs a ';' can only match as the whole alphanumeric run,
  // because the character after any shorter prefix is alphanumeric.
  if (run < s.size() && s[run] == ';' && run <= kLongestReferenceName) {
    // The references most pages use, without a table search.
    switch (run) {
      // Example: "lt;" gives a run of 2 followed by ';', so 3 bytes are consumed and the value is
      // "<".
      case 2:
        if (s[0] == 'l' && s[1] == 't') return {3, true, "<"};
        if (s[0] == 'g' && s[1] == 't') return {3, true, ">"};
        break;
      case 3:
        if (s.starts_with("amp")) return {4, true, "&"};
        break;
      case 4:
        if (s.starts_with("nbsp")) return {5, true, "\xC2\xA0"};
        if (s.starts_with("quot")) return {5, true, "\""};
        break;
      default:
        break;
    }
    if (const NamedReference* e = Find(kSemicolonReferences, s.substr(0, run))) {
      return {run + 1, true, e->value};
    }
  }
  // Tried from the longest prefix down and never below two bytes, so a one-letter run matches
  // nothing.
  for (size_t len = std::min(run, kLongestLegacyName); len >= 2; --len) {
    if (const NamedReference* e = Find(kLegacyReferences, s.substr(0, len))) {
      return {len, false, e->value};
    }
  }
  return {};
}

}  // namespace vantrel::parser
