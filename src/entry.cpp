/*
 * Decides from the command line what a run does and where its crawl database lives. Main passes
 * the arguments, without the program name, to SelectMode, and ModeOptions strips the mode word
 * before the ci parser sees them. OpenStoreForMode opens the database in the data directory; the
 * service and ci modes can fall back to a fresh database in the temporary directory.
 */
#include "entry.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ci_command.h"
#include "db/sqlite_store.h"

namespace vantrel::entry {

// The checks run in a fixed order. The words mcp and ci count only as the first argument, while
// the service words count anywhere, and serve-web wins over serve-grader, so ["ci", "--serve-web"]
// selects serve-web. Anything else, including no arguments, selects desktop.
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
  // Reached only for a value outside the enumeration.
  return "desktop";
}

std::vector<std::string> ModeOptions(Mode mode, const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    // Every occurrence of the mode word is removed, not just the first; the desktop mode has no
    // word and keeps all arguments.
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

std::string HomeDirectory() {
  // An empty HOME counts as unset.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  return ".";
}

std::string EnsureDataDirectory() {
  std::filesystem::path dir = std::filesystem::path(HomeDirectory()) / ".vantrel";
  std::error_code ec;
  // Permissions are set only when this call created something. Both errors stay in ec, so the path
  // is returned even when the directory could not be made.
  if (std::filesystem::create_directories(dir, ec)) {
    std::filesystem::permissions(dir, std::filesystem::perms(0755), ec);
  }
  return dir.string();
}

std::string DatabasePath() { return (std::filesystem::path(EnsureDataDirectory()) / "vantrel.db").string(); }

namespace {

std::string TempDirectory() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : dir.string();
}

const char* FallbackPrefix(Mode mode) {
  switch (mode) {
    case Mode::kServeWeb: return "vantrel_web_";
    case Mode::kServeGrader: return "vantrel_grader_";
    case Mode::kCI: return "vantrel_ci_";
    default: return nullptr;
  }
}

}  // namespace

core::Result<OpenedStore> OpenStoreForMode(Mode mode) {
  OpenedStore opened;
  opened.path = DatabasePath();
  auto home = db::NewSQLiteStore(opened.path);
  if (home) {
    opened.store = std::move(*home);
    return opened;
  }
  const char* prefix = FallbackPrefix(mode);
  // The desktop and mcp modes have no fallback and report the error from the home database.
  if (prefix == nullptr) return core::Fail(home.error());
  // The nanosecond clock in the file name gives each run its own database file after the mode's
  // prefix.
  opened.path = (std::filesystem::path(TempDirectory()) /
                 fmt::format("{}{}.db", prefix, core::Time::Now().UnixNanos()))
                    .string();
  auto fallback = db::NewSQLiteStore(opened.path);
  if (!fallback) return core::Fail(fallback.error());
  opened.store = std::move(*fallback);
  opened.is_fallback = true;
  return opened;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Mode mode = SelectMode(args);
  if (mode == Mode::kCI) return RunCI(ModeOptions(mode, args), stdout, stderr);
  // Modes are added as they are built; until then a mode answers with one
  // clear line instead of pretending to work.
  std::fprintf(stderr, "vantrel: the %s mode is not available in this build\n", ModeName(mode));
  return 2;
}

}  // namespace vantrel::entry
