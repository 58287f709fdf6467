// The serve-web run mode: the public web service until SIGINT or SIGTERM.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "web/web_server.h"

namespace vantrel::cli {

// The service's configuration from its options (the arguments without the
// mode word). Option errors and -help print the message and the usage on
// `err`; the service then starts with what was parsed.
web::WebServerConfig ParseServeWebOptions(const std::vector<std::string>& args, std::FILE* err);

// Opens the service's own store (never the desktop's database), runs the
// service until a stop signal, closes the store. Returns the exit status:
// 0, or 1 when no store can be opened at all.
int RunServeWeb(const std::vector<std::string>& args, std::FILE* err);

}  // namespace vantrel::cli
