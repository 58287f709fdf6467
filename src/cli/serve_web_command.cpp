#include "cli/serve_web_command.h"

#include <fmt/format.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <thread>

#include "cli/data_dir.h"
#include "core/options.h"

namespace vantrel::cli {

web::WebServerConfig ParseServeWebOptions(const std::vector<std::string>& args, std::FILE* err) {
  core::OptionSet options("serve-web");
  int64_t* port = options.Int("port", 8080, "HTTP port to bind the web server");
  std::string* web_dir = options.String("web-dir", "web", "Directory containing static web assets (index.html)");
  std::string* downloads = options.String("downloads-dir", "downloads", "Directory containing desktop releases");
  std::string* webhook = options.String("webhook", "", "Webhook URL to forward captured leads");
  bool* allow_private = options.Bool(
      "allow-private-targets", false,
      "Let visitors' URLs reach loopback and private addresses (self-hosted use inside a trusted network)");
  (void)options.Parse(args, err);
  web::WebServerConfig config;
  config.Port = *port >= 0 && *port <= 65535 ? static_cast<int>(*port) : 8080;
  if (config.Port != *port) fmt::print(err, "serve-web: port {} is out of range; using 8080\n", *port);
  config.WebDir = *web_dir;
  config.DownloadsDir = *downloads;
  config.WebhookURL = *webhook;
  config.AllowPrivateTargets = *allow_private;
  return config;
}

int RunServeWeb(const std::vector<std::string>& args, std::FILE* err) {
  web::WebServerConfig config = ParseServeWebOptions(args, err);
  auto opened = OpenStoreForMode(Mode::kServeWeb);
  if (!opened) {
    fmt::print(err, "Failed to initialize Vantrel database: {}\n", opened.error().Message());
    return 1;
  }
  // Stop signals are taken by one thread that cancels the service; every
  // other thread (started after this) has them blocked.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  std::atomic<bool> finished{false};
  std::thread signal_watch([&, cancel = cancel] {
    const timespec slice{0, 200'000'000};
    while (!finished.load()) {
      if (sigtimedwait(&stop_signals, nullptr, &slice) > 0) {
        fmt::print(err, "[Vantrel] Stopping: finishing running requests\n");
        std::fflush(err);
        cancel();
        return;
      }
    }
  });

  auto status = web::StartWebServer(ctx, config, opened->store.get());
  if (!status) fmt::print(err, "Web server exited: {}\n", status.error().Message());
  finished = true;
  signal_watch.join();
  cancel();
  // The service's store is kept, fallback included: graded crawls stay
  // readable after a restart.
  if (opened->store) (void)opened->store->Close();
  pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
  return 0;
}

}  // namespace vantrel::cli
