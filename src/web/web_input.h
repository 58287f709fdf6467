// URLs as visitors type them into the service's forms.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::web {

// Trimmed; "https://" put in front unless the text begins with "http://" or
// "https://" in any letter case; empty stays empty.
std::string normalizeWebInputURL(std::string_view text);

// The host (with its port when one is written) of normalizeWebInputURL of
// the text; the text as given when that does not parse or has no host.
std::string extractDomain(std::string_view text);

}  // namespace vantrel::web
