// The question hub against a local site: each diagnostic engine's p50 and
// p99 latency on "/api/q/answer" called one at a time, then the hub page's
// requests per second under many concurrent keep-alive clients. The
// service runs in this process on 127.0.0.1 with the product's limits,
// except the per-client ones (every client here shares one address). Used
// by bench/questions, which serves the site with nginx.
// Usage: questions_run <site-origin> [calls] [seconds] [clients]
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

struct Engine {
  const char* name;
  const char* slug;   // a question the engine answers
  std::string url;
  std::string context;
  int calls;
};

int Ask(core::HttpClient& client, int port, const Engine& e) {
  return bench::PostJSON(client, port, "/api/q/answer", core::Json{{"slug", e.slug}, {"url", e.url}, {"context", e.context}});
}

}  // namespace

int main(int argc, char** argv) {
  core::TuneAllocator();
  if (argc < 2) {
    std::fprintf(stderr, "usage: questions_run <site-origin> [calls] [seconds] [clients]\n");
    return 2;
  }
  const std::string site = argv[1];
  const int calls = argc > 2 ? std::stoi(argv[2]) : 50;
  const int seconds = argc > 3 ? std::stoi(argv[3]) : 10;
  const int clients = argc > 4 ? std::stoi(argv[4]) : 200;

  bench::LoopbackService service([&](web::WebServerConfig& c) {
    // Every client of this run comes from 127.0.0.1: the per-client limits
    // would measure themselves, not the service.
    c.Limits.live_check_interval = std::chrono::milliseconds(0);
    c.Limits.max_client_connections = clients * 2;
  });
  const int port = service.Port();

  const int crawl_calls = std::max(1, calls / 5);
  const std::vector<Engine> engines = {
      {"seo_check", "is-my-page-indexable", site + "/", "", calls},
      {"bot_parity", "is-chatgpt-blocked-from-my-website", site + "/", "", calls},
      {"llms_check", "does-my-website-have-llms-txt", site + "/", "", calls},
      {"llms_generate", "how-to-generate-llms-txt", site + "/", "", crawl_calls},
      {"redirect_trace", "does-my-url-have-a-redirect-chain", site + "/r1", "", calls},
      {"canonical_variants", "check-http-to-https-www-redirects", site + "/", "", calls},
      {"competitor_compare", "compare-website-seo-and-ai-readiness", site + "/", site + "/p1.html", calls},
      {"quick_grade", "website-seo-and-ai-search-score", site + "/", "", crawl_calls},
  };
  std::printf("site %s, service on 127.0.0.1:%d, %u cores\n", site.c_str(), port, std::thread::hardware_concurrency());
  std::printf("/api/q/answer one at a time, per engine:\n");
  for (const Engine& e : engines) {
    core::HttpClient client({.timeout = std::chrono::seconds(120)});
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < e.calls; ++i) {
      auto t = Clock::now();
      if (Ask(client, port, e) != 200) ++failed;
      ms.push_back(Millis(Clock::now() - t));
    }
    std::printf("  %-20s calls %4d  p50 %8.2f ms  p99 %8.2f ms  not 200: %d\n", e.name, e.calls, Percentile(ms, 0.50),
                Percentile(ms, 0.99), failed);
  }

  std::printf("GET /q with %d keep-alive clients for %d s:\n", clients, seconds);
  std::mutex mu;
  std::vector<double> all_ms;
  std::map<int, int> statuses;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  const auto started = Clock::now();
  {
    std::vector<std::jthread> workers;
    for (int c = 0; c < clients; ++c) {
      workers.emplace_back([&] {
        core::HttpClient client({.timeout = std::chrono::seconds(60)});
        std::vector<double> ms;
        std::map<int, int> seen;
        const std::string url = fmt::format("http://127.0.0.1:{}/q", port);
        while (Clock::now() < deadline) {
          auto t = Clock::now();
          auto r = client.Get(core::Context::Background(), url);
          ms.push_back(Millis(Clock::now() - t));
          ++seen[r ? r->status_code : 0];
        }
        std::lock_guard lock(mu);
        all_ms.insert(all_ms.end(), ms.begin(), ms.end());
        for (const auto& [k, v] : seen) statuses[k] += v;
      });
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  for (const auto& [status, n] : statuses) std::printf("  status %3d: %d\n", status, n);
  std::printf("  requests %zu in %.1f s: %.1f requests/s with 200, p50 %.2f ms, p99 %.2f ms\n", all_ms.size(), wall,
              statuses[200] / wall, Percentile(all_ms, 0.50), Percentile(all_ms, 0.99));

  return 0;
}
