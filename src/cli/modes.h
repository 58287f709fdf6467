// Run-mode selection: which mode the command line asks for and the options
// that mode's own parser receives.
#pragma once

#include <string>
#include <vector>

namespace vantrel::cli {

enum class Mode { kDesktop, kMCP, kServeWeb, kServeGrader, kCI, kHelp };

// The mode the arguments (without the program name) select: "mcp" and "ci"
// only as the first argument, "serve-web" and "serve-grader" (also with two
// dashes) anywhere, in that order of precedence; then the list of modes
// when the first argument is "help", "-h", "-help" or "--help"; the
// desktop otherwise.
Mode SelectMode(const std::vector<std::string>& args);
// The list of modes, one line each with the command that shows its
// options.
const char* ModesUsage();
// The word that names the mode ("desktop", "mcp", "serve-web", ...).
const char* ModeName(Mode mode);
// The options handed to a mode's parser: the arguments without each
// occurrence of the mode word itself (both spellings for the services).
std::vector<std::string> ModeOptions(Mode mode, const std::vector<std::string>& args);

}  // namespace vantrel::cli
