/*
 * Resolves which browser executable to run, reading the environment through a lookup function. An
 * explicit VANTREL_CHROME value is either searched on PATH or taken as a path, and if it fails
 * there is no fallback. Otherwise three usual names are tried in order on PATH. A candidate counts
 * only if it is a regular file that this process may execute.
 */
#include "headless/browser_locator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/strings.h"

namespace vantrel::headless {
namespace {

// stat follows symbolic links, so a link to an executable file counts; access checks execute
// permission with the real user and group IDs.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> SearchPath(std::string_view name, const std::string& path_var) {
  for (std::string_view dir : core::Split(path_var, ':')) {
    // An empty PATH entry means the current directory.
    std::string candidate = dir.empty() ? std::string(name) : std::string(dir) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

EnvLookup ProcessEnv() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

core::Result<std::string> FindBrowser(const EnvLookup& env) {
  const std::string path_var = env("PATH").value_or("");
  if (auto chosen = env("VANTREL_CHROME"); chosen && !chosen->empty()) {
    // A value without a slash is a command name looked up through PATH; a value with one, relative
    // or absolute, is used as given.
    if (chosen->find('/') == std::string::npos) {
      if (auto found = SearchPath(*chosen, path_var)) return *found;
    } else if (IsExecutableFile(*chosen)) {
      return *chosen;
    }
    return core::Fail("browser " + core::Quote(*chosen) + " from VANTREL_CHROME is not an executable file");
  }
  for (std::string_view name : {"chromium", "chromium-browser", "google-chrome"}) {
    if (auto found = SearchPath(name, path_var)) return *found;
  }
  return core::Fail("no browser found: set VANTREL_CHROME or install chromium");
}

}  // namespace vantrel::headless
