// Option parsing shared by the service modes (serve-web, serve-grader): a
// service that meets its help option or an option it cannot read prints
// the usage and ends, instead of serving on defaults nobody asked for.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/options.h"
#include "web/web_server.h"

namespace vantrel::cli {

// Parses `args` into `options`. The parser's message and the usage go to
// `err`. Returns the exit status the mode ends with at once: 0 after a help
// request, 1 after an error; nothing when the service may start.
std::optional<int> ParseServiceOptions(core::OptionSet& options, const std::vector<std::string>& args, std::FILE* err);

// The exit status for an option error a service's own checks found after
// parsing (a port out of range): the message and the usage go to `err`;
// always 1.
int ServiceOptionError(const core::OptionSet& options, const std::string& message, std::FILE* err);

// The options both public services take besides their own:
// --allow-private-targets and --trusted-proxy, and the check of the port.
class PublicServiceOptions {
 public:
  // Registers the two options in `options`, which must outlive this.
  explicit PublicServiceOptions(core::OptionSet& options);

  // After parsing: sets Port, AllowPrivateTargets and TrustedProxyRanges of
  // `config`. Returns 1 (after ServiceOptionError) for a port outside 0 to
  // 65535 or a bad range, nothing otherwise.
  std::optional<int> Apply(int64_t port, web::WebServerConfig& config, std::FILE* err) const;

 private:
  const core::OptionSet& options_;
  bool* allow_private_;
  std::string* trusted_proxy_;
};

}  // namespace vantrel::cli
