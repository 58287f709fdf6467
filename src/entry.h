// The program's entry: picks the run mode from the arguments, finds the
// data directory and opens the crawl store for the mode.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/store.h"

namespace vantrel::entry {

enum class Mode { kDesktop, kMCP, kServeWeb, kServeGrader, kCI };

// The mode the arguments (without the program name) select.
Mode SelectMode(const std::vector<std::string>& args);
// The word that names the mode ("desktop", "mcp", "serve-web", ...).
const char* ModeName(Mode mode);
// The options handed to a mode's parser: the arguments without each
// occurrence of the mode word itself (both spellings for the services).
std::vector<std::string> ModeOptions(Mode mode, const std::vector<std::string>& args);

// The home directory, or "." when it cannot be determined.
std::string HomeDirectory();
// <home>/.vantrel, created with its parents (mode 0755) when missing;
// a failure to create it is not reported.
std::string EnsureDataDirectory();
std::string DatabasePath();

// The store a mode runs with: the database in the data directory, or the
// mode's fallback in the temporary directory. `fallback_path` is set when
// the fallback was used (the ci mode removes it at the end).
struct OpenedStore {
  std::unique_ptr<db::Store> store;
  std::string path;
  bool is_fallback = false;
};
core::Result<OpenedStore> OpenStoreForMode(Mode mode);

int Main(int argc, char** argv);

}  // namespace vantrel::entry
