// The ci command: crawls one site without a window, prints a Markdown audit
// on standard output and ends with a status a build pipeline can gate on.
// Progress and errors go to standard error only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.h"

namespace vantrel::cli {

struct CIArguments {
  std::string url;
  int64_t max_urls = 1000;
  double rps = 15;
  int64_t workers = 10;
  bool fail_on_critical = false;
};

inline constexpr const char* kCIUsage =
    "Usage: vantrel ci <url> [--max-urls 1000] [--rps 15] [--workers 10] [--fail-on-critical]";

// Picks the URL out of the arguments (those after the mode word) and parses
// the options. The option parser's messages and the usage line go to `err`;
// any error means exit status 1.
core::Result<CIArguments> ParseCIArguments(const std::vector<std::string>& args, std::FILE* err);

// Runs the whole command and returns the exit status.
int RunCI(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace vantrel::cli
