/*
 * Writes data files through a temporary file and a rename, and reads them back with a fallback
 * that salvages the decodable pieces of a damaged document. ReadDataFile decodes the whole text
 * first and only on failure hands it to Salvage, which splits the top-level container with
 * TopLevelElements and decodes each piece alone. KeepDamagedAside copies a damaged file under a
 * timestamped name, so the WriteFileAtomically that replaces the path afterwards does not lose
 * what it held.
 */
#include "web/data_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/hash.h"
#include "core/time.h"

namespace vantrel::web {

namespace fs = std::filesystem;

namespace {

core::Error SystemError(std::string_view what, const fs::path& path) {
  // Reads errno, so it must be built before another system call changes it; the fail lambda below
  // builds it before close and unlink.
  return core::Error(fmt::format("{} {}: {}", what, path.string(), std::strerror(errno)));
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // Partial writes and interrupted calls are retried until every byte is written.
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void SyncDirectory(const fs::path& dir) {
  // A path with no parent means the current directory. Syncing the directory makes the rename
  // itself durable; a failure here is ignored.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// The text of each complete element of the top-level list (or of each
// "name": value member of the top-level object) of a document that may be
// cut short or damaged further on. Strings and nesting are followed so a
// comma or bracket inside them does not split an element.
std::vector<std::string_view> TopLevelElements(std::string_view text, char& container) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i >= text.size() || (text[i] != '[' && text[i] != '{')) return out;
  container = text[i];
  const char close = container == '[' ? ']' : '}';
  int depth = 0;
  bool in_string = false, escaped = false;
  size_t start = i + 1;
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // An escaped character is skipped, so \" does not end the string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (depth == 0 && (c == ',' || c == close)) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
      // An element still open when the text ends is never pushed: [{"a":1},{"b": yields only
      // {"a":1}.
      if (c == close) break;
    }
  }
  return out;
}

core::Json Salvage(std::string_view text) {
  char container = 0;
  std::vector<std::string_view> elements = TopLevelElements(text, container);
  if (container == 0) return nullptr;
  core::Json out = container == '[' ? core::Json::array() : core::Json::object();
  for (std::string_view element : elements) {
    if (container == '[') {
      if (auto value = core::ParseJSON(element)) out.push_back(std::move(*value));
    } else if (auto member = core::ParseJSON("{" + std::string(element) + "}"); member && member->is_object()) {
      for (auto& [key, value] : member->items()) out[key] = value;
    }
  }
  return out;
}

}  // namespace

core::Status WriteFileAtomically(const fs::path& path, std::string_view content, fs::perms perms) {
  const fs::path dir = path.parent_path();
  // Same directory so the rename stays on one file system; the random suffix and O_EXCL keep two
  // writers off one temporary file.
  const fs::path temp = dir / fmt::format(".{}.tmp-{}", path.filename().string(), core::RandomHex(6));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return core::Fail(SystemError("create", temp));
  auto fail = [&](std::string_view what) {
    core::Error err = SystemError(what, temp);
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return core::Fail(std::move(err));
  };
  if (!WriteAll(fd, content)) return fail("write");
  // The bits are set before the rename, so the file never appears under its name with the creation
  // mode 0600.
  if (::fchmod(fd, static_cast<mode_t>(perms)) != 0) return fail("chmod");
  // Syncing before the rename keeps a crash from exposing the new name with unwritten data.
  if (::fsync(fd) != 0) return fail("sync");
  if (::close(fd) != 0) {
    // fd is cleared first so fail does not close it a second time.
    fd = -1;
    return fail("close");
  }
  fd = -1;
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("rename");
  SyncDirectory(dir);
  return {};
}

DataFileRead ReadDataFile(const fs::path& path, size_t max_bytes) {
  DataFileRead out;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // A missing, unstatable or oversized file leaves exists false.
  if (ec || size > max_bytes) return out;
  std::ifstream in(path, std::ios::binary);
  if (!in) return out;
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount trims the buffer if the file shrank between the size check and the read.
  text.resize(static_cast<size_t>(in.gcount()));
  out.exists = true;
  bool blank = true;
  for (char c : text) blank = blank && std::isspace(static_cast<unsigned char>(c));
  // A blank file exists but is neither damaged nor holding a document.
  if (blank) return out;
  // A scalar document counts as damaged; Salvage then finds no container and returns null.
  if (auto parsed = core::ParseJSON(text); parsed && (parsed->is_array() || parsed->is_object())) {
    out.document = std::move(*parsed);
    return out;
  }
  out.damaged = true;
  out.document = Salvage(text);
  return out;
}

core::Result<fs::path> KeepDamagedAside(const fs::path& path) {
  const core::Time now = core::Time::Now();
  // "20261219T031500Z": sortable, and no ':' for file systems that refuse it.
  std::string stamp = now.FormatRFC3339();
  std::erase(stamp, '-');
  std::erase(stamp, ':');
  fs::path aside = path;
  aside += ".damaged-" + stamp;
  // Numbered suffixes start at 2, so a second copy within the same second gets "-2".
  for (int n = 2; fs::exists(aside); ++n) {
    aside = path;
    aside += fmt::format(".damaged-{}-{}", stamp, n);
  }
  std::error_code ec;
  // copy_options::none fails rather than overwrite a name taken since the existence check.
  fs::copy_file(path, aside, fs::copy_options::none, ec);
  if (ec) return core::Fail(fmt::format("keep {} aside: {}", path.string(), ec.message()));
  // A failure to restrict the copy's permissions is not reported; the copy's path is still
  // returned.
  fs::permissions(aside, fs::perms(0600), ec);
  return aside;
}

}  // namespace vantrel::web
