#include "cli/modes.h"

namespace vantrel::cli {

Mode SelectMode(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "mcp") return Mode::kMCP;
  for (const auto& a : args) {
    if (a == "serve-web" || a == "--serve-web") return Mode::kServeWeb;
  }
  for (const auto& a : args) {
    if (a == "serve-grader" || a == "--serve-grader") return Mode::kServeGrader;
  }
  if (!args.empty() && args[0] == "ci") return Mode::kCI;
  return Mode::kDesktop;
}

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kDesktop: return "desktop";
    case Mode::kMCP: return "mcp";
    case Mode::kServeWeb: return "serve-web";
    case Mode::kServeGrader: return "serve-grader";
    case Mode::kCI: return "ci";
  }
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
      case Mode::kDesktop: break;
    }
    if (!word) out.push_back(a);
  }
  return out;
}

}  // namespace vantrel::cli
