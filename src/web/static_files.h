// Files served from a directory: the path is decoded and cleaned by the
// router, joined to the root, and the real (symlink-resolved) file must
// still lie inside the real root. Content type by extension or by sniffing,
// Last-Modified with If-Modified-Since, single byte ranges, and a redirect
// of ".../index.html" to its directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "web/web_types.h"

namespace vantrel::web {

enum class DirectoryMode {
  kNotFound,  // a directory answers 404
  kList,      // its index.html, else an HTML list of its entries
};

// Serves `rel` (a clean path beginning with "/", relative to the root)
// from `root`. Missing files, paths that leave the root and unreadable
// files answer 404 "404 page not found".
void ServeFromDirectory(const WebRequest& r, WebResponse& w, const std::filesystem::path& root, std::string_view rel,
                        DirectoryMode mode);

// Serves one known file (already confined by the caller) with the same
// semantics.
void ServeFile(const WebRequest& r, WebResponse& w, const std::filesystem::path& file);

// The file's path inside the real root, or empty when it does not exist or
// its real location is outside the root.
std::filesystem::path ConfinedPath(const std::filesystem::path& root, std::string_view rel);

// Whether a file name is one of the service's data files (leads.json,
// carriers.json, watchdog_targets.json, in any letter case, and the copies
// kept beside them): never served or listed, like names beginning with a
// dot.
bool IsServiceDataFileName(std::string_view name);

// "text/html; charset=utf-8" and so on from the name's extension; "" when
// the extension is not known.
std::string ContentTypeByExtension(std::string_view name);
// A type for the first bytes of a file whose extension said nothing.
std::string SniffContentType(std::string_view head);

}  // namespace vantrel::web
