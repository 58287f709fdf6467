// Dispatches the command line to the command of its mode.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/ci_command.h"
#include "cli/cli.h"
#include "cli/desktop_command.h"
#include "cli/mcp_command.h"
#include "cli/modes.h"
#include "cli/serve_grader_command.h"
#include "cli/serve_web_command.h"

namespace vantrel::cli {

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Mode mode = SelectMode(args);
  if (mode == Mode::kHelp) {
    std::fputs(ModesUsage(), stdout);
    return 0;
  }
  if (mode == Mode::kCI) return RunCI(ModeOptions(mode, args), stdout, stderr);
  if (mode == Mode::kMCP) return RunMCP(fileno(stdin), fileno(stdout), stderr);
  if (mode == Mode::kDesktop) return RunDesktop(args, stderr);
  if (mode == Mode::kServeWeb) return RunServeWeb(ModeOptions(mode, args), stderr);
  if (mode == Mode::kServeGrader) return RunServeGrader(ModeOptions(mode, args), stderr);
  // Modes are added as they are built; until then a mode answers with one
  // clear line instead of pretending to work.
  std::fprintf(stderr, "vantrel: the %s mode is not available in this build\n", ModeName(mode));
  return 2;
}

}  // namespace vantrel::cli
