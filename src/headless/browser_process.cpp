#include "headless/browser_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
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

// The environment of the browser: this process's, with the options'
// variables set over it.
std::vector<std::string> BrowserEnv(const std::vector<std::string>& overrides) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& o : overrides) replaced = replaced || std::string_view(o).substr(0, o.find('=')) == name;
    if (!replaced) out.emplace_back(entry);
  }
  out.insert(out.end(), overrides.begin(), overrides.end());
  return out;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

int PosixSpawn(pid_t& pid, const std::string& executable, int child_end, char* const* argv, char* const* envp) {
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
  return ::posix_spawn(&pid, executable.c_str(), &sa.actions, &sa.attr, argv, envp);
}

// What PosixSpawn does, plus the change of user, which posix_spawn cannot
// make: a fork whose child makes only system calls before the exec. A
// failure in the child comes back as its errno through a close-on-exec pipe.
int ForkAs(pid_t& pid, uid_t uid, gid_t gid, const std::string& executable, int child_end, char* const* argv,
           char* const* envp) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  // Kept clear of the descriptors the child sets up.
  int report_fd = ::fcntl(report[1], F_DUPFD_CLOEXEC, 64);
  ::close(report[1]);
  if (report_fd < 0) {
    int err = errno;
    ::close(report[0]);
    return err;
  }
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);  // no handler of ours runs in the child
  pid = ::fork();
  if (pid == 0) {
    auto fail = [&](int err) {
      (void)!::write(report_fd, &err, sizeof err);
      ::_exit(127);
    };
    if (::setpgid(0, 0) != 0) fail(errno);
    int null_in = ::open("/dev/null", O_RDONLY);
    int null_out = ::open("/dev/null", O_WRONLY);
    if (null_in < 0 || null_out < 0) fail(errno);
    if (::dup2(null_in, 0) < 0 || ::dup2(null_out, 1) < 0 || ::dup2(null_out, 2) < 0) fail(errno);
    if (::dup2(child_end, kCommandFd) < 0 || ::dup2(child_end, kReplyFd) < 0) fail(errno);
    // Nothing else of this process leaks into the browser.
    const unsigned keep = static_cast<unsigned>(report_fd);
    if (::syscall(SYS_close_range, kReplyFd + 1u, keep - 1, 0u) != 0 ||
        ::syscall(SYS_close_range, keep + 1, ~0u, 0u) != 0) {
      for (int fd = kReplyFd + 1; fd < 4096; ++fd) {
        if (fd != report_fd) ::close(fd);
      }
    }
    // Raw calls: they change this (the only) thread, with no library state.
    if (::syscall(SYS_setgroups, 0, nullptr) != 0) fail(errno);
    if (::syscall(SYS_setresgid, gid, gid, gid) != 0) fail(errno);
    if (::syscall(SYS_setresuid, uid, uid, uid) != 0) fail(errno);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(executable.c_str(), argv, envp);
    fail(errno);
  }
  int fork_err = pid < 0 ? errno : 0;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(report_fd);
  if (fork_err != 0) {
    ::close(report[0]);
    return fork_err;
  }
  int child_err = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &child_err, sizeof child_err);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == sizeof child_err) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return child_err;
  }
  return 0;
}

}  // namespace

core::Result<std::unique_ptr<BrowserProcess>> BrowserProcess::Spawn(const std::string& executable,
                                                                     const std::vector<std::string>& args,
                                                                     int& socket_fd, const SpawnOptions& options) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return core::Fail(SysError("socketpair", errno));
  int parent_end = pair[0];
  int child_end = MoveAbove(pair[1], kReplyFd + 1);
  if (child_end < 0) {
    int err = errno;
    ::close(parent_end);
    return core::Fail(SysError("socketpair", err));
  }

  std::vector<std::string> arg_texts{executable};
  arg_texts.insert(arg_texts.end(), args.begin(), args.end());
  const std::vector<std::string> env_texts = BrowserEnv(options.env);
  std::vector<char*> argv = Pointers(arg_texts);
  std::vector<char*> envp = Pointers(env_texts);

  pid_t pid = 0;
  int rc = options.user ? ForkAs(pid, options.user->first, options.user->second, executable, child_end, argv.data(),
                                 envp.data())
                        : PosixSpawn(pid, executable, child_end, argv.data(), envp.data());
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
