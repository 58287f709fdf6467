// The web service's four micro-tools against a local site: each tool's
// p50 and p99 latency called one at a time, then the requests per second
// the service keeps while many clients call the tools at once. The service
// runs in this process on 127.0.0.1 with the product's limits, except the
// per-client ones (every client here shares one address). Used by
// bench/micro_tools, which serves the site with nginx.
// Usage: micro_tools_run <site-origin> [seconds] [clients] [calls]
#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/allocator.h"
#include "core/http_client.h"
#include "core/json.h"
#include "loopback_service.h"

using namespace vantrel;
using Clock = std::chrono::steady_clock;
using bench::Millis;
using bench::Percentile;

namespace {

struct Tool {
  const char* route;
  std::string url;
  int calls;  // in the one-at-a-time phase
};

int Call(core::HttpClient& client, int port, const Tool& tool) {
  return bench::PostJSON(client, port, tool.route, core::Json{{"url", tool.url}});
}

}  // namespace

int main(int argc, char** argv) {
  core::TuneAllocator();
  if (argc < 2) {
    std::fprintf(stderr, "usage: micro_tools_run <site-origin> [seconds] [clients] [calls]\n");
    return 2;
  }
  const std::string site = argv[1];
  const int seconds = argc > 2 ? std::stoi(argv[2]) : 20;
  const int clients = argc > 3 ? std::stoi(argv[3]) : 50;
  const int calls = argc > 4 ? std::stoi(argv[4]) : 100;

  bench::LoopbackService service([&](web::WebServerConfig& c) {
    // Every client of this run comes from 127.0.0.1: the per-client limits
    // would measure themselves, not the service.
    c.Limits.tools_interval = std::chrono::milliseconds(0);
    c.Limits.client_long_running = clients;
    c.Limits.client_long_queued = clients;
    c.Limits.max_client_connections = clients * 2;
  });
  const int port = service.Port();

  const std::vector<Tool> tools = {
      {"/api/tools/ai-bot-check", site + "/", calls},
      {"/api/tools/redirect-checker", site + "/r1", calls},
      {"/api/tools/seo-check", site + "/", calls},
      {"/api/tools/llms-txt", site + "/", std::max(1, calls / 5)},
  };
  std::printf("site %s, service on 127.0.0.1:%d, %u cores\n", site.c_str(), port, std::thread::hardware_concurrency());

  std::printf("one at a time:\n");
  for (const Tool& tool : tools) {
    core::HttpClient client({.timeout = std::chrono::seconds(120)});
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < tool.calls; ++i) {
      auto t = Clock::now();
      if (Call(client, port, tool) != 200) ++failed;
      ms.push_back(Millis(Clock::now() - t));
    }
    std::printf("  %-30s calls %4d  p50 %8.2f ms  p99 %8.2f ms  not 200: %d\n", tool.route, tool.calls,
                Percentile(ms, 0.50), Percentile(ms, 0.99), failed);
  }

  std::printf("%d clients for %d s, each calling the four tools in turn:\n", clients, seconds);
  std::mutex mu;
  std::vector<double> all_ms;
  std::map<std::pair<std::string, int>, int> outcomes;  // route, status -> count
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  const auto started = Clock::now();
  {
    std::vector<std::jthread> workers;
    for (int c = 0; c < clients; ++c) {
      workers.emplace_back([&, c] {
        core::HttpClient client({.timeout = std::chrono::seconds(120)});
        std::vector<double> ms;
        std::map<std::pair<std::string, int>, int> seen;
        for (size_t n = static_cast<size_t>(c); Clock::now() < deadline; ++n) {
          const Tool& tool = tools[n % tools.size()];
          auto t = Clock::now();
          const int status = Call(client, port, tool);
          ms.push_back(Millis(Clock::now() - t));
          ++seen[{tool.route, status}];
        }
        std::lock_guard lock(mu);
        all_ms.insert(all_ms.end(), ms.begin(), ms.end());
        for (const auto& [k, v] : seen) outcomes[k] += v;
      });
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  int answered = 0, ok = 0;
  for (const auto& [k, v] : outcomes) {
    answered += k.second != 0 ? v : 0;
    ok += k.second == 200 ? v : 0;
    std::printf("  %-30s status %3d: %d\n", k.first.c_str(), k.second, v);
  }
  std::printf("  requests %zu in %.1f s: %.1f answered/s, %.1f with 200/s, p50 %.1f ms, p99 %.1f ms\n", all_ms.size(),
              wall, answered / wall, ok / wall, Percentile(all_ms, 0.50), Percentile(all_ms, 0.99));

  return 0;
}
