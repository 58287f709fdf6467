/*
 * Runs the ci subcommand. Arguments are split into a URL and flags, a store is opened for CI mode,
 * and a crawl runs with progress shown on standard error. The stored summary, nodes, issues and
 * issue stats are then read back to compute scorecard, GEO, crawl-budget and llms.txt figures for
 * one text report on standard output. The exit status is 1 for bad arguments, setup or crawl
 * failure, or critical issues when fail-on-critical is set; otherwise it is 0. After the store
 * opens, every return goes through the finish lambda.
 */
#include "ci_command.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "analysis/analysis.h"
#include "audit/audit.h"
#include "export/ci_report.h"
#include "core/options.h"
#include "core/time.h"
#include "crawler/crawler.h"
#include "entry.h"

namespace vantrel::entry {
using exports::CIReportInput;
using exports::FormatCIReport;
using exports::LLMsTxtPresence;

namespace {

// In plain output, nothing prints during the first three seconds; after that, at most one line
// prints per three seconds.
constexpr auto kPlainProgressInterval = std::chrono::seconds(3);
// The llms.txt check gets this limit both as a context deadline and as the auditor's own timeout.
constexpr auto kLLMsTxtTimeout = std::chrono::seconds(3);
// At most this many issues are loaded for the scorecard; issue_stats come from a separate query
// that this cap does not limit.
constexpr int64_t kIssueLimit = 10000;

bool LooksLikeURL(const std::string& arg) {
  return arg.size() >= 5 && (arg.starts_with("http") || arg.starts_with("www"));
}

// Progress on standard error: on a terminal one line redrawn in place at
// every report; otherwise a plain line at most every three seconds.
class ProgressPrinter {
 public:
  // Whether err is a terminal is decided once, here; start_ marks the beginning of the quiet
  // period for plain output.
  explicit ProgressPrinter(std::FILE* err)
      : err_(err), tty_(isatty(fileno(err)) == 1), start_(std::chrono::steady_clock::now()) {}

  void operator()(const crawler::CrawlProgress& p) {
    // The lock keeps concurrent reports from interleaving their output and from racing on drawn_
    // and last_.
    std::lock_guard lock(mu_);
    const std::string text = fmt::format("  ... crawled {} URLs (queued: {}, {:.1f} URLs/s, elapsed: {})",
                                         p.CrawledCount, p.QueuedCount, p.UrlsPerSecond, p.ElapsedDuration);
    if (tty_) {
      // The carriage return goes back to column 0 and ESC[K clears the rest of the old line, so a
      // shorter text leaves no leftovers.
      fmt::print(err_, "\r{}\033[K", text);
      drawn_ = true;
    } else {
      const auto now = std::chrono::steady_clock::now();
      // last_ starts at the clock's epoch, so once three seconds have passed the next report
      // prints. For example, reports at 1 s and 2.5 s are skipped, one at 3.2 s prints, and the
      // next can print from 6.2 s on.
      if (now - start_ < kPlainProgressInterval || now - last_ < kPlainProgressInterval) return;
      last_ = now;
      fmt::print(err_, "{}\n", text);
    }
    std::fflush(err_);
  }

  // Ends a line redrawn in place so later output starts on a fresh line.
  void Finish() {
    std::lock_guard lock(mu_);
    if (drawn_) fmt::print(err_, "\n");
    drawn_ = false;
  }

 private:
  std::mutex mu_;
  std::FILE* err_;
  bool tty_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
};

// cancel runs whether or not the audit succeeded. A missing report becomes nullopt; otherwise only
// whether the file was found and its link count are kept.
std::optional<LLMsTxtPresence> AuditLLMsTxt(const std::string& url, const std::string& crawl_id) {
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), kLLMsTxtTimeout);
  auto auditor = audit::NewLLMsTxtAuditor(std::chrono::duration_cast<std::chrono::milliseconds>(kLLMsTxtTimeout));
  auto report = auditor.Audit(ctx, url, crawl_id);
  cancel();
  if (!report) return std::nullopt;
  return LLMsTxtPresence{report->Found, report->TotalLinks};
}

}  // namespace

// The first URL-looking argument is the URL wherever it stands, and every other argument goes to
// the flag parser. If no argument looked like a URL, the first positional left after the flags is
// used. Usage is printed only when no URL is found.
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

