// One running headless browser: its process, its private profile directory
// and the DevTools connection to it. Launching does not wait for the browser
// to be ready; the first command simply waits in the pipe until it is.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "core/error.h"
#include "headless/browser_locator.h"
#include "headless/browser_process.h"
#include "headless/devtools_client.h"

namespace vantrel::headless {

class Browser {
 public:
  // Finds the executable through env, creates a fresh profile directory
  // under env's TMPDIR (or /tmp) and starts the browser on it.
  //
  // A guarded browser is for pages rendered on a stranger's behalf: its
  // host resolver resolves nothing, so it cannot open a connection of its
  // own (every request must be served to it, see RequestGuard), new windows
  // are refused, WebRTC sends nothing, and it runs in its sandbox. Started
  // by root, it runs as the unprivileged user "nobody" (the profile parent
  // must then be reachable by that user).
  static core::Result<std::shared_ptr<Browser>> Launch(const EnvLookup& env, bool guarded = false);

  // Shuts down (see Shutdown).
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  DevToolsClient& Client() { return *client_; }
  // False once the connection is gone (shut down, crashed or exited).
  bool Alive() const { return !client_->Closed(); }

  // Closes the connection (commands still waiting fail with "browser
  // connection closed", and the browser quits when its pipe closes), kills
  // what is left after a short grace, reaps the browser and removes the
  // profile directory. Idempotent and safe from any thread.
  void Shutdown();

 private:
  Browser(std::string profile_dir, std::shared_ptr<BrowserProcess> process, int fd);

  std::string profile_dir_;
  std::shared_ptr<BrowserProcess> process_;
  std::unique_ptr<DevToolsClient> client_;
  std::once_flag shutdown_once_;
};

}  // namespace vantrel::headless
