/*
 * Decides for each request whether the crawl's basic-authentication credentials go with it, by
 * comparing the target's scheme, host and effective port with the seed's and, when the current
 * base URL still has the seed's host, with the base's.
 */
#include "crawler/credentials.h"

namespace vantrel::crawler {

namespace {

// The port a URL reaches, written or implied by its scheme.
std::string_view EffectivePort(const core::URL& u) {
  if (!u.Port().empty()) return u.Port();
  if (u.scheme == "https") return "443";
  if (u.scheme == "http") return "80";
  return "";
}

bool SameOrigin(const core::URL& a, const core::URL& b) {
  return a.scheme == b.scheme && a.host == b.host && EffectivePort(a) == EffectivePort(b);
}

}  // namespace

CredentialPolicy::CredentialPolicy(const CrawlerConfig& cfg) {
  // Without credentials both fields stay empty, so For returns nothing at once and never calls
  // base.
  if (cfg.BasicAuthUser.empty() && cfg.BasicAuthPassword.empty()) return;
  auto seed = core::ParseURL(cfg.SeedURL);
  // A seed that fails to parse or has no host disables the credentials entirely.
  if (!seed || seed->host.empty()) return;
  credentials_ = std::make_pair(cfg.BasicAuthUser, cfg.BasicAuthPassword);
  seed_ = std::move(*seed);
}

std::optional<Credentials> CredentialPolicy::For(const std::string& url,
                                                 const std::function<core::URL()>& base) const {
  if (!credentials_) return std::nullopt;
  auto target = core::ParseURL(url);
  if (!target || target->host.empty()) return std::nullopt;
  if (SameOrigin(*target, *seed_)) return credentials_;
  const core::URL now = base();
  if (now.host == seed_->host && SameOrigin(*target, now)) return credentials_;
  return std::nullopt;
}

}  // namespace vantrel::crawler
