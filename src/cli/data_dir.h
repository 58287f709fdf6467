// Where the crawl store lives: the data directory in the user's home, and
// the store each mode opens (with its fallback in the temporary directory).
#pragma once

#include <memory>
#include <string>

#include "cli/modes.h"
#include "core/error.h"
#include "db/store.h"

namespace vantrel::cli {

// The home directory, or "." when it cannot be determined.
std::string HomeDirectory();
// <home>/.vantrel, created with its parents (mode 0755) when missing;
// a failure to create it is not reported.
std::string EnsureDataDirectory();
std::string DatabasePath();
// The web service's own database beside it (vantrel_web.db): strangers'
// crawls never mix with the desktop's, and the service never reads them.
std::string WebDatabasePath();
// The stand-alone grader's own database beside it (vantrel_grader.db), for
// the same reason.
std::string GraderDatabasePath();

// The store a mode runs with: the database in the data directory (the
// services' own files for serve-web and serve-grader), or the
// mode's fallback in the temporary directory (serve-web, serve-grader and
// ci have one). `is_fallback` is set when the fallback was used; the ci
// mode removes that file at the end.
struct OpenedStore {
  std::unique_ptr<db::Store> store;
  std::string path;
  bool is_fallback = false;
};
// Fails with the store's error when neither database opens.
core::Result<OpenedStore> OpenStoreForMode(Mode mode);

// Closes the store and, for a fallback database, removes its files.
void CloseOpenedStore(OpenedStore& opened);

}  // namespace vantrel::cli
