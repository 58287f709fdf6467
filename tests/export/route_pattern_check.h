// Test helpers: whether a Next.js or Vercel route text has no pattern syntax
// left, read the way the route matcher's tokenizer reads it (a backslash
// escapes the next character; * + ? are modifiers; { } group; ':' starts a
// parameter name; '(' starts a custom regex).
#pragma once

#include <string_view>

namespace vantrel::exports {

inline bool IsLiteralRoutePattern(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') {
      if (i + 1 >= s.size()) return false;  // a lone backslash at the end
      ++i;
      continue;
    }
    if (c == '*' || c == '+' || c == '?' || c == '{' || c == '}' || c == ':' || c == '(') return false;
  }
  return true;
}

// Destinations: the path (and any fragment) is tokenized like a source but
// is not written with backslashes here; in the query only ':' would make a
// value a pattern.
inline bool IsLiteralRouteDestination(std::string_view s) {
  const size_t q = s.find('?');
  const std::string_view path = s.substr(0, q);
  if (path.find_first_of("():*+{}\\#") != std::string_view::npos) return false;
  if (q != std::string_view::npos && s.substr(q + 1).find_first_of(":#") != std::string_view::npos) return false;
  return true;
}

}  // namespace vantrel::exports
