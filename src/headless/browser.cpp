#include "headless/browser.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vantrel::headless {
namespace {

// Time a browser gets to exit by itself once its pipe is closed, from
// either side (after a crash it is usually already gone).
constexpr std::chrono::milliseconds kExitGrace{3000};

core::Result<std::string> MakeProfileDir(const EnvLookup& env) {
  std::string parent = env("TMPDIR").value_or("");
  if (parent.empty()) parent = "/tmp";
  std::string pattern = parent + "/vantrel-browser-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return core::Fail(fmt::format("create profile directory: {}", std::strerror(errno)));
  }
  return pattern;
}

void RemoveDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// The command line: headless, no GPU, no sandbox, and nothing that
// reaches out to the network or slows background tabs.
std::vector<std::string> Switches(const std::string& profile_dir) {
  return {
      "--headless",
      "--disable-gpu",
      "--no-sandbox",
      "--disable-dev-shm-usage",
      "--disable-extensions",
      "--disable-background-networking",
      // A clean, quiet profile that never phones home.
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-default-apps",
      "--disable-sync",
      "--disable-component-update",
      "--disable-breakpad",
      "--metrics-recording-only",
      "--password-store=basic",
      "--use-mock-keychain",
      // Tabs in the background keep their timers and rendering at full speed.
      "--disable-background-timer-throttling",
      "--disable-backgrounding-occluded-windows",
      "--disable-renderer-backgrounding",
      "--disable-hang-monitor",
      "--disable-popup-blocking",
      "--disable-prompt-on-repost",
      "--mute-audio",
      "--hide-scrollbars",
      "--remote-debugging-pipe",
      "--user-data-dir=" + profile_dir,
      "about:blank",
  };
}

}  // namespace

core::Result<std::shared_ptr<Browser>> Browser::Launch(const EnvLookup& env) {
  auto exe = FindBrowser(env);
  if (!exe) return core::Fail(exe.error());
  auto dir = MakeProfileDir(env);
  if (!dir) return core::Fail(dir.error());
  int fd = -1;
  auto process = BrowserProcess::Spawn(*exe, Switches(*dir), fd);
  if (!process) {
    RemoveDir(*dir);
    return core::Fail(process.error());
  }
  std::shared_ptr<Browser> browser(new Browser(*dir, std::move(*process), fd));
  // Target events let calls on a crashed or closed tab fail at once.
  (void)browser->client_->Notify("Target.setDiscoverTargets", {{"discover", true}});
  return browser;
}

Browser::Browser(std::string profile_dir, std::shared_ptr<BrowserProcess> process, int fd)
    : profile_dir_(std::move(profile_dir)), process_(std::move(process)) {
  // When the browser goes away by itself it is reaped at once, and waiting
  // calls learn how it ended.
  std::weak_ptr<BrowserProcess> weak = process_;
  client_ = std::make_unique<DevToolsClient>(fd, [weak] {
    if (auto p = weak.lock()) return p->Terminate(kExitGrace);
    return core::Error("browser connection closed");
  });
}

Browser::~Browser() { Shutdown(); }

void Browser::Shutdown() {
  std::call_once(shutdown_once_, [this] {
    client_->Close();
    process_->Terminate(kExitGrace);
    RemoveDir(profile_dir_);
  });
}

}  // namespace vantrel::headless
