/*
 * Finds the scheme of a typed seed address and tells a real scheme apart from a host and port.
 * Only http, https or no scheme at all pass CheckSeedScheme.
 */
#include "service/seed_url.h"

#include <fmt/format.h>

#include "core/strings.h"

namespace vantrel::service {

namespace {

// A letter first, then letters, digits, '+', '-' or '.'.
bool IsSchemeChar(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool IsPortThenPath(std::string_view rest) {
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // True for "8080", "8080/docs" or an empty rest; false for "a@b".
  return digits == rest.size() || rest[digits] == '/' || rest[digits] == '?' || rest[digits] == '#';
}

}  // namespace

std::string SeedScheme(std::string_view url) {
  url = core::TrimSpace(url);
  const size_t colon = url.find(':');
  // A leading ':' or no ':' at all names no scheme.
  if (colon == 0 || colon == std::string_view::npos) return "";
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(url[i], i == 0)) return "";
  }
  const std::string_view name = url.substr(0, colon);
  const std::string_view rest = url.substr(colon + 1);
  // "example.com:8080" and "localhost:8080/docs" are a host and a port.
  if (!rest.starts_with("//") && (name.find('.') != std::string_view::npos || IsPortThenPath(rest))) return "";
  return core::ToLowerASCII(name);
}

core::Status CheckSeedScheme(std::string_view url) {
  const std::string scheme = SeedScheme(url);
  if (scheme.empty() || scheme == "http" || scheme == "https") return core::Ok();
  // The address itself is not repeated: it may carry a password.
  return core::Fail(
      fmt::format("unsupported URL scheme \"{}\": only http:// and https:// sites can be crawled", scheme));
}

}  // namespace vantrel::service
