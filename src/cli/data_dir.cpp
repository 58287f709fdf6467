/*
 * Works out where each mode's SQLite store lives under <home>/.vantrel and opens it. For the modes
 * that have a fallback, a database that fails to open is replaced by a uniquely named file in the
 * system temporary directory. OpenStoreForMode picks the path by mode, tries the home database
 * first and records in OpenedStore whether the fallback was used. CloseOpenedStore must be given
 * that same record, since the flag decides whether the temporary file and its companion files are
 * deleted.
 */
#include "cli/data_dir.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>

#include "core/time.h"
#include "db/sqlite_store.h"

namespace vantrel::cli {

std::string HomeDirectory() {
  // An unset HOME and an empty one both fall back to the current directory.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  return ".";
}

std::string EnsureDataDirectory() {
  std::filesystem::path dir = std::filesystem::path(HomeDirectory()) / ".vantrel";
  std::error_code ec;
  // create_directories returns true only when it made a directory, so an existing directory keeps
  // its mode; errors from either call are dropped through ec.
  if (std::filesystem::create_directories(dir, ec)) {
    std::filesystem::permissions(dir, std::filesystem::perms(0755), ec);
  }
  return dir.string();
}

std::string DatabasePath() { return (std::filesystem::path(EnsureDataDirectory()) / "vantrel.db").string(); }

std::string WebDatabasePath() {
  return (std::filesystem::path(EnsureDataDirectory()) / "vantrel_web.db").string();
}

std::string GraderDatabasePath() {
  return (std::filesystem::path(EnsureDataDirectory()) / "vantrel_grader.db").string();
}

namespace {

std::string TempDirectory() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  // When the standard library cannot name a temporary directory, /tmp is used.
  return ec ? std::string("/tmp") : dir.string();
}

const char* FallbackPrefix(Mode mode) {
  switch (mode) {
    case Mode::kServeWeb: return "vantrel_web_";
    case Mode::kServeGrader: return "vantrel_grader_";
    case Mode::kCI: return "vantrel_ci_";
    // The desktop and mcp modes have no fallback, so a failed home database is final for them.
    default: return nullptr;
  }
}

}  // namespace

core::Result<OpenedStore> OpenStoreForMode(Mode mode) {
  OpenedStore opened;
  opened.path = mode == Mode::kServeWeb      ? WebDatabasePath()
                : mode == Mode::kServeGrader ? GraderDatabasePath()
                                             : DatabasePath();
  auto home = db::NewSQLiteStore(opened.path);
  if (home) {
    opened.store = std::move(*home);
    return opened;
  }
  const char* prefix = FallbackPrefix(mode);
  if (prefix == nullptr) return core::Fail(home.error());
  // The file name is the prefix plus the current time in nanoseconds; in ci mode at 123 ns it is
  // vantrel_ci_123.db in the temporary directory.
  opened.path = (std::filesystem::path(TempDirectory()) /
                 fmt::format("{}{}.db", prefix, core::Time::Now().UnixNanos()))
                    .string();
  auto fallback = db::NewSQLiteStore(opened.path);
  if (!fallback) return core::Fail(fallback.error());
  opened.store = std::move(*fallback);
  opened.is_fallback = true;
  return opened;
}

void CloseOpenedStore(OpenedStore& opened) {
  if (opened.store) (void)opened.store->Close();
  if (!opened.is_fallback) return;
  std::error_code ec;
  // Besides the database, the -wal and -shm files SQLite may keep beside it are removed; a missing
  // file only sets ec and is ignored.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(opened.path + suffix, ec);
}

}  // namespace vantrel::cli
