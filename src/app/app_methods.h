// The App's methods in a MethodTable, under the names the front end calls
// them by, and the few calls of the window shell the front end makes.
#pragma once

#include <string>

#include "app/application.h"
#include "app/method_table.h"

namespace vantrel::app {

// Adds every front-end method of `app` (which must outlive the table).
void RegisterAppMethods(App& app, MethodTable& table);

// The shell calls of the front end, served by the window or, in a browser
// tab, by the defaults below. Called from bridge threads: implementations
// hand the work to their own thread when they need to.
class ShellHooks {
 public:
  virtual ~ShellHooks() = default;
  // "light", "dark" or "system". A browser tab follows the page itself.
  virtual void SetTheme(const std::string& theme) {}
  // 8-bit components; alpha 0 (transparent) to 255.
  virtual void SetBackgroundColour(int red, int green, int blue, int alpha) {}
  // "darwin", "windows" or "linux".
  virtual std::string Platform();
};

// Adds "shell.SetTheme", "shell.SetBackgroundColour" and "shell.Platform"
// over `hooks` (which must outlive the table).
void RegisterShellMethods(ShellHooks& hooks, MethodTable& table);

}  // namespace vantrel::app
