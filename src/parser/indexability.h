// Whether a fetched page may be indexed, and why not.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::parser {

struct IndexabilityVerdict {
  bool indexable = false;
  // "Indexable", "Non-200 Status Code", "Meta Noindex" or
  // "Canonicalised to Another URL".
  std::string reason;
};

// First match wins: a status outside 200..299; "noindex" in the robots
// directives (any case); a canonical that, lower-cased and without trailing
// slashes, is non-empty and differs from the URL treated the same way (the
// canonical is compared as written, so a relative one never matches).
IndexabilityVerdict EvaluateIndexability(int status_code, std::string_view canonical,
                                         std::string_view normalized_url,
                                         std::string_view robots_directives);

}  // namespace vantrel::parser
