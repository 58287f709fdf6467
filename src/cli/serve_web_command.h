// The serve-web run mode: the public web service until SIGINT or SIGTERM.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "web/web_server.h"

namespace vantrel::cli {

// The service's configuration from its options (the arguments without the
// mode word), or the exit status the mode ends with at once: 0 after
// -h/-help, 1 after an option error (an unknown option, a missing or bad
// value, a port out of range, a bad --trusted-proxy range); the message
// and the usage are then on `err`.
struct ServeWebOptions {
  web::WebServerConfig config;
  std::optional<int> exit_status;
};
ServeWebOptions ParseServeWebOptions(const std::vector<std::string>& args, std::FILE* err);

// Opens the service's own store (never the desktop's database), runs the
// service until a stop signal, closes the store. Returns the exit status:
// 0, or 1 when no store can be opened at all; see ParseServeWebOptions for
// the options.
int RunServeWeb(const std::vector<std::string>& args, std::FILE* err);

}  // namespace vantrel::cli
