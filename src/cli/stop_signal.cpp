#include "cli/stop_signal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

namespace vantrel::cli {

namespace {

volatile sig_atomic_t g_stop_write_fd = -1;

void OnStopSignal(int) {
  const int saved = errno;
  if (g_stop_write_fd >= 0) (void)!::write(g_stop_write_fd, "x", 1);
  errno = saved;
}

}  // namespace

core::Result<core::Status> ServeUntilStopSignal(std::FILE* err,
                                                const std::function<core::Status(const core::Context&)>& serve) {
  // A stop signal becomes one byte on a pipe, whichever thread it lands on
  // (libraries may have started threads of their own before this point);
  // one watching thread turns it into the service's cancellation.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return core::Fail(fmt::format("cannot watch for stop signals: {}", std::strerror(errno)));
  }
  g_stop_write_fd = fds[1];
  struct sigaction on_stop {};
  on_stop.sa_handler = OnStopSignal;
  sigemptyset(&on_stop.sa_mask);
  struct sigaction old_int {}, old_term {};
  sigaction(SIGINT, &on_stop, &old_int);
  sigaction(SIGTERM, &on_stop, &old_term);
  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  std::atomic<bool> finished{false};
  std::thread signal_watch([&, cancel = cancel, read_fd = fds[0]] {
    while (!finished.load()) {
      pollfd p{read_fd, POLLIN, 0};
      if (::poll(&p, 1, 200) > 0) {
        fmt::print(err, "[Vantrel] Stopping: finishing running requests\n");
        std::fflush(err);
        cancel();
        return;
      }
    }
  });

  core::Status status = serve(ctx);
  finished = true;
  signal_watch.join();
  cancel();
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  g_stop_write_fd = -1;
  ::close(fds[0]);
  ::close(fds[1]);
  return status;
}

}  // namespace vantrel::cli
