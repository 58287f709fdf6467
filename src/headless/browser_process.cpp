#include "headless/browser_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace vantrel::headless {
namespace {

// Descriptors the browser reads commands from and writes replies to.
constexpr int kCommandFd = 3;
constexpr int kReplyFd = 4;

core::Error SysError(std::string_view what, int err) {
  return core::Error(fmt::format("{}: {}", what, std::strerror(err)));
}

// The child's end must not sit on 3 or 4 before the dup2 calls, or one
// dup2 would be a no-op that leaves close-on-exec set.
int MoveAbove(int fd, int min_fd) {
  if (fd >= min_fd) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, min_fd);
  ::close(fd);
  return moved;
}

std::string Describe(int status) {
  if (WIFSIGNALED(status)) return fmt::format("browser killed by signal {}", WTERMSIG(status));
  return fmt::format("browser exited with status {}", WEXITSTATUS(status));
}

class SpawnAttrs {
 public:
  SpawnAttrs() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnAttrs() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

}  // namespace

core::Result<std::unique_ptr<BrowserProcess>> BrowserProcess::Spawn(const std::string& executable,
                                                                     const std::vector<std::string>& args,
                                                                     int& socket_fd) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return core::Fail(SysError("socketpair", errno));
  int parent_end = pair[0];
  int child_end = MoveAbove(pair[1], kReplyFd + 1);
  if (child_end < 0) {
    int err = errno;
    ::close(parent_end);
    return core::Fail(SysError("socketpair", err));
  }

  SpawnAttrs sa;
  posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&sa.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&sa.actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&sa.actions, child_end, kCommandFd);
  posix_spawn_file_actions_adddup2(&sa.actions, child_end, kReplyFd);
  // Nothing else of this process leaks into the browser.
  posix_spawn_file_actions_addclosefrom_np(&sa.actions, kReplyFd + 1);

  // Its own process group, so the browser's helpers can be killed with it;
  // default signal handling and an empty mask whatever this process uses.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setpgroup(&sa.attr, 0);
  posix_spawnattr_setsigmask(&sa.attr, &none);
  posix_spawnattr_setsigdefault(&sa.attr, &all);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, executable.c_str(), &sa.actions, &sa.attr, argv.data(), environ);
  ::close(child_end);
  if (rc != 0) {
    ::close(parent_end);
    return core::Fail(SysError(fmt::format("start {}", executable), rc));
  }
  socket_fd = parent_end;
  return std::unique_ptr<BrowserProcess>(new BrowserProcess(pid));
}

BrowserProcess::~BrowserProcess() { Terminate(std::chrono::milliseconds(0)); }

core::Error BrowserProcess::Terminate(std::chrono::milliseconds grace) {
  std::lock_guard lock(mu_);
  if (ended_) return *ended_;

  // Wait for the exit without reaping (WNOWAIT): while the leader is an
  // unreaped zombie its group id cannot be reused, so killing the group
  // below can only hit the browser's own leftovers.
  const auto until = std::chrono::steady_clock::now() + grace;
  for (;;) {
    siginfo_t info{};
    int rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid_) break;
    if (rc != 0 && errno == EINTR) continue;
    if (rc != 0) {  // not our child any more: someone else reaped it
      ended_ = core::Error("browser process lost");
      return *ended_;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid_, SIGKILL);

  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  ended_ = got == pid_ ? core::Error(Describe(status)) : core::Error("browser process lost");
  return *ended_;
}

}  // namespace vantrel::headless
