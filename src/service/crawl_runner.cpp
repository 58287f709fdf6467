/*
 * Turns a CrawlRequest into a crawler engine and optionally runs it. BuildCrawlerConfig overlays
 * the request on the crawler defaults; NewCrawl vets the seed and scope patterns before building
 * the engine; RunCrawl wires the callbacks, starts the engine and waits; RunFailure flattens
 * either level of failure into text.
 */
#include "service/crawl_runner.h"

#include <fmt/format.h>

#include <re2/re2.h>

#include <algorithm>
#include <utility>

#include "core/hash.h"
#include "core/time.h"
#include "service/seed_url.h"

namespace vantrel::service {

std::string NewCrawlID(std::string_view prefix, CrawlIDKind kind) {
  // Only the unguessable kind adds core::RandomHex(16) after the timestamp.
  if (kind == CrawlIDKind::kUnguessable) {
    return fmt::format("{}_{}_{}", prefix, core::Time::Now().UnixNanos(), core::RandomHex(16));
  }
  return fmt::format("{}_{}", prefix, core::Time::Now().UnixNanos());
}

crawler::CrawlerConfig BuildCrawlerConfig(const CrawlRequest& request) {
  crawler::CrawlerConfig cfg = crawler::DefaultCrawlerConfig();
  // The ID is fixed here, so the engine's Config().CrawlID is the one RunCrawl reports.
  cfg.CrawlID = request.crawl_id.empty() ? NewCrawlID() : request.crawl_id;
  cfg.SeedURL = request.seed_url;
  if (request.concurrency) cfg.Concurrency = *request.concurrency;
  // Zero or negative limits keep the defaults, while the optional fields below override whenever
  // set, even with 0.
  if (request.max_urls > 0) cfg.FrontierConfig.MaxURLs = request.max_urls;
  if (request.max_depth > 0) cfg.FrontierConfig.MaxDepth = request.max_depth;
  // Patterns are always copied, so an empty request list replaces whatever the defaults held.
  cfg.FrontierConfig.IncludePatterns = request.include_patterns;
  cfg.FrontierConfig.ExcludePatterns = request.exclude_patterns;
  if (request.check_external_links) cfg.FrontierConfig.CheckExternalLinks = *request.check_external_links;
  if (request.max_external_urls) cfg.FrontierConfig.MaxExternalURLs = *request.max_external_urls;
  if (request.requests_per_second) cfg.FrontierConfig.RequestsPerSecond = *request.requests_per_second;
  if (request.burst) cfg.FrontierConfig.Burst = *request.burst;
  cfg.FrontierConfig.IncludeSubdomains = request.include_subdomains;
  // One flag turns on both JS rendering and its smart hybrid mode.
  cfg.EnableJSRendering = request.render_js;
  cfg.SmartHybridJS = request.render_js;
  if (!request.user_agent.empty()) cfg.UserAgent = request.user_agent;
  if (request.basic_auth) {
    cfg.BasicAuthUser = request.basic_auth->first;
    cfg.BasicAuthPassword = request.basic_auth->second;
  }
  cfg.PublicOnly = request.public_only;
  if (request.visitor) {
    // std::min only tightens: a default already below 10 files or 5 seconds is kept.
    cfg.MaxSitemapFiles = std::min(cfg.MaxSitemapFiles, kVisitorSitemapFiles);
    cfg.SitemapTimeLimit = std::min(cfg.SitemapTimeLimit, kVisitorSitemapTime);
    cfg.SitemapSameSiteOnly = true;
  }
  return cfg;
}

core::Status CheckScopePatterns(const CrawlRequest& request) {
  re2::RE2::Options options;
  // Invalid patterns are reported through the returned error, not through RE2's own logging.
  options.set_log_errors(false);
  for (const auto& [kind, patterns] : {std::pair{"include", &request.include_patterns},
                                       std::pair{"exclude", &request.exclude_patterns}}) {
    for (const auto& p : *patterns) {
      re2::RE2 re(p, options);
      if (!re.ok()) {
        return core::Fail(fmt::format("{} pattern \"{}\" is not a valid regular expression: {}", kind, p, re.error()));
      }
    }
  }
  return {};
}

core::Result<std::unique_ptr<crawler::CrawlerEngine>> NewCrawl(const CrawlRequest& request, db::Store* store,
                                                               crawler::ProgressCallback on_progress) {
  // The checks run in the order length, scheme, patterns, and the first failing one is returned
  // before the engine is built.
  if (request.seed_url.size() > crawler::kMaxURLBytes) {
    return core::Fail(fmt::format("URL too long ({} bytes)", request.seed_url.size()));
  }
  if (auto st = CheckSeedScheme(request.seed_url); !st) return core::Fail(st.error());
  if (auto st = CheckScopePatterns(request); !st) return core::Fail(st.error());
  return crawler::NewCrawlerEngine(BuildCrawlerConfig(request), store, std::move(on_progress));
}

core::Result<CrawlRun> RunCrawl(const core::Context& ctx, db::Store* store, const CrawlRequest& request,
                                CrawlCallbacks callbacks) {
  auto engine = NewCrawl(request, store, std::move(callbacks.on_progress));
  if (!engine) return core::Fail(std::move(engine.error()));
  // Callbacks are attached before Start so no phase is missed; on_started sees the engine's final
  // configuration, including a generated crawl ID.
  if (callbacks.on_phase) (*engine)->SetPhaseCallback(std::move(callbacks.on_phase));
  const crawler::CrawlerConfig& cfg = (*engine)->Config();
  if (callbacks.on_started) callbacks.on_started(cfg);
  CrawlRun run;
  run.crawl_id = cfg.CrawlID;
  run.seed_url = cfg.SeedURL;
  // Start blocks until the crawl ends; crawl_id and seed_url are filled first, so they are set
  // even when result holds a failure.
  run.result = (*engine)->Start(ctx);
  return run;
}

std::string RunFailure(const core::Result<CrawlRun>& run) {
  // Checked in this order because a failed creation leaves no run whose result could be read.
  if (!run) return run.error().Message();
  if (!run->result) return run->result.error().Message();
  return "";
}

}  // namespace vantrel::service
