/*
 * Maps the argument list to one run mode, names each mode, and strips the mode word before the
 * chosen mode's own option parser sees the rest. SelectMode and ModeOptions must agree on each
 * mode word's spellings, since a word SelectMode accepts but ModeOptions keeps reaches the parser
 * as an unknown argument.
 */
#include "cli/modes.h"

namespace vantrel::cli {

Mode SelectMode(const std::vector<std::string>& args) {
  // The mcp check comes first, so "mcp serve-web" selects mcp.
  if (!args.empty() && args[0] == "mcp") return Mode::kMCP;
  for (const auto& a : args) {
    // The service words count in any position, so "ci serve-web" selects serve-web even though ci
    // is first.
    if (a == "serve-web" || a == "--serve-web") return Mode::kServeWeb;
  }
  for (const auto& a : args) {
    if (a == "serve-grader" || a == "--serve-grader") return Mode::kServeGrader;
  }
  if (!args.empty() && args[0] == "ci") return Mode::kCI;
  if (!args.empty() && (args[0] == "help" || args[0] == "-h" || args[0] == "-help" || args[0] == "--help")) {
    return Mode::kHelp;
  }
  // An empty list, unknown words or options alone all select the desktop, which is then given the
  // arguments unfiltered.
  return Mode::kDesktop;
}

const char* ModesUsage() {
  return "Usage: vantrel [mode] [options]\n"
         "  vantrel                         desktop application (options: --port N for its loopback bridge)\n"
         "  vantrel ci <url> [options]      crawl one site and print a Markdown audit (options: vantrel ci -h)\n"
         "  vantrel mcp                     MCP server on standard input and output (no options)\n"
         "  vantrel serve-web [options]     the public web service (options: vantrel serve-web -h)\n"
         "  vantrel serve-grader [options]  a stand-alone grader for one agency (options: vantrel serve-grader -h)\n";
}

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kDesktop: return "desktop";
    case Mode::kMCP: return "mcp";
    case Mode::kServeWeb: return "serve-web";
    case Mode::kServeGrader: return "serve-grader";
    case Mode::kCI: return "ci";
    case Mode::kHelp: return "help";
  }
  // Reached only for a value outside the listed enumerators.
  return "desktop";
}

std::vector<std::string> ModeOptions(Mode mode, const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    bool word = false;
    switch (mode) {
      case Mode::kServeWeb: word = a == "serve-web" || a == "--serve-web"; break;
      case Mode::kServeGrader: word = a == "serve-grader" || a == "--serve-grader"; break;
      case Mode::kCI: word = a == "ci"; break;
      case Mode::kMCP: word = a == "mcp"; break;
      case Mode::kDesktop:
      case Mode::kHelp: break;
    }
    // Every occurrence is dropped, not just the first: in ci mode ["ci", "x", "ci"] becomes ["x"];
    // desktop and help drop nothing.
    if (!word) out.push_back(a);
  }
  return out;
}

}  // namespace vantrel::cli
