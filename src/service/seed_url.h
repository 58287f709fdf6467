// The address a caller asks to crawl, checked before anything is fetched:
// only web sites (http and https) can be crawled.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace vantrel::service {

// The scheme a typed address names, lower-cased: "htp" for "htp://x",
// "mailto" for "mailto:a@b"; empty when it names none ("example.com",
// "localhost:8080/docs"). A name before "://" is a scheme; a name before a
// bare ':' only when it holds no '.' and what follows is not a port.
std::string SeedScheme(std::string_view url);

// Fails for an address whose scheme is not http or https, with a text that
// names it: `unsupported URL scheme "htp": only http:// and https:// sites
// can be crawled`. An address without a scheme
// passes (the callers add "https://" or refuse it themselves).
core::Status CheckSeedScheme(std::string_view url);

}  // namespace vantrel::service
