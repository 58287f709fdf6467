// The serve-grader run mode: an agency's stand-alone website grader until
// SIGINT or SIGTERM.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "web/standalone_grader.h"
#include "web/web_server.h"

namespace vantrel::cli {

// The grader's configuration from its options (the arguments without the
// mode word), or the exit status the mode ends with at once: 0 after
// -h/-help, 1 after an option error (an unknown option, a missing or bad
// value, a port out of range, a bad --trusted-proxy range, a --webhook that
// is no http(s) URL); the message
// and the usage are then on `err`.
struct ServeGraderOptions {
  web::WebServerConfig server;  // port, private targets, trusted proxies, limits
  web::StandaloneGraderConfig site;
  std::optional<int> exit_status;
};
ServeGraderOptions ParseServeGraderOptions(const std::vector<std::string>& args, std::FILE* err);

// Opens the grader's own store (never the desktop's database; a fallback
// in the temporary directory when it cannot be opened), runs the grader
// until a stop signal, closes the store. Returns the exit status: 0, or 1
// for an option error or when no store can be opened at all.
int RunServeGrader(const std::vector<std::string>& args, std::FILE* err);

}  // namespace vantrel::cli
