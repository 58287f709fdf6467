// The full-dataset export of a large stored crawl: how long it takes and
// how much the process grows while it runs, written three ways:
//   1. streamed to a sink that only counts (the export itself);
//   2. streamed as a download over the loopback bridge of a running App,
//      fetched by a curl process that throws the bytes away (what saving
//      from the desktop does);
//   3. as the method's one text (what a front end that takes the text into
//      the page would pay), for comparison.
//   dataset_export_run DATABASE [CRAWL_ID]
// DATABASE is a store written by ui_store (default crawl "crawl_ui_bench",
// 100,000 pages). Growth is the peak resident size during the export less
// the resident size before it (the peak is reset before each run).
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/app.h"
#include "db/sqlite_store.h"
#include "service/dataset_export.h"

using namespace vantrel;

namespace {

int64_t StatusKB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::atoll(line.c_str() + key.size());
  }
  return -1;
}

// Sets the peak resident size back to the current one.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

struct Run {
  double seconds = 0;
  int64_t bytes = 0;
  double growth_mb = 0;
};

template <typename Fn>
Run Measure(Fn&& fn) {
  ResetPeak();
  const int64_t before = StatusKB("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  Run r;
  r.bytes = fn();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.growth_mb = static_cast<double>(StatusKB("VmHWM") - before) / 1024.0;
  return r;
}

void Print(const char* what, const Run& r) {
  std::printf("%-34s %7.2f s  %8.1f MB written  %7.1f MB growth\n", what, r.seconds, r.bytes / 1048576.0, r.growth_mb);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dataset_export_run DATABASE [CRAWL_ID]\n");
    return 2;
  }
  const std::string crawl_id = argc > 2 ? argv[2] : "crawl_ui_bench";
  auto store = db::NewSQLiteStore(argv[1]);
  if (!store) {
    std::fprintf(stderr, "open %s: %s\n", argv[1], store.error().Message().c_str());
    return 1;
  }
  const core::Context bg = core::Context::Background();
  auto summary = (*store)->GetSummary(bg, crawl_id);
  std::printf("crawl %s: %lld pages\n", crawl_id.c_str(), summary ? static_cast<long long>(summary->TotalURLs) : -1LL);

  app::App application;
  application.startup({}, std::move(*store));
  app::MethodTable methods;
  app::RegisterAppMethods(application, methods);

  // A first pass warms the page cache, so the runs compare the export and
  // not the disk.
  (void)application.StreamCrawlJSON(crawl_id, [](std::string_view) { return true; });

  bool ok = true;
  Print("streamed to a counting sink", Measure([&] {
          int64_t n = 0;
          auto st = application.StreamCrawlJSON(crawl_id, [&](std::string_view p) {
            n += static_cast<int64_t>(p.size());
            return true;
          });
          if (!st) {
            std::fprintf(stderr, "export: %s\n", st.error().Message().c_str());
            ok = false;
          }
          return n;
        }));

  app::Bridge bridge({.methods = &methods});
  if (auto st = bridge.Start(); !st) {
    std::fprintf(stderr, "bridge: %s\n", st.error().Message().c_str());
    return 1;
  }
  const std::string url = fmt::format("http://127.0.0.1:{}/download/ExportCrawlJSON?token={}&args=%5B%22{}%22%5D",
                                      bridge.Port(), bridge.Token(), crawl_id);
  Print("downloaded over the bridge (curl)", Measure([&] {
          const std::string cmd =
              fmt::format("curl -s --noproxy '*' -o /dev/null -w '%{{size_download}} %{{http_code}}' '{}'", url);
          FILE* p = ::popen(cmd.c_str(), "r");
          long long size = 0;
          int code = 0;
          if (p == nullptr || std::fscanf(p, "%lld %d", &size, &code) != 2 || code != 200) ok = false;
          if (p != nullptr) ::pclose(p);
          return static_cast<int64_t>(size);
        }));
  bridge.Stop();

  Print("the method's whole text", Measure([&] {
          auto text = application.ExportCrawlJSON(crawl_id);
          if (!text) ok = false;
          return text ? static_cast<int64_t>(text->size()) : 0;
        }));
  application.shutdown();
  return ok ? 0 : 1;
}
