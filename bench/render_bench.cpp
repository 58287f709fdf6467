// Headless rendering with a warm browser: the latency of one small
// script-built page (median, p90 and minimum over 50 renders) and the pages
// per second two tabs sustain. Pages are files in a temporary directory
// (file:// URLs) so that only the browser and the DevTools round trips are
// measured. Every render includes the settle wait (at least 200 ms without
// DOM changes).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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

 private:
  std::string dir_;
};

Site& TheSite() {
  static Site site;
  return site;
}

// One renderer with 2 tabs for the whole run, warmed up before timing.
headless::HeadlessRenderer& Renderer() {
  static auto renderer = [] {
    auto r = headless::NewHeadlessRenderer(2, std::chrono::seconds(12), "body");
    auto warm = (*r)->RenderPage(core::Context::Background(), TheSite().URL(0));
    if (!warm) std::fprintf(stderr, "warm-up render failed: %s\n", warm.error().Message().c_str());
    return std::move(*r);
  }();
  return *renderer;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t idx = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(idx, v.size() - 1)];
}

void BM_RenderLatency(benchmark::State& state) {
  auto& r = Renderer();
  const auto bg = core::Context::Background();
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto got = r.RenderPage(bg, TheSite().URL(i++));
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
BENCHMARK(BM_RenderLatency)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two workers render pages back to back through the renderer's two tabs.
void BM_RenderTwoTabs(benchmark::State& state) {
  auto& r = Renderer();
  const auto bg = core::Context::Background();
  const int per_batch = static_cast<int>(state.range(0));
  int64_t pages = 0;
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    auto work = [&] {
      for (int i; (i = next.fetch_add(1)) < per_batch;) {
        if (!r.RenderPage(bg, TheSite().URL(i))) failures.fetch_add(1);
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
BENCHMARK(BM_RenderTwoTabs)->Arg(40)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
