// Host canonicalisation used by the URL parser (core/url.h). Not for direct
// use elsewhere: parse a URL and read its host instead.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace vantrel::core {

// The canonical text of a host as written in an authority (without port):
// "[...]" literals become compressed lower-case IPv6, other hosts are
// percent-decoded, mapped to lower case (non-ASCII labels through Unicode
// compatibility case folding and then to their "xn--" form), and hosts whose
// last label is a number are read as IPv4 in any of its numeric forms. An
// empty input gives an empty host. Fails on characters that no host may
// contain and on malformed address literals.
Result<std::string> CanonicalURLHost(std::string_view raw);

}  // namespace vantrel::core
