#include "cli/desktop_command.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "app/app.h"
#include "cli/data_dir.h"
#include "core/options.h"
#ifdef VANTREL_DESKTOP
#include "desktop/desktop.h"
#endif

namespace vantrel::cli {

namespace {

// SIGINT and SIGTERM become one readable byte on a pipe, so the browser
// mode can wait for them and the window can watch for them in its loop.
int g_signal_write_fd = -1;

void OnSignal(int) {
  const int saved = errno;
  if (g_signal_write_fd >= 0) (void)!write(g_signal_write_fd, "x", 1);
  errno = saved;
}

// The read end of the pipe, or -1 when it cannot be made.
int WatchStopSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_signal_write_fd = fds[1];
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A closed standard error (the terminal that started a browser-mode run
  // went away) must not end the process before the store is closed.
  std::signal(SIGPIPE, SIG_IGN);
  return fds[0];
}

void WaitForStopSignal(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

bool BrowserRequested() {
  const char* ui = std::getenv("VANTREL_UI");
  return ui != nullptr && std::string_view(ui) == "browser";
}

}  // namespace

int RunDesktop(const std::vector<std::string>& args, std::FILE* err) {
  core::OptionSet options("desktop");
  int64_t* port = options.Int("port", 0, "port of the loopback bridge on 127.0.0.1 (0: a free port)");
  (void)options.Parse(args, err);  // like the service modes: start anyway with what was parsed

  const int signal_fd = WatchStopSignals();
  auto log_error = [err](std::string_view line) {
    std::fprintf(err, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(err);
  };

  app::App application;
  app::MethodTable methods;
  app::RegisterAppMethods(application, methods);
  app::ShellHooks browser_shell;  // a browser tab follows the page's own theme and colours
#ifdef VANTREL_DESKTOP
  desktop::WindowShell window;
  const bool use_window = !BrowserRequested() && desktop::WindowShell::OpenDisplay();
  app::ShellHooks& shell = use_window ? static_cast<app::ShellHooks&>(window) : browser_shell;
#else
  const bool use_window = false;
  app::ShellHooks& shell = browser_shell;
#endif
  app::RegisterShellMethods(shell, methods);

  app::Bridge bridge({.port = static_cast<int>(*port), .methods = &methods, .assets = app::FrontEndAssets()});
  if (auto started = bridge.Start(); !started) {
    std::fprintf(err, "Error: %s\n", started.error().Message().c_str());
    return 1;
  }

  std::unique_ptr<db::Store> store;
  if (auto opened = OpenStoreForMode(Mode::kDesktop)) {
    store = std::move(opened->store);
  } else {
    log_error(fmt::format("Failed to initialize database at {}: {}", DatabasePath(), opened.error().Message()));
  }
  application.startup({[&bridge](std::string_view event, const core::Json& payload) { bridge.Publish(event, payload); },
                       log_error},
                      std::move(store));

#ifdef VANTREL_DESKTOP
  if (use_window) {
    if (auto shown = window.Run({.url = bridge.Address(), .quit_fd = signal_fd}); !shown) {
      std::fprintf(err, "Error: %s\n", shown.error().Message().c_str());
    }
  }
#endif
  if (!use_window) {
    std::fprintf(err, "Open %s\n", bridge.Address().c_str());
    std::fflush(err);
    WaitForStopSignal(signal_fd);
  }

  application.shutdown();
  bridge.Stop();
  return 0;
}

}  // namespace vantrel::cli
