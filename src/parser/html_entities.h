// Lookup of HTML named character references ("&amp;", "&copy", ...).
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel::parser {

struct NamedReferenceMatch {
  size_t consumed = 0;      // bytes of the name taken, including a ';'; 0 = no match
  bool has_semicolon = false;
  std::string_view value;   // the UTF-8 replacement text
};

// Matches the longest named character reference at the start of `s`, the
// text right after '&'. A name is taken with its ';' when the input has one;
// otherwise only the legacy names that browsers accept without a ';' can
// match, and the longest of them that prefixes the input wins ("&notit;"
// gives "not").
NamedReferenceMatch MatchNamedReference(std::string_view s);

}  // namespace vantrel::parser
