/*
 * Drops all trailing slashes, then lower-cases, so "/Shop//" and "/shop" share a key.
 */
#include "audit/url_key.h"

#include "audit/text.h"

namespace vantrel::audit {

std::string URLMatchKey(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return ToLower(url);
}

}  // namespace vantrel::audit
