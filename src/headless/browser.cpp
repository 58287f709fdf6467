#include "headless/browser.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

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
// reaches out to the network or slows background tabs. A guarded browser
// keeps its sandbox and its popup blocker and gets the switches of
// GuardSwitches instead.
std::vector<std::string> Switches(const std::string& profile_dir, bool guarded) {
  std::vector<std::string> out = {
      "--headless",
      "--disable-gpu",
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
      "--disable-prompt-on-repost",
      "--mute-audio",
      "--hide-scrollbars",
      "--remote-debugging-pipe",
      "--user-data-dir=" + profile_dir,
  };
  if (guarded) {
    out.insert(out.end(), {
        // Every name and every address literal fails to resolve: nothing
        // the page or the browser itself asks for can open a connection;
        // what the page gets is what the request guard serves it.
        "--host-resolver-rules=MAP * ~NOTFOUND",
        // window.open and target=_blank open nothing.
        "--block-new-web-contents",
        // No UDP of WebRTC's own (which no resolver stands in front of).
        "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
        "--webrtc-ip-handling-policy=disable_non_proxied_udp",
        // Frames of other sites stay in the page's process, where the
        // page's request interception sees their requests.
        "--disable-site-isolation-trials",
        "--disable-features=IsolateOrigins,site-per-process",
    });
  } else {
    out.insert(out.end(), {"--no-sandbox", "--disable-popup-blocking"});
  }
  out.push_back("about:blank");
  return out;
}

// The user a guarded browser runs as when this process is root.
core::Result<std::pair<uid_t, gid_t>> UnprivilegedUser() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  int rc = ::getpwnam_r("nobody", &pw, buf.data(), buf.size(), &found);
  if (rc != 0 || found == nullptr) return core::Fail("no user \"nobody\" to run the browser as");
  if (pw.pw_uid == 0) return core::Fail("user \"nobody\" is root");
  return std::pair<uid_t, gid_t>(pw.pw_uid, pw.pw_gid);
}

}  // namespace

core::Result<std::shared_ptr<Browser>> Browser::Launch(const EnvLookup& env, bool guarded) {
  auto exe = FindBrowser(env);
  if (!exe) return core::Fail(exe.error());
  SpawnOptions spawn;
  if (guarded && ::geteuid() == 0) {
    auto user = UnprivilegedUser();
    if (!user) return core::Fail(user.error());
    spawn.user = *user;
  }
  auto dir = MakeProfileDir(env);
  if (!dir) return core::Fail(dir.error());
  if (spawn.user) {
    // The profile is the browser's home too: it writes nowhere else.
    if (::chown(dir->c_str(), spawn.user->first, spawn.user->second) != 0) {
      int err = errno;
      RemoveDir(*dir);
      return core::Fail(fmt::format("hand the profile directory to the browser's user: {}", std::strerror(err)));
    }
    spawn.env = {"HOME=" + *dir, "XDG_CONFIG_HOME=" + *dir + "/.config", "XDG_CACHE_HOME=" + *dir + "/.cache"};
  }
  int fd = -1;
  auto process = BrowserProcess::Spawn(*exe, Switches(*dir, guarded), fd, spawn);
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
