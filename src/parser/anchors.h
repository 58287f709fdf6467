// Judgements about a single anchor: is its href worth following, is its
// text a generic phrase.
#pragma once

#include <string_view>

namespace vantrel::parser {

// True for hrefs that lead nowhere crawlable: empty (after trimming), a
// fragment ("#..."), or a "javascript:", "mailto:", "tel:" or "data:" URL,
// in any case.
bool IsIgnoredHref(std::string_view href);

// True when the trimmed, lower-cased text is exactly one of the generic
// phrases: "click here", "click", "here", "read more", "learn more", "more",
// "link", "details", "view", "visit", "continue", "website".
bool isGenericAnchor(std::string_view text);

}  // namespace vantrel::parser
