// Headless rendering with a warm browser: the latency of one small
// script-built page (median, p90 and minimum over 50 renders) and the pages
// per second two tabs sustain, on three paths:
//   file     unguarded, pages are files (file:// URLs), so that only the
//            browser and the DevTools round trips are measured
//   http     unguarded, the same pages from a small HTTP server on 127.0.0.1
//   guarded  the same HTTP pages rendered as for a stranger: every request
//            paused in the browser and fetched by the guarded client (the
//            server's exact address and port let through by the client's
//            test hook, since 127.0.0.1 is not public)
// Every render includes the settle wait (at least 200 ms without DOM
// changes).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "headless/headless.h"

using namespace vantrel;

namespace {

constexpr int kPages = 20;

class Site {
 public:
  Site() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel_render_bench_XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    for (int i = 0; i < kPages; ++i) {
      std::ofstream(dir_ + "/page" + std::to_string(i) + ".html")
          << "<!doctype html><html><head><title>Shell</title></head><body><div id=\"root\"></div><script>\n"
             "document.title = 'Product " << i << "';\n"
             "const root = document.getElementById('root');\n"
             "let html = '<h1>Product " << i << "</h1><nav>';\n"
             "for (let k = 0; k < 20; k++) html += `<a href=\"/p/${k}\">Item ${k}</a> `;\n"
             "root.innerHTML = html + '</nav><p>' + 'Some description text. '.repeat(40) + '</p>';\n"
             "</script></body></html>\n";
    }
  }
  ~Site() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string URL(int i) const { return "file://" + dir_ + "/page" + std::to_string(i % kPages) + ".html"; }
  std::string Page(int i) const {
    std::ifstream in(dir_ + "/page" + std::to_string(i % kPages) + ".html");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string dir_;
};

Site& TheSite() {
  static Site site;
  return site;
}

// The site's pages over keep-alive HTTP/1.1 at /page<N>.html, one thread
// per connection; anything else is a 404.
class PageServer {
 public:
  PageServer() {
    for (int i = 0; i < kPages; ++i) pages_["/page" + std::to_string(i) + ".html"] = TheSite().Page(i);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    std::thread([this] {
      for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) std::thread([this, c] { Serve(c); }).detach();
    }).detach();
  }
  int Port() const { return port_; }
  std::string URL(int i) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/page" + std::to_string(i % kPages) + ".html";
  }

 private:
  void Serve(int c) {
    std::string buf;
    char chunk[4096];
    for (;;) {
      size_t end;
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
        if (n <= 0) {
          ::close(c);
          return;
        }
        buf.append(chunk, static_cast<size_t>(n));
      }
      const size_t sp = buf.find(' ');
      const std::string path = buf.substr(sp + 1, buf.find(' ', sp + 1) - sp - 1);
      buf.erase(0, end + 4);
      auto it = pages_.find(path);
      const std::string body = it != pages_.end() ? it->second : std::string("not found");
      const std::string head = std::string(it != pages_.end() ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                               "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\n\r\n";
      const std::string out = head + body;
      if (::send(c, out.data(), out.size(), MSG_NOSIGNAL) < 0) {
        ::close(c);
        return;
      }
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::map<std::string, std::string> pages_;
};

PageServer& TheServer() {
  static PageServer server;
  return server;
}

enum Path { kFile = 0, kHttp = 1, kGuarded = 2 };

std::string URL(Path path, int i) { return path == kFile ? TheSite().URL(i) : TheServer().URL(i); }

// One renderer with 2 tabs per path for the whole run, warmed up before
// timing.
headless::HeadlessRenderer& Renderer(Path path) {
  static std::map<Path, std::unique_ptr<headless::HeadlessRenderer>> renderers;
  auto& r = renderers[path];
  if (!r) {
    headless::HeadlessConfig cfg;
    cfg.PageTimeout = std::chrono::seconds(12);
    if (path == kGuarded) {
      headless::RenderGuard guard;
      guard.Client.guard_exceptions = {"127.0.0.1:" + std::to_string(TheServer().Port())};
      cfg.Guard = guard;
    }
    r = std::make_unique<headless::HeadlessRenderer>(std::move(cfg));
    auto warm = r->RenderPage(core::Context::Background(), URL(path, 0));
    if (!warm) std::fprintf(stderr, "warm-up render failed: %s\n", warm.error().Message().c_str());
  }
  return *r;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t idx = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(idx, v.size() - 1)];
}

void BM_RenderLatency(benchmark::State& state) {
  const auto path = static_cast<Path>(state.range(0));
  auto& r = Renderer(path);
  const auto bg = core::Context::Background();
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto got = r.RenderPage(bg, URL(path, i++));
    auto dt = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!got) {
      state.SkipWithError(got.error().Message().c_str());
      return;
    }
    benchmark::DoNotOptimize(got->HydratedHTML.size());
    ms.push_back(dt);
  }
  state.counters["median_ms"] = Percentile(ms, 0.5);
  state.counters["p90_ms"] = Percentile(ms, 0.9);
  state.counters["min_ms"] = Percentile(ms, 0.0);
}
BENCHMARK(BM_RenderLatency)
    ->ArgName("file0_http1_guarded2")
    ->DenseRange(kFile, kGuarded)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Two workers render pages back to back through the renderer's two tabs.
void BM_RenderTwoTabs(benchmark::State& state) {
  const auto path = static_cast<Path>(state.range(0));
  auto& r = Renderer(path);
  const auto bg = core::Context::Background();
  const int per_batch = static_cast<int>(state.range(1));
  int64_t pages = 0;
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    auto work = [&] {
      for (int i; (i = next.fetch_add(1)) < per_batch;) {
        if (!r.RenderPage(bg, URL(path, i))) failures.fetch_add(1);
      }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    if (failures.load() > 0) {
      state.SkipWithError("some renders failed");
      return;
    }
    pages += per_batch;
  }
  state.SetItemsProcessed(pages);
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTwoTabs)
    ->ArgNames({"file0_http1_guarded2", "pages"})
    ->ArgsProduct({{kFile, kHttp, kGuarded}, {40}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
