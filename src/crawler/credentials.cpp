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

std::optional<Credentials> CredentialsFor(const CrawlerConfig& cfg, const core::URL& base, const std::string& url) {
  if (cfg.BasicAuthUser.empty() && cfg.BasicAuthPassword.empty()) return std::nullopt;
  auto target = core::ParseURL(url);
  auto seed = core::ParseURL(cfg.SeedURL);
  if (!target || !seed || target->host.empty()) return std::nullopt;
  const bool allowed = SameOrigin(*target, *seed) || (base.host == seed->host && SameOrigin(*target, base));
  if (!allowed) return std::nullopt;
  return std::make_pair(cfg.BasicAuthUser, cfg.BasicAuthPassword);
}

}  // namespace vantrel::crawler
