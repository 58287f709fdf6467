// Tools that reach the network at call time: a new crawl and the live
// checks of one site or page.
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "mcp/tools.h"
#include "service/crawl_grade.h"
#include "service/crawl_loader.h"
#include "service/crawl_runner.h"
#include "service/live_checks.h"

namespace vantrel::mcp {

namespace {

constexpr int kDefaultMaxURLs = 1000;
constexpr int kMaxURLsCap = 10000;
constexpr int kDefaultWorkers = 10;
constexpr int kCriticalBlockerLimit = 10;
// Workers beyond this are not asked for: far more than any site tolerates,
// and each one is a thread.
constexpr int64_t kMaxWorkers = 1000;
constexpr std::string_view kHydrationCrawlID = "mcp_hydration_audit";

}  // namespace

ToolResult CheckLLMBotParity(const ToolEnv& env, const ToolArguments& args) {
  const std::string url = args.String("url");
  if (url.empty()) return core::Fail("url is required");
  return EncodeToolResult(ToJson(env.bot_parity.AuditURL(env.ctx, url, kProbeCrawlID)));
}

ToolResult AuditLLMsTxt(const ToolEnv& env, const ToolArguments& args) {
  const std::string base_url = args.String("base_url");
  if (base_url.empty()) return core::Fail("base_url is required");
  auto report = env.llms_auditor.Audit(env.ctx, base_url, kProbeCrawlID);
  if (!report) return core::Fail(core::Wrap("audit llms.txt", report.error()));
  return EncodeToolResult(ToJson(*report));
}

service::CrawlRequest StartCrawlRequest(const ToolArguments& args) {
  service::CrawlRequest request{.crawl_id = service::NewCrawlID("crawl"), .seed_url = args.String("seed_url")};
  request.max_urls = kDefaultMaxURLs;
  if (auto n = args.Integer("max_urls"); n && *n > 0) {
    request.max_urls = static_cast<int>(std::min<int64_t>(*n, kMaxURLsCap));
  }
  request.concurrency = kDefaultWorkers;
  if (auto n = args.Integer("concurrency"); n && *n >= 1) {
    request.concurrency = static_cast<int>(std::min(*n, kMaxWorkers));
  }
  return request;
}

ToolResult StartCrawl(const ToolEnv& env, const ToolArguments& args) {
  const std::string seed_url = args.String("seed_url");
  if (seed_url.empty()) return core::Fail("seed_url is required");
  service::CrawlRequest request = StartCrawlRequest(args);
  request.public_only = env.public_only;
  if (env.public_service) {
    request.crawl_id = service::NewCrawlID("crawl", service::CrawlIDKind::kUnguessable);
    request.visitor = true;
  }
  if (env.max_crawl_urls > 0) request.max_urls = std::min(request.max_urls, env.max_crawl_urls);
  if (env.max_crawl_workers > 0) request.concurrency = std::min(*request.concurrency, env.max_crawl_workers);
  service::CrawlCallbacks callbacks{.on_progress = [](const crawler::CrawlProgress&) {}};
  if (env.progress) {
    // Progress must grow with every notice: the crawled count while pages
    // come in, then one step per part of the analysis after the crawl.
    auto last = std::make_shared<double>(0);
    callbacks.on_progress = [&env, last](const crawler::CrawlProgress& p) {
      const double crawled = static_cast<double>(p.CrawledCount);
      if (crawled <= *last) return;
      *last = crawled;
      env.progress(crawled, fmt::format("crawled {} URLs ({} queued)", p.CrawledCount, p.QueuedCount));
    };
    callbacks.on_phase = [&env, last](const std::string& phase) {
      *last += 1;
      env.progress(*last, phase);
    };
  }
  auto run = service::RunCrawl(env.ctx, &env.store, request, std::move(callbacks));
  if (!run) return core::Fail(core::Wrap("init crawler", run.error()));
  // A cancelled crawl still stored what it reached; that part is reported.
  if (!run->result && !core::IsCanceled(run->result.error())) {
    return core::Fail(core::Wrap("crawl failed", run->result.error()));
  }
  // Read without the caller's context: a crawl its caller stopped (a client
  // that left, a service stopping) still reports what it stored.
  const core::Context background = core::Context::Background();
  core::Json summary = nullptr;
  bool answered = true;
  if (auto got = env.store.GetSummary(background, run->crawl_id)) {
    summary = db::ToJson(*got);
    answered = got->Status2xxCount + got->Status3xxCount + got->Status4xxCount + got->Status5xxCount > 0;
  }
  core::Json blockers = nullptr;
  if (auto page = env.store.QueryIssues(
          background, {.CrawlID = run->crawl_id, .Severity = db::IssueSeverity::kCritical, .Limit = kCriticalBlockerLimit})) {
    blockers = StoredList(page->items);
  }
  core::Json answer = core::Json::object();
  // A site that answered nothing says so first, as its grade does.
  if (!answered) {
    if (auto data = service::LoadCrawlData(background, env.store, run->crawl_id, service::kNodes)) {
      if (auto reason = service::UnreachableReason(data->nodes)) answer["unreachable"] = *reason;
    }
  }
  answer["crawl_id"] = run->crawl_id;
  answer["seed_url"] = run->seed_url;
  answer["summary"] = std::move(summary);
  answer["critical_blockers"] = std::move(blockers);
  return EncodeToolResult(answer);
}

ToolResult AuditJSHydration(const ToolEnv& env, const ToolArguments& args) {
  const std::string url = args.String("url");
  if (url.empty()) return core::Fail("url is required");
  auto check = service::CheckJSHydration(env.ctx, url, kHydrationCrawlID, env.public_only);
  if (!check) return core::Fail(check.error());
  return EncodeToolResult({{"url", url}, {"diff", ToJson(check->diff)}, {"detected_issues", StoredList(check->issues)}});
}

}  // namespace vantrel::mcp
