// The desktop application: what other subsystems may use.
//
// - App, ShellContext, QueryResult, IssueResult (application.h): the object
//   the front end calls, its crawl events and its shut-down.
// - MethodTable, MethodEntry (method_table.h): methods by name with
//   positional JSON arguments.
// - RegisterAppMethods, ShellHooks, RegisterShellMethods (app_methods.h):
//   the App's and the window shell's entries in a table.
// - Bridge, BridgeOptions (bridge.h): the loopback HTTP server that serves
//   the front end, answers calls and streams events.
// - FrontEndAssets (front_end_assets.h): the embedded front-end files.
//
// crawl_options.h, bridge_guard.h and method_binding.h are internal.
#pragma once

#include "app/app_methods.h"
#include "app/application.h"
#include "app/bridge.h"
#include "app/front_end_assets.h"
#include "app/method_table.h"
