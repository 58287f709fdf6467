// How the service names itself: its public base URL (in its user agent and
// its absolute links) and its general contact address, both settings of
// the operator, checked before they reach a header or a page.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "web/web_server.h"

namespace vantrel::web {

// PublicURL without trailing "/", or the plain-HTTP address the service
// listens on when it is empty: "http://localhost:<port>", with the bind
// address instead of localhost when a specific one is set.
std::string ServicePublicURL(const WebServerConfig& config);

// The public base URL as given, without trailing "/". Fails unless it is an
// absolute http or https URL with a host and without white space or
// control characters (it goes into the User-Agent of outgoing requests).
core::Result<std::string> CheckPublicURL(std::string_view text);

// The contact address as given. Fails unless it is one "local@domain"
// without white space, control characters or markup characters.
core::Result<std::string> CheckContactEmail(std::string_view text);

}  // namespace vantrel::web
