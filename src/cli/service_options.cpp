/*
 * Turns the command-line arguments of the service modes into an exit status or a filled
 * WebServerConfig. ParseServiceOptions runs the option set's parser and maps the outcome to
 * nothing, 0 or 1. PublicServiceOptions registers two shared options when it is built and reads
 * their storage back in Apply, so the parse must come between construction and Apply.
 */
#include "cli/service_options.h"

#include <fmt/format.h>

namespace vantrel::cli {

std::optional<int> ParseServiceOptions(core::OptionSet& options, const std::vector<std::string>& args, std::FILE* err) {
  auto parsed = options.Parse(args, err);
  if (parsed) return std::nullopt;
  // Help is told apart from other failures by the error's own text matching kHelpRequested, not by
  // its kind; every other parse error ends with 1.
  return parsed.error().OwnText() == core::kHelpRequested ? 0 : 1;
}

int ServiceOptionError(const core::OptionSet& options, const std::string& message, std::FILE* err) {
  fmt::print(err, "{}\n{}", message, options.Usage());
  return 1;
}

PublicServiceOptions::PublicServiceOptions(core::OptionSet& options)
    : options_(options),
      allow_private_(options.Bool(
          "allow-private-targets", false,
          "Let visitors' URLs reach loopback and private addresses (self-hosted use inside a trusted network)")),
      trusted_proxy_(options.String(
          "trusted-proxy", "",
          "Address ranges (CIDR, comma-separated) of reverse proxies whose X-Forwarded-For names the client")) {}

std::optional<int> PublicServiceOptions::Apply(int64_t port, web::WebServerConfig& config, std::FILE* err) const {
  // The port is checked first, so a bad port is the one reported even when the proxy ranges are
  // bad too.
  if (port < 0 || port > 65535) {
    return ServiceOptionError(options_, fmt::format("port {} is out of range (0 to 65535)", port), err);
  }
  auto proxies = web::TrustedProxies::Parse(*trusted_proxy_);
  if (!proxies) return ServiceOptionError(options_, "invalid value for -trusted-proxy: " + proxies.error().Message(), err);
  // config is changed only after both checks pass, so a failed Apply leaves it as it was.
  config.Port = static_cast<int>(port);
  config.AllowPrivateTargets = *allow_private_;
  config.TrustedProxyRanges = std::move(*proxies);
  return std::nullopt;
}

}  // namespace vantrel::cli
