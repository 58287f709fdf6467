// The native desktop window: what other subsystems may use. Built only
// with VANTREL_DESKTOP (against the headers of GTK 3 and WebKitGTK 4.1; the
// libraries are loaded when the window opens, so other run modes and
// machines without them never map them).
//
// - WindowShell, WindowOptions (window_shell.h): a window whose web view
//   shows the front end from the loopback bridge, and the shell calls the
//   front end makes (theme, background colour, platform).
#pragma once

#include "desktop/window_shell.h"
