// The native desktop window: what other subsystems may use. Built only
// with VANTREL_DESKTOP (GTK 3 and WebKitGTK 4.1).
//
// - WindowShell, WindowOptions (window_shell.h): a window whose web view
//   shows the front end from the loopback bridge, and the shell calls the
//   front end makes (theme, background colour, platform).
#pragma once

#include "desktop/window_shell.h"