// Nothing is written to out unless the crawl succeeds.
int RunCI(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  auto parsed = ParseCIArguments(args, err);
  if (!parsed) return 1;
  const CIArguments& a = *parsed;

  auto opened = OpenStoreForMode(Mode::kCI);
  if (!opened) {
    fmt::print(err, "Failed to initialize database: {}\n", opened.error().Message());
    return 1;
  }
  // From here on, returns go through finish so the store is closed.
  db::Store& store = *opened->store;
  // Closes the store and removes a fallback database on every way out.
  auto finish = [&](int status) {
    (void)store.Close();
    if (opened->is_fallback) {
      std::error_code ec;
      // The "-wal" and "-shm" side files are removed along with the database file; failures are
      // ignored through ec.
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(opened->path + suffix, ec);
    }
    return status;
  };

  // The id is "crawl_" followed by the current Unix time in nanoseconds.
  const std::string crawl_id = fmt::format("crawl_{}", core::Time::Now().UnixNanos());
  crawler::CrawlerConfig cfg = crawler::DefaultCrawlerConfig();
  cfg.CrawlID = crawl_id;
  cfg.SeedURL = a.url;
  // A max-urls of zero or less keeps the default frontier limit.
  if (a.max_urls > 0) cfg.FrontierConfig.MaxURLs = static_cast<int>(a.max_urls);
  cfg.Concurrency = static_cast<int>(a.workers);
  cfg.FrontierConfig.RequestsPerSecond = a.rps;
  // Burst follows the worker count rather than having a flag of its own.
  cfg.FrontierConfig.Burst = static_cast<int>(a.workers);

  ProgressPrinter progress(err);
  auto engine = crawler::NewCrawlerEngine(cfg, &store, [&progress](const crawler::CrawlProgress& p) { progress(p); });
  if (!engine) {
    fmt::print(err, "Failed to create crawler engine: {}\n", engine.error().Message());
    return finish(1);
  }
  // The engine's seed has any user information removed; only that form is
  // ever shown.
  const std::string url = (*engine)->Config().SeedURL;
  fmt::print(err, "[Vantrel] Gently auditing {} (limit: {} URLs, {:.0f} req/s, {} workers)...\n", url,
             cfg.FrontierConfig.MaxURLs, cfg.FrontierConfig.RequestsPerSecond, cfg.Concurrency);
  std::fflush(err);

  const auto bg = core::Context::Background();
  auto crawled = (*engine)->Start(bg);
  // Finish runs before any other message, so an in-place progress line is ended first.
  progress.Finish();
  if (!crawled) {
    fmt::print(err, "Crawl failed: {}\n", crawled.error().Message());
    return finish(1);
  }

  CIReportInput report;
  report.url = url;
  report.crawl_id = crawl_id;
  // When the summary cannot be read, the report still carries the crawl id and the seed URL.
  if (auto summary = store.GetSummary(bg, crawl_id)) {
    report.summary = std::move(*summary);
  } else {
    report.summary.CrawlID = crawl_id;
    report.summary.SeedURL = url;
  }
  std::vector<db::CrawlNode> nodes;
  // Failed reads of nodes, issues or stats leave them empty or default instead of stopping the
  // run; the report is built from whatever could be read.
  if (auto got = store.GetAllNodes(bg, crawl_id)) nodes = std::move(*got);
  std::vector<db::AuditIssue> issues;
  if (auto got = store.QueryIssues(bg, {.CrawlID = crawl_id, .Limit = kIssueLimit, .Offset = 0})) {
    issues = std::move(got->items);
  }
  if (auto stats = store.GetIssueStats(bg, crawl_id)) report.issue_stats = *stats;

  // No scorecard figure depends on the link list, so it is not loaded.
  report.scorecard = analysis::ComputeSiteScorecard(crawl_id, nodes, {}, issues);
  // Only the first member of the pair returned by ScoreSiteGEO is used.
  report.geo = audit::ScoreSiteGEO(crawl_id, nodes).first;
  report.budget = analysis::AnalyzeCrawlBudget(nodes);
  // llms.txt is probed against the seed URL after the crawl; any failure leaves the field as
  // nullopt.
  report.llms_txt = AuditLLMsTxt(url, crawl_id);

  const std::string text = FormatCIReport(report);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);

  // The report has already been written at this point; critical issues change the exit status only
  // when fail-on-critical is set.
  if (a.fail_on_critical && report.issue_stats.CriticalCount > 0) return finish(1);
  return finish(0);
}

}  // namespace vantrel::entry
