// The desktop mode: the App behind the loopback bridge, shown in a native
// window when a display is available, otherwise (or with VANTREL_UI=browser)
// served to a browser tab whose address goes to standard error. Ctrl-C,
// SIGTERM and closing the window all end it through the App's shut-down.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vantrel::cli {

// Options: --port N (0, the default, picks a free port). Returns the exit
// status: 0 after a normal end, 1 when the bridge cannot start.
int RunDesktop(const std::vector<std::string>& args, std::FILE* err);

}  // namespace vantrel::cli
