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

namespace vantrel::cli {

// Parses `args` into `options`. The parser's message and the usage go to
// `err`. Returns the exit status the mode ends with at once: 0 after a help
// request, 1 after an error; nothing when the service may start.
std::optional<int> ParseServiceOptions(core::OptionSet& options, const std::vector<std::string>& args, std::FILE* err);

// The exit status for an option error a service's own checks found after
// parsing (a port out of range): the message and the usage go to `err`;
// always 1.
int ServiceOptionError(const core::OptionSet& options, const std::string& message, std::FILE* err);

}  // namespace vantrel::cli
