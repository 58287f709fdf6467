// The watchdog's two routes. Who may do what:
// - anyone may register a URL (within the per-address and overall limits)
//   and is answered, once, the target's management key;
// - removing a target, checking it now and seeing its webhook need that key
//   (header X-Watchdog-Key, or the query parameter `key`) or the operator;
// - the list shows the operator every target with its webhook, and anyone
//   else the targets registered from their own address, without webhooks
//   unless the key of that target comes along.
#pragma once

#include <functional>

#include "web/client_limits.h"
#include "web/watchdog.h"
#include "web/web_types.h"

namespace vantrel::web {

struct WatchdogEnv {
  WatchdogService* service = nullptr;
  ClientRateLimiter* check_limit = nullptr;  // on-demand checks, per client
  // Whether the request carries the operator's token; unset: nobody is.
  std::function<bool(const WebRequest&)> is_operator;
};

inline constexpr const char* kWatchdogKeyHeader = "X-Watchdog-Key";

// "/api/watchdog": GET list, POST register (201), DELETE remove; 405 for
// anything else (OPTIONS included). Access-Control-Allow-Origin "*".
void ServeWatchdog(const WatchdogEnv& env, const WebRequest& r, WebResponse& w);

// "/api/watchdog/check", any method: admission (key, rights, per-client
// budget) before the check takes a turn; false when it answered.
bool AdmitWatchdogCheck(const WatchdogEnv& env, const WebRequest& r, WebResponse& w);
// Runs the check with the request's context: 200 with the CheckResult.
void ServeWatchdogCheck(const WatchdogEnv& env, const WebRequest& r, WebResponse& w);

}  // namespace vantrel::web
