// Running a crawl for a caller: one request type every run mode fills in,
// the crawler configuration built from it, and the engine over the shared
// store. The desktop keeps the engine and starts it on a task of its own;
// the command-line modes run it to the end.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "crawler/config.h"
#include "crawler/engine.h"
#include "db/store.h"

namespace vantrel::service {

// What a caller asks of a crawl. Unset values keep the
// defaults of crawler::DefaultCrawlerConfig().
struct CrawlRequest {
  std::string crawl_id;  // empty: a new ID from NewCrawlID()
  std::string seed_url;  // may carry user:password@ (the crawl's credentials, never stored)
  int max_urls = 0;                 // above 0 sets the URL budget
  int max_depth = 0;                // above 0: the deepest link depth crawled
  // Regular expressions searched for anywhere in each found URL: with any
  // include pattern a URL must match one; a URL matching an exclude
  // pattern is dropped. The seeds are crawled whatever they say.
  std::vector<std::string> include_patterns;
  std::vector<std::string> exclude_patterns;
  std::optional<bool> check_external_links;  // fetch external links once for their status
  std::optional<int> max_external_urls;      // their budget: 0 as many as max URLs, below 0 no limit
  std::optional<int> concurrency;   // workers (the engine runs at least one)
  std::optional<double> requests_per_second;  // 0 switches rate limiting off
  std::optional<int> burst;
  bool include_subdomains = false;
  bool render_js = false;  // rendering of script-built pages, in smart hybrid mode
  std::string user_agent;  // empty: the default agent
  std::optional<std::pair<std::string, std::string>> basic_auth;  // user, password
  bool public_only = false;  // fetch only public addresses (crawls strangers ask for)
  // A crawl a visitor of a public service started: sitemap discovery reads
  // only the site's own hosts, a few files in a few seconds.
  bool visitor = false;
};

// Sitemap discovery of a visitor's crawl.
inline constexpr int kVisitorSitemapFiles = 10;
inline constexpr std::chrono::milliseconds kVisitorSitemapTime{5'000};

enum class CrawlIDKind {
  kPlain,        // "<prefix>_<Unix time in nanoseconds>"
  // "<prefix>_<nanoseconds>_<32 random hex digits>": for crawls strangers
  // start on a public service, where knowing the ID is the right to read
  // the crawl, so it must not be guessable from the time.
  kUnguessable,
};
std::string NewCrawlID(std::string_view prefix = "crawl", CrawlIDKind kind = CrawlIDKind::kPlain);

crawler::CrawlerConfig BuildCrawlerConfig(const CrawlRequest& request);

// Fails with "<include|exclude> pattern \"P\" is not a valid regular
// expression: <reason>" for the first pattern of the request that does not
// compile (the crawl itself would skip it without a word).
core::Status CheckScopePatterns(const CrawlRequest& request);

// The engine for the request over `store` (which must outlive it). Fails,
// before anything is stored or fetched, with "URL too long (N bytes)" for a
// seed no crawl would fetch and with CheckSeedScheme's text for a seed
// whose scheme is not http(s); otherwise with the engine's construction
// error (for example "init frontier: ..." around an empty seed); callers
// add their own context.
core::Result<std::unique_ptr<crawler::CrawlerEngine>> NewCrawl(const CrawlRequest& request, db::Store* store,
                                                               crawler::ProgressCallback on_progress);

// What a crawl run to its end reports.
struct CrawlRun {
  std::string crawl_id;
  std::string seed_url;  // the engine's seed, without user information: the only form ever shown
  core::Status result;   // the engine's Start result: the context's error when stopped
};

// What a caller hears of a crawl it runs; each may be empty.
struct CrawlCallbacks {
  crawler::ProgressCallback on_progress;  // four times a second, and at the end
  // Once the engine exists, before the crawl begins (the ci command prints
  // its start line here).
  std::function<void(const crawler::CrawlerConfig&)> on_started;
  crawler::PhaseCallback on_phase;  // the post-crawl analysis's steps
};

// Starts the engine and waits for the crawl and its post-crawl analysis.
// Fails only when the engine cannot be created; a crawl that fails or is
// stopped is in `result`.
core::Result<CrawlRun> RunCrawl(const core::Context& ctx, db::Store* store, const CrawlRequest& request,
                                CrawlCallbacks callbacks = {});

// What went wrong with a run, as text: the engine's creation error or the
// crawl's own; "" when it ran to its end.
std::string RunFailure(const core::Result<CrawlRun>& run);

}  // namespace vantrel::service
