#include "cli/ci_command.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "cli/data_dir.h"
#include "core/options.h"
#include "export/ci_report.h"
#include "service/service.h"

namespace vantrel::cli {

namespace {

constexpr auto kPlainProgressInterval = std::chrono::seconds(3);

bool LooksLikeURL(const std::string& arg) {
  return arg.size() >= 5 && (arg.starts_with("http") || arg.starts_with("www"));
}

// Progress on standard error: on a terminal one line redrawn in place at
// every report; otherwise a plain line at most every three seconds.
class ProgressPrinter {
 public:
  explicit ProgressPrinter(std::FILE* err)
      : err_(err), tty_(isatty(fileno(err)) == 1), start_(std::chrono::steady_clock::now()) {}

  void operator()(const crawler::CrawlProgress& p) {
    std::lock_guard lock(mu_);
    // A budget that starts turning URLs away is said at once, on a line of
    // its own; the report says how many it left out.
    if (p.SiteURLsLeftOut > 0 && !site_budget_said_) {
      site_budget_said_ = true;
      Said("  ... URL budget reached: further site URLs are not crawled");
    }
    if (p.ExternalChecksLeftOut > 0 && !external_budget_said_) {
      external_budget_said_ = true;
      Said("  ... external link budget reached: further external links are not checked");
    }
    const std::string text = fmt::format("  ... crawled {} URLs (queued: {}, {:.1f} URLs/s, elapsed: {})",
                                         p.CrawledCount, p.QueuedCount, p.UrlsPerSecond, p.ElapsedDuration);
    if (tty_) {
      fmt::print(err_, "\r{}\033[K", text);
      drawn_ = true;
    } else {
      const auto now = std::chrono::steady_clock::now();
      if (now - start_ < kPlainProgressInterval || now - last_ < kPlainProgressInterval) return;
      last_ = now;
      fmt::print(err_, "{}\n", text);
    }
    std::fflush(err_);
  }

  // A step of the analysis after the crawl: always shown, on its own line,
  // since these steps can take a while and come seconds apart at most.
  void Phase(const std::string& phase) {
    std::lock_guard lock(mu_);
    Said(fmt::format("  ... {}\u2026", phase));
  }

  // Ends a line redrawn in place so later output starts on a fresh line.
  void Finish() {
    std::lock_guard lock(mu_);
    if (drawn_) fmt::print(err_, "\n");
    drawn_ = false;
  }

 private:
  // A line of its own, below a line redrawn in place. Caller holds mu_.
  void Said(const std::string& text) {
    if (drawn_) fmt::print(err_, "\n");
    drawn_ = false;
    fmt::print(err_, "{}\n", text);
    std::fflush(err_);
  }

  std::mutex mu_;
  std::FILE* err_;
  bool tty_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
  bool site_budget_said_ = false;
  bool external_budget_said_ = false;
};

}  // namespace

core::Result<CIArguments> ParseCIArguments(const std::vector<std::string>& args, std::FILE* err) {
  CIArguments parsed;
  std::vector<std::string> rest;
  bool have_url = false;
  for (const std::string& a : args) {
    if (!have_url && LooksLikeURL(a)) {
      parsed.url = a;
      have_url = true;
    } else {
      rest.push_back(a);
    }
  }

  core::OptionSet flags("ci");
  int64_t* max_urls = flags.Int("max-urls", 1000, "Maximum URLs to crawl");
  double* rps = flags.Float("rps", 15, "Polite requests per second per host");
  int64_t* workers = flags.Int("workers", 10, "Number of concurrent crawl workers");
  bool* fail_on_critical = flags.Bool("fail-on-critical", false, "Exit with code 1 if critical SEO issues are detected");
  if (auto st = flags.Parse(rest, err); !st) return core::Fail(st.error());

  if (!have_url && !flags.Rest().empty()) {
    parsed.url = flags.Rest().front();
    have_url = true;
  }
  if (!have_url) {
    fmt::print(err, "{}\n", kCIUsage);
    return core::Fail("no URL given");
  }
  parsed.max_urls = *max_urls;
  parsed.rps = *rps;
  parsed.workers = *workers;
  parsed.fail_on_critical = *fail_on_critical;
  return parsed;
}

int RunCI(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  auto parsed = ParseCIArguments(args, err);
  if (!parsed) return 1;
  const CIArguments& a = *parsed;

  auto opened = OpenStoreForMode(Mode::kCI);
  if (!opened) {
    fmt::print(err, "Failed to initialize database: {}\n", opened.error().Message());
    return 1;
  }
  db::Store& store = *opened->store;
  // Closes the store and removes a fallback database on every way out.
  auto finish = [&](int status) {
    CloseOpenedStore(*opened);
    return status;
  };

  service::CrawlRequest request;
  request.seed_url = a.url;
  request.max_urls = a.max_urls > 0 ? static_cast<int>(a.max_urls) : 0;
  request.concurrency = static_cast<int>(a.workers);
  request.requests_per_second = a.rps;
  request.burst = static_cast<int>(a.workers);

  ProgressPrinter progress(err);
  const auto bg = core::Context::Background();
  service::CrawlCallbacks callbacks;
  callbacks.on_progress = [&progress](const crawler::CrawlProgress& p) { progress(p); };
  callbacks.on_started = [err](const crawler::CrawlerConfig& cfg) {
    // The engine's seed has any user information removed; only that form is
    // ever shown.
    fmt::print(err, "[Vantrel] Gently auditing {} (limit: {} URLs, {:.0f} req/s, {} workers)...\n", cfg.SeedURL,
               cfg.FrontierConfig.MaxURLs, cfg.FrontierConfig.RequestsPerSecond, cfg.Concurrency);
    std::fflush(err);
  };
  callbacks.on_phase = [&progress](const std::string& phase) { progress.Phase(phase); };
  auto run = service::RunCrawl(bg, &store, request, std::move(callbacks));
  if (!run) {
    fmt::print(err, "Failed to create crawler engine: {}\n", run.error().Message());
    return finish(1);
  }
  progress.Finish();
  if (!run->result) {
    fmt::print(err, "Crawl failed: {}\n", run->result.error().Message());
    return finish(1);
  }

  const exports::CIReportInput report = service::BuildCIAudit(bg, store, run->crawl_id, run->seed_url);
  const std::string text = exports::FormatCIReport(report);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);

  if (report.unreachable) {
    fmt::print(err, "The site could not be reached: {}\n", *report.unreachable);
    if (a.fail_on_critical) return finish(1);
  }
  if (a.fail_on_critical && report.issue_stats.CriticalCount > 0) return finish(1);
  return finish(0);
}

}  // namespace vantrel::cli
