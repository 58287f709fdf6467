#include "cli/service_options.h"

#include <fmt/format.h>

namespace vantrel::cli {

std::optional<int> ParseServiceOptions(core::OptionSet& options, const std::vector<std::string>& args, std::FILE* err) {
  auto parsed = options.Parse(args, err);
  if (parsed) return std::nullopt;
  return parsed.error().OwnText() == core::kHelpRequested ? 0 : 1;
}

int ServiceOptionError(const core::OptionSet& options, const std::string& message, std::FILE* err) {
  fmt::print(err, "{}\n{}", message, options.Usage());
  return 1;
}

}  // namespace vantrel::cli
