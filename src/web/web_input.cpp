/*
 * Normalizes what a visitor typed into a URL with a scheme, and extracts its host and written
 * port, falling back to the raw text when parsing fails.
 */
#include "web/web_input.h"

#include "core/strings.h"
#include "core/url.h"

namespace vantrel::web {

std::string normalizeWebInputURL(std::string_view text) {
  std::string_view trimmed = core::TrimSpace(text);
  if (trimmed.empty()) return "";
  const std::string lower = core::ToLowerASCII(trimmed.substr(0, 8));
  if (lower.starts_with("http://") || lower.starts_with("https://")) return std::string(trimmed);
  return "https://" + std::string(trimmed);
}

std::string extractDomain(std::string_view text) {
  auto parsed = core::ParseURL(normalizeWebInputURL(text));
  if (!parsed || parsed->host.empty()) return std::string(text);
  return parsed->HostPort();
}

}  // namespace vantrel::web
