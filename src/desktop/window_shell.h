// The window the desktop mode opens: one GTK window holding a web view that
// loads the front end from the loopback bridge (the same bridge a browser
// tab would use, so both ways in behave alike).
#pragma once

#include <string>

#include "app/app_methods.h"
#include "core/error.h"

namespace vantrel::desktop {

struct WindowOptions {
  std::string title = "Vantrel Studio";
  int width = 1280;
  int height = 820;
  int red = 248, green = 250, blue = 252;  // background until the page sets its own
  std::string url;   // the bridge's address with its token
  int quit_fd = -1;  // the window closes when this descriptor becomes readable
};

// The shell calls of the front end act on the window; they may arrive on
// any thread and are carried out on the window's thread.
class WindowShell : public app::ShellHooks {
 public:
  // Connects to the display. False when there is none (no DISPLAY or
  // WAYLAND_DISPLAY, or it cannot be opened); the desktop mode then serves
  // the front end to a browser tab instead.
  static bool OpenDisplay();

  // Shows the window and runs until it is closed or `quit_fd` is readable.
  // Call on the thread that opened the display.
  core::Status Run(const WindowOptions& options);

  void SetTheme(const std::string& theme) override;
  void SetBackgroundColour(int red, int green, int blue, int alpha) override;

 private:
  void* window_ = nullptr;  // GtkWindow*, touched on the window's thread only
  void* view_ = nullptr;    // WebKitWebView*, likewise
};

}  // namespace vantrel::desktop
