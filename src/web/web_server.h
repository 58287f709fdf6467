// The public web service: its configuration, the route table and the
// server that runs it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "db/store.h"
#include "mcp/mcp_server.h"
#include "web/client_key.h"
#include "web/serve_mux.h"

namespace vantrel::web {

// Limits that keep one visitor, or many, from exhausting the service.
struct WebLimits {
  std::chrono::milliseconds header_timeout{10'000};  // the whole request head must arrive in this time
  std::chrono::milliseconds body_timeout{30'000};    // and then the body
  std::chrono::milliseconds idle_timeout{30'000};    // a kept-alive connection waits this long for more
  std::chrono::milliseconds write_timeout{120'000};  // one answer (downloads included)
  size_t max_header_bytes = 16 * 1024;  // request line and header fields (431 beyond)
  size_t max_target_bytes = 8 * 1024;   // request target (414 beyond)
  size_t max_body_bytes = 1024 * 1024;  // request body (413 beyond)
  int max_connections = 1024;           // further connections are closed at once
  int max_client_connections = 32;      // per client key (trusted proxies are not counted)
  int io_threads = 2;
  int job_threads = 16;     // long handlers at once
  size_t job_queue = 64;    // long handlers waiting (503 beyond)
  // Long requests of one client key: running, and waiting for a turn (429 beyond).
  int client_long_running = 2;
  int client_long_queued = 2;
  int grader_running = 4;   // grader crawls at once
  int grader_queued = 8;    // grader crawls waiting, holding no thread (429 beyond)
  // Per client address: a burst, then one every interval.
  std::chrono::milliseconds grader_interval{10'000};
  int grader_burst = 5;
  std::chrono::milliseconds crawl_tool_interval{30'000};
  int crawl_tool_burst = 3;
  std::chrono::milliseconds live_check_interval{6'000};  // bot parity, llms.txt, visibility probes
  int live_check_burst = 10;
  // One JSON-RPC batch: messages at most, and bytes of answers.
  size_t mcp_batch_calls = 50;
  size_t mcp_batch_answer_bytes = 2 * 1024 * 1024;
  // The four micro-tools together, per client address.
  std::chrono::milliseconds tools_interval{3'000};
  int tools_burst = 10;
  // Lead captures and partner saves, per client address.
  std::chrono::milliseconds lead_interval{2'000};
  int lead_burst = 10;
  std::chrono::milliseconds carrier_interval{60'000};
  int carrier_burst = 5;
  // Crawls that start_crawl may ask for over the web.
  int mcp_crawl_max_urls = 500;
  int mcp_crawl_max_workers = 10;
  // The watchdog: targets in all and per client address, the shortest
  // interval, checks of the loop at once, how often it looks for due
  // targets, and on-demand checks per client address (a burst, then one
  // every interval).
  size_t watchdog_max_targets = 1000;
  size_t watchdog_client_targets = 10;
  int64_t watchdog_min_interval_seconds = 60;
  int watchdog_concurrency = 4;
  std::chrono::milliseconds watchdog_tick{5'000};
  std::chrono::milliseconds watchdog_check_interval{20'000};
  int watchdog_check_burst = 3;
  // On shutdown, running requests get this long before their work is cancelled.
  std::chrono::milliseconds drain_timeout{20'000};
};

inline constexpr std::string_view kDefaultContactEmail = "contact@vantrel.app";

struct WebServerConfig {
  int Port = 8080;             // 0 picks a free port
  std::string DownloadsDir;    // release files and the service's data files
  std::string WebDir;          // the static web site
  std::string WebhookURL;      // operator's webhook for captured leads
  // The operator's secret (Bearer token of the operator routes); empty
  // disables them. Never logged or shown.
  std::string AdminToken;
  std::string WatchdogStoragePath;  // empty: watchdog_targets.json in DownloadsDir
  std::string BindAddress;     // empty: every interface (IPv6 and IPv4)
  // The service's public base URL without a trailing "/" (its user agent
  // and absolute links name it); empty: the address it listens on.
  std::string PublicURL;
  std::string ContactEmail = std::string(kDefaultContactEmail);  // the general contact address
  // Lets visitor-triggered fetches reach loopback and private addresses:
  // for a self-hosted service inside a private network, and for tests.
  bool AllowPrivateTargets = false;
  // Peers whose X-Forwarded-For names the client (reverse proxies).
  TrustedProxies TrustedProxyRanges;
  WebLimits Limits;
  // Told the bound port once the server listens (before serving).
  std::function<void(int port)> OnListening;
};

class WatchdogService;

// The route table in its order. Also prepares the downloads directory
// (releases.json). `mcp` may be null: then the two MCP routes are left
// out; so may `watchdog`, and then the two watchdog routes are. `store`,
// `mcp` and `watchdog` must outlive the router.
ServeMux BuildServerMux(const WebServerConfig& config, db::Store* store, const mcp::MCPServer* mcp,
                        WatchdogService* watchdog = nullptr);

// Runs the service over `store` until `ctx` ends (the run mode cancels it
// on SIGINT or SIGTERM) or the listener fails. On the way out it stops
// accepting, lets running requests finish for up to drain_timeout, then
// cancels what still runs and waits for it, so every crawl has written its
// last records before this returns and the caller closes the store.
// Errors: the listener's ("listen tcp :8080: Address already in use").
core::Status StartWebServer(const core::Context& ctx, const WebServerConfig& config, db::Store* store);

// The server under StartWebServer, for any route table: listens on the
// config's address and port with its limits, asks `routes` for the route
// table once the port is bound (it may name the port, and writes any
// start-up lines), calls OnListening, serves until `ctx` ends or the
// listener fails, then stops as StartWebServer does. Only the config's
// BindAddress, Port, Limits, TrustedProxyRanges and OnListening are read.
core::Status ServeRoutes(const core::Context& ctx, const WebServerConfig& config,
                         const std::function<ServeMux(int port)>& routes);

}  // namespace vantrel::web
