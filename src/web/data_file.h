// The service's own JSON data files (partners, leads): written so a crash
// or a full disk never leaves half a file, read so a damaged file gives
// up what can still be decoded and is kept aside before it is replaced.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include <nlohmann/json.hpp>

#include "core/json.h"

namespace vantrel::web {

// Writes `content` to a temporary file in the same directory, syncs it,
// sets the permission bits, renames it over `path` and syncs the
// directory. On failure the previous file is untouched and the temporary
// file is removed. Not safe against a concurrent writer of the same path:
// callers hold their file's lock.
core::Status WriteFileAtomically(const std::filesystem::path& path, std::string_view content,
                                 std::filesystem::perms perms = std::filesystem::perms(0644));

// What reading a data file found.
struct DataFileRead {
  bool exists = false;    // the file was there (and readable)
  bool damaged = false;   // it was there, not empty, and did not decode as a whole
  core::Json document;    // the decoded document, or what could be salvaged (may be null)
};

// Reads a file whose document is one JSON array or object. A document that
// does not decode is salvaged element by element: every complete element
// of the top-level list (or member of the top-level object) that decodes
// on its own is kept, the rest is dropped. Files above `max_bytes` are
// read as missing, so a planted file cannot exhaust memory.
DataFileRead ReadDataFile(const std::filesystem::path& path, size_t max_bytes = 256 * 1024 * 1024);

// Copies a damaged file to "<name>.damaged-<UTC time>" beside it (a
// numbered suffix when that name is taken), so what it held survives the
// rewrite that follows. Returns the copy's path, or the error.
core::Result<std::filesystem::path> KeepDamagedAside(const std::filesystem::path& path);

}  // namespace vantrel::web
