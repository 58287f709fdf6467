// The command line: what main() calls. Picks the run mode, and runs it with
// the store it opens; each mode's command lives in its own *_command file.
//
// - Main: the whole program; returns the exit status.
// - SelectMode, ModeOptions (modes.h): mode selection.
// - OpenStoreForMode, DatabasePath (data_dir.h): where the store lives.
// - RunCI (ci_command.h): the ci command.
// - RunDesktop (desktop_command.h): the desktop window or browser tab.
// - RunServeWeb, RunServeGrader (serve_web_command.h,
//   serve_grader_command.h): the two services; ServeUntilStopSignal
//   (stop_signal.h) runs either until SIGINT or SIGTERM.
#pragma once

namespace vantrel::cli {

int Main(int argc, char** argv);

}  // namespace vantrel::cli
