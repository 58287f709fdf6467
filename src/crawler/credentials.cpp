#include "crawler/credentials.h"

#include "crawler/normalizer.h"

namespace vantrel::crawler {

std::optional<Credentials> CredentialsFor(const CrawlerConfig& cfg, const core::URL& base, const std::string& url) {
  if (cfg.BasicAuthUser.empty() && cfg.BasicAuthPassword.empty()) return std::nullopt;
  if (!IsInternalURL(url, &base, cfg.FrontierConfig.IncludeSubdomains)) return std::nullopt;
  return std::make_pair(cfg.BasicAuthUser, cfg.BasicAuthPassword);
}

}  // namespace vantrel::crawler
