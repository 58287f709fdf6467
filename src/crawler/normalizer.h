// The one URL normaliser of the crawler: every URL that is queued, stored or
// linked is first brought into this form, so that one page has one key.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/url.h"

namespace vantrel::crawler {

// What happens to a final '/' of the path.
enum TrailingSlashPolicy : int {
  TrailingSlashKeep = 0,   // leave the path as cleaned
  TrailingSlashStrip = 1,  // remove one final '/' unless the path is just "/"
  TrailingSlashAdd = 2,    // append '/' unless there is one or the last segment has a file extension
};

struct NormalizerConfig {
  bool StripFragments = false;       // drop the part after '#'
  bool StripTrackingParams = false;  // drop utm_*, gclid, fbclid and the like
  bool SortQueryParams = false;      // names sorted, and each name's values sorted
  TrailingSlashPolicy TrailingSlashMode = TrailingSlashKeep;
};

// Normalises raw (an absolute URL, or a reference resolved against base when
// base is given): http and https only, lower-case scheme and host, no
// default port, cleaned path, query rebuilt from its decoded pairs. Errors:
// "url is empty", the parser's errors, and "unsupported URL scheme (only
// http and https supported)".
core::Result<std::string> NormalizeURL(std::string_view raw, const core::URL* base, const NormalizerConfig& cfg);
// The same, also storing the normalised URL in parsed form into *parsed, for
// callers that go on to look at its parts (saves parsing the result again).
core::Result<std::string> NormalizeURL(std::string_view raw, const core::URL* base, const NormalizerConfig& cfg,
                                       core::URL* parsed);

// True when url belongs to the site of base: a relative reference, the same
// host, the same host with or without "www.", or (with include_subdomains) a
// sub-domain of the base host. False when url does not parse or base is null.
bool IsInternalURL(std::string_view url, const core::URL* base, bool include_subdomains);
// The same decision for an already parsed URL.
bool IsInternalURL(const core::URL& url, const core::URL* base, bool include_subdomains);

// True when the last segment of path (trailing slashes ignored) contains a
// '.'. An empty path counts as "." (true), a path of only slashes as "/"
// (false).
bool hasFileExtension(std::string_view path);

}  // namespace vantrel::crawler
