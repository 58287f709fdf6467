// Crawls one site uncapped and prints pages/s, CPU seconds per 1,000 pages
// and peak RSS, for the crawl alone (up to the post-crawl analysis) and for
// the whole run. Used by bench/crawl, which serves a synthetic site.
// Usage: crawl_run <seed-url> [workers] [max-urls]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/allocator.h"
#include "crawler/engine.h"
#include "crawler/post_crawl.h"
#include "db/sqlite_store.h"

using namespace vantrel;

// Exits 2 on bad usage and 1 when the store or engine cannot be created. Otherwise it exits 0,
// even if the crawl ended with an error.
int main(int argc, char** argv) {
  core::TuneAllocator();  // as the program does
  if (argc < 2) {
    std::fprintf(stderr, "usage: crawl_run <seed-url> [workers] [max-urls]\n");
    return 2;
  }
  std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel_crawl_XXXXXX").string();
  // The database lives in a fresh temporary directory, which is removed before exit.
  std::string dir = mkdtemp(tmpl.data());
  auto store = db::SQLiteStore::Open(dir + "/crawl.db");
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().Message().c_str());
    return 1;
  }
  auto cfg = crawler::DefaultCrawlerConfig();
  cfg.CrawlID = "crawl_bench";
  cfg.SeedURL = argv[1];
  // Defaults to 10 workers; std::stoi throws on a non-numeric argument.
  cfg.Concurrency = argc > 2 ? std::stoi(argv[2]) : 10;
  cfg.FrontierConfig.RequestsPerSecond = 0;
  // Without a third argument, up to 1,000,000 URLs.
  cfg.FrontierConfig.MaxURLs = argc > 3 ? std::stoi(argv[3]) : 1'000'000;
  cfg.FrontierConfig.MaxDepth = 1000;
  cfg.FrontierConfig.CheckExternalLinks = false;
  auto engine = crawler::NewCrawlerEngine(cfg, store->get(), nullptr);
  if (!engine) {
    std::fprintf(stderr, "%s\n", engine.error().Message().c_str());
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  // The crawl's own figures are taken when the post-crawl analysis begins.
  double crawl_secs = 0;
  long crawl_rss_kb = 0;
  (*engine)->SetPostCrawlHook([&](const core::Context& ctx, db::Store& s, const crawler::CrawlerConfig& c,
                                  const audit::RobotsAuditor* robots, const crawler::Frontier& f,
                                  const crawler::PhaseCallback& on_phase) {
    // The hook reads the clock and peak RSS, then runs the analysis itself, so the crawl-alone
    // figures stop exactly where the analysis begins.
    crawl_secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage at{};
    getrusage(RUSAGE_SELF, &at);
    crawl_rss_kb = at.ru_maxrss;
    crawler::RunPostCrawlAnalysis(ctx, s, c, robots, f, on_phase);
  });
  // Wall time read right after Start covers the crawl plus the post-crawl analysis.
  auto st = (*engine)->Start(core::Context::Background());
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto sum = (*store)->GetSummary(core::Context::Background(), "crawl_bench");
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // User plus system CPU for the whole process, setup included. For example, 3 s 400,000 µs user
  // and 0 s 700,000 µs system give 4.1 s.
  double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  // Counts zero pages when the summary query failed.
  int64_t pages = sum ? sum->TotalURLs : 0;
  std::printf("pages            %lld (2xx %lld, 3xx %lld, 4xx %lld), edges %lld\n", static_cast<long long>(pages),
              static_cast<long long>(sum->Status2xxCount), static_cast<long long>(sum->Status3xxCount),
              static_cast<long long>(sum->Status4xxCount), static_cast<long long>(sum->TotalEdges));
  std::printf("wall seconds     %.2f\n", secs);
  std::printf("pages/s          %.0f\n", static_cast<double>(pages) / secs);
  // For example, 4.1 CPU seconds over 20,000 pages prints 0.205. The zero check avoids dividing by
  // nothing.
  std::printf("CPU s/1000 pages %.3f (crawler process)\n", pages ? cpu * 1000.0 / static_cast<double>(pages) : 0.0);
  std::printf("peak RSS MB      %.1f\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
  // crawl_secs stays 0 if the hook never ran, so the rate falls back to 0.
  std::printf("crawl alone      %.2f s, %.0f pages/s, peak RSS %.1f MB (before the post-crawl analysis)\n",
              crawl_secs, crawl_secs > 0 ? static_cast<double>(pages) / crawl_secs : 0.0,
              static_cast<double>(crawl_rss_kb) / 1024.0);
  if (!st) std::printf("crawl ended with: %s\n", st.error().Message().c_str());
  (*store)->Close();
  // Removes the directory only after the store is closed.
  std::filesystem::remove_all(dir);
  return 0;
}
