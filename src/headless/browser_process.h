// The browser's operating-system process: started in its own process group
// with one end of a socket pair on descriptors 3 and 4 (where a browser
// started with --remote-debugging-pipe reads commands and writes replies),
// and always reaped, whether it exits by itself, crashes or is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"

namespace vantrel::headless {

// How the browser is started beyond its command line.
struct SpawnOptions {
  // Run under this user and group, with no supplementary groups (the
  // caller must be root to ask for it); this process's own when unset.
  std::optional<std::pair<uid_t, gid_t>> user;
  // Variables set in the browser's environment over this process's, each
  // "NAME=value".
  std::vector<std::string> env;
};

class BrowserProcess {
 public:
  // Starts executable with args (argv[0] is added). On success the caller
  // owns the returned socket descriptor, the parent's end of the pipe.
  static core::Result<std::unique_ptr<BrowserProcess>> Spawn(const std::string& executable,
                                                             const std::vector<std::string>& args, int& socket_fd,
                                                             const SpawnOptions& options = {});

  // Kills whatever is left (see Terminate) and reaps.
  ~BrowserProcess();
  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;

  // Gives the browser up to grace to exit by itself, then kills its whole
  // process group (helpers it started and left behind too) and reaps it.
  // Safe to call from several threads and many times; returns how it ended:
  // "browser exited with status N" or "browser killed by signal N".
  core::Error Terminate(std::chrono::milliseconds grace);

 private:
  explicit BrowserProcess(pid_t pid) : pid_(pid) {}

  const pid_t pid_;
  std::mutex mu_;
  std::optional<core::Error> ended_;  // set once reaped
};

}  // namespace vantrel::headless
