/*
 * Works out the URL and contact address the service uses to name itself. ServicePublicURL builds
 * the base URL from the server settings and falls back to the listening address. CheckPublicURL
 * and CheckContactEmail test what the operator typed, and both refuse space and control bytes
 * through one shared scan.
 */
#include "web/service_identity.h"

#include <fmt/format.h>

#include "core/url.h"

namespace vantrel::web {

namespace {

bool HasSpaceOrControl(std::string_view s) {
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes up to 0x20 cover space and every C0 control, and 0x7F is DEL. Bytes from 0x80 upward
    // pass.
    if (c <= 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string_view WithoutTrailingSlashes(std::string_view s) {
  while (s.ends_with('/')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string ServicePublicURL(const WebServerConfig& config) {
  if (!config.PublicURL.empty()) return std::string(WithoutTrailingSlashes(config.PublicURL));
  std::string host = config.BindAddress;
  if (host.empty() || host == "0.0.0.0" || host == "::") host = "localhost";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return fmt::format("http://{}:{}", host, config.Port);
}

core::Result<std::string> CheckPublicURL(std::string_view text) {
  auto parsed = core::ParseURL(text);
  if (HasSpaceOrControl(text) || !parsed || (parsed->scheme != "http" && parsed->scheme != "https") ||
      parsed->host.empty()) {
    return core::Fail("the public URL must be an absolute http or https URL, such as https://seo.example.com");
  }
  return std::string(WithoutTrailingSlashes(text));
}

core::Result<std::string> CheckContactEmail(std::string_view text) {
  const auto at = text.find('@');
  // There must be exactly one '@', neither first nor last: "a@b" passes, while "@b", "a@" and
  // "a@b@c" fail.
  const bool shaped = at != std::string_view::npos && at > 0 && at + 1 < text.size() &&
                      text.find('@', at + 1) == std::string_view::npos;
  if (!shaped || HasSpaceOrControl(text) || text.find_first_of("<>\"'&,;()[]\\") != std::string_view::npos) {
    return core::Fail("the contact e-mail must be one address, such as hello@seo.example.com");
  }
  return std::string(text);
}

}  // namespace vantrel::web
