/*
 * Implements the App's lifecycle, crawl control and the store queries the front end calls. startup
 * installs the shell callbacks and the store. Each start method builds a crawl request and passes
 * it to startCrawl, which stops any running engine, records a new crawl ID and runs the engine on
 * its own thread, tracked in tasks_ with a shared finished flag. runCrawl reports progress and
 * completion through the shell, then marks its task done so that reapFinishedTasks, shutdown and
 * the destructor can join it. Queries go through requireStore or requireCrawl, and the latter also
 * accepts the just-started crawl. engineMu_ guards the engine, store and active ID, tasksMu_ the
 * threads and running count, shellMu_ the callbacks, and startedMu_ the started ID.
 */
#include "app/application.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "analysis/feedback_loop.h"
#include "app/crawl_options.h"
#include "core/context.h"
#include "core/url.h"
#include "export/issues_csv.h"
#include "service/crawl_grade.h"
#include "service/crawl_loader.h"
#include "service/crawl_runner.h"

namespace vantrel::app {

namespace {

constexpr const char* kNoStore = "store not initialized";
constexpr const char* kNoStoreForCrawl = "database store is not initialized";
constexpr std::string_view kPlaceholderHost = "example.com";

core::Json TermsJson(const std::vector<parser::KeywordTerm>& terms) {
  core::Json out = core::Json::array();
  for (const auto& t : terms) {
    out.push_back({{"term", t.Term},
                   {"ngram", t.Ngram},
                   {"count", t.Count},
                   {"density", t.Density},
                   {"in_title", t.InTitle},
                   {"in_h1", t.InH1},
                   {"in_h2", t.InH2},
                   {"in_meta_desc", t.InMetaDesc},
                   {"in_url", t.InURL},
                   {"alignment_score", t.AlignmentScore}});
  }
  return out;
}

// The host (with its port, if any) of the first seed URL that has one; the
// documentation domain when none has.
std::string SiteHost(const std::vector<std::string>& seeds) {
  for (const auto& seed : seeds) {
    if (seed.empty()) continue;
    auto url = core::ParseURL(seed);
    if (!url || url->host.empty()) continue;
    return url->port.empty() ? url->host : url->host + ":" + url->port;
  }
  return std::string(kPlaceholderHost);
}

template <typename T>
core::Json ListJson(const std::vector<T>& items) {
  core::Json out = core::Json::array();
  for (const auto& item : items) out.push_back(db::ToJson(item));
  return out;
}

}  // namespace

// The node and issue lists keep the store's page order, and total is the count of every matching
// row, not the length of this page.
core::Json ToJson(const QueryResult& r) { return {{"nodes", ListJson(r.Nodes)}, {"total", r.Total}}; }
core::Json ToJson(const IssueResult& r) { return {{"issues", ListJson(r.Issues)}, {"total", r.Total}}; }

core::Json ToJson(const parser::KeywordAlignmentReport& r) {
  return {{"url", r.URL},
          {"total_words", r.TotalWords},
          {"top_unigrams", TermsJson(r.TopUnigrams)},
          {"top_bigrams", TermsJson(r.TopBigrams)},
          {"top_trigrams", TermsJson(r.TopTrigrams)},
          {"primary_topic", r.PrimaryTopic},
          {"overall_alignment_score", r.OverallAlignmentScore},
          {"recommendations", r.Recommendations}};
}

// Stops the current engine, takes the whole task list under tasksMu_ and joins outside the lock. A
// finishing runCrawl still needs tasksMu_ to decrement its count, so joining while holding it
// would wait forever.
App::~App() {
  StopCrawl();
  std::vector<CrawlTask> tasks;
  {
    std::lock_guard lock(tasksMu_);
    tasks.swap(tasks_);
  }
  for (auto& t : tasks) t.thread.join();
}

// stable_partition moves finished tasks to the end and keeps the running ones in order. runCrawl
// sets finished under tasksMu_, so reading the flag under the same lock is consistent. Only
// finished threads are joined, and that happens outside the lock, where each join returns almost
// at once.
void App::reapFinishedTasks() {
  std::vector<CrawlTask> finished;
  {
    std::lock_guard lock(tasksMu_);
    auto split = std::stable_partition(tasks_.begin(), tasks_.end(), [](const CrawlTask& t) { return !*t.finished; });
    std::move(split, tasks_.end(), std::back_inserter(finished));
    tasks_.erase(split, tasks_.end());
  }
  for (auto& t : finished) t.thread.join();
}

// Each field is set under its own mutex. The store is set under engineMu_, the lock startCrawl
// holds while it reads store_.
void App::startup(ShellContext shell, std::unique_ptr<db::Store> store) {
  {
    std::lock_guard lock(shellMu_);
    shell_ = std::move(shell);
  }
  std::lock_guard lock(engineMu_);
  store_ = std::move(store);
}

// Stops the engine, gives running tasks up to flush_wait to finish and clears the shell callbacks
// so later events are dropped. It then closes the store once, and closed_ makes a second call skip
// Close and makes startCrawl refuse new crawls.
void App::shutdown(std::chrono::milliseconds flush_wait) {
  live_.second();
  std::lock_guard lock(engineMu_);
  if (currentEngine_) currentEngine_->Stop();
  // A stopped crawl still writes its buffered pages and runs its analysis;
  // give it the time to do so before the store goes away.
  {
    std::unique_lock tasks_lock(tasksMu_);
    // wait_for returns once runningTasks_ is 0 or flush_wait has passed, whichever comes first.
    // The store is closed in both cases.
    tasksDone_.wait_for(tasks_lock, flush_wait, [this] { return runningTasks_ == 0; });
  }
  {
    std::lock_guard shell_lock(shellMu_);
    shell_ = {};
  }
  if (store_ && !closed_) (void)store_->Close();
  closed_ = true;
}

std::string App::ActiveCrawlID() const {
  std::lock_guard lock(engineMu_);
  return activeCrawlID_;
}

// The callback is copied under shellMu_ and called outside it, so a slow handler never blocks
// other threads that emit. After shutdown the copy is empty and the event is dropped.
void App::emit(std::string_view event, const core::Json& payload) {
  std::function<void(std::string_view, const core::Json&)> fn;
  {
    std::lock_guard lock(shellMu_);
    fn = shell_.emit;
  }
  if (fn) fn(event, payload);
}

void App::logError(std::string_view line) {
  std::function<void(std::string_view)> fn;
  {
    std::lock_guard lock(shellMu_);
    fn = shell_.log_error;
  }
  if (fn) fn(line);
}

// ---- Crawl control ----

core::Result<std::string> App::StartCrawl(const std::string& url, int maxURLs, int concurrency,
                                          int requestsPerSecond) {
  // The four start methods differ only in the request builder and the kind. startCrawl calls the
  // builder before it returns, while the captured args still exist.
  StartArguments args{NormalizeStartURL(url), maxURLs, concurrency, requestsPerSecond};
  return startCrawl([&](const std::string& id) { return PlainCrawlRequest(id, args); }, CrawlKind::kPlain);
}

core::Result<std::string> App::StartCrawlWithOptions(const std::string& url, int maxURLs, int concurrency,
                                                     int requestsPerSecond, bool includeSubdomains, bool renderJS,
                                                     const std::string& userAgentPreset) {
  StartArguments args{NormalizeStartURL(url), maxURLs, concurrency, requestsPerSecond};
  return startCrawl(
      [&](const std::string& id) {
        return OptionsCrawlRequest(id, args, includeSubdomains, renderJS, userAgentPreset);
      },
      CrawlKind::kPlain);
}

core::Result<std::string> App::StartCrawlWithScope(const std::string& url, int maxURLs, int concurrency,
                                                   int requestsPerSecond, bool includeSubdomains, bool renderJS,
                                                   const std::string& userAgentPreset, const core::Json& scope) {
  // A scope that fails to parse returns its error before any running engine is stopped or a new ID
  // is made.
  auto parsed = ParseCrawlScope(scope);
  if (!parsed) return core::Fail(std::move(parsed.error()));
  StartArguments args{NormalizeStartURL(url), maxURLs, concurrency, requestsPerSecond};
  return startCrawl(
      [&](const std::string& id) {
        return ScopedCrawlRequest(id, args, includeSubdomains, renderJS, userAgentPreset, *parsed);
      },
      CrawlKind::kPlain);
}

core::Result<std::string> App::StartStagingCrawl(const std::string& url, int maxURLs, int concurrency,
                                                 int requestsPerSecond, const std::string& username,
                                                 const std::string& password) {
  StartArguments args{NormalizeStartURL(url), maxURLs, concurrency, requestsPerSecond};
  // The staging kind changes only the label of runCrawl's error log.
  return startCrawl([&](const std::string& id) { return StagingCrawlRequest(id, args, username, password); },
                    CrawlKind::kStaging);
}

// Under engineMu_, this refuses to start before startup or after shutdown. It stops the previous
// engine, whose thread keeps running until it winds down, then makes the new ID and engine.
// Progress events go out through emit from the engine's callbacks.
core::Result<std::string> App::startCrawl(
    const std::function<service::CrawlRequest(const std::string&)>& make_request, CrawlKind kind) {
  std::lock_guard lock(engineMu_);
  if (!store_ || closed_) return core::Fail(kNoStoreForCrawl);
  if (currentEngine_) currentEngine_->Stop();

  activeCrawlID_ = service::NewCrawlID();
  const std::string crawl_id = activeCrawlID_;
  auto engine = service::NewCrawl(make_request(crawl_id), store_.get(), [this](const crawler::CrawlProgress& p) {
    emit(kProgressEvent, crawler::ToJson(p));
  });
  if (!engine) return core::Fail(core::Wrap("create crawler", engine.error()));
  // The engine is shared so the task thread keeps it alive after a later start replaces
  // currentEngine_.
  currentEngine_ = std::shared_ptr<crawler::CrawlerEngine>(std::move(*engine));
  {
    std::lock_guard started(startedMu_);
    // Lets requireCrawl accept this ID at once, without asking the store about it.
    startedCrawlID_ = crawl_id;
  }

  // Reaping on every start keeps tasks_ from growing with threads that have already ended.
  reapFinishedTasks();
  std::lock_guard tasks_lock(tasksMu_);
  // The count rises before the thread exists, so a shutdown that starts right after this point
  // waits for this crawl too.
  ++runningTasks_;
  auto finished = std::make_shared<bool>(false);
  // The task is added while tasksMu_ is still held. runCrawl needs that lock to mark itself
  // finished, so it cannot finish before it is in the list.
  tasks_.push_back({std::thread([this, engine = currentEngine_, kind, finished] { runCrawl(engine, kind, finished); }),
                    finished});
  return crawl_id;
}

void App::runCrawl(std::shared_ptr<crawler::CrawlerEngine> engine, CrawlKind kind, std::shared_ptr<bool> finished) {
  // Start runs until the crawl ends. A failure is only logged, and the completed event is still
  // sent.
  if (auto status = engine->Start(core::Context::Background()); !status) {
    logError(fmt::format("{} stopped with: {}", kind == CrawlKind::kStaging ? "staging crawl engine" : "crawl engine",
                         status.error().Message()));
  }
  // The payload stays null when the summary cannot be read, and the front end still receives the
  // event.
  core::Json payload = nullptr;
  if (auto summary = store_->GetSummary(core::Context::Background(), engine->Config().CrawlID)) {
    payload = db::ToJson(*summary);
  }
  emit(kCompletedEvent, payload);
  // The decrement, the flag and the notify happen under one lock, so shutdown's predicate and
  // reapFinishedTasks always see the three agree.
  std::lock_guard lock(tasksMu_);
  --runningTasks_;
  *finished = true;
  tasksDone_.notify_all();
}

void App::StopCrawl() {
  std::lock_guard lock(engineMu_);
  if (currentEngine_) currentEngine_->Stop();
}

void App::PauseCrawl() {
  std::lock_guard lock(engineMu_);
  if (currentEngine_) currentEngine_->Pause();
}

void App::ResumeCrawl() {
  std::lock_guard lock(engineMu_);
  if (currentEngine_) currentEngine_->Resume();
}

// ---- Store queries ----

core::Result<db::Store*> App::requireStore() {
  if (!store_) return core::Fail(kNoStore);
  return store_.get();
}

// Asks the store whether the crawl exists, except for a non-empty ID equal to the last started
// crawl. An empty ID always goes to service::RequireCrawl.
core::Result<db::Store*> App::requireCrawl(const std::string& crawl_id) {
  auto store = requireStore();
  if (!store) return store;
  {
    std::lock_guard started(startedMu_);
    if (!crawl_id.empty() && crawl_id == startedCrawlID_) return store;
  }
  if (auto known = service::RequireCrawl(core::Context::Background(), **store, crawl_id); !known) {
    return core::Fail(known.error());
  }
  return store;
}

core::Result<std::vector<db::CrawlSummary>> App::ListCrawls() {
  auto store = requireStore();
  if (!store) return core::Fail(store.error());
  return (*store)->ListCrawls(core::Context::Background());
}

core::Result<db::CrawlSummary> App::GetCrawlSummary(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  return (*store)->GetSummary(core::Context::Background(), crawlID);
}

core::Status App::DeleteCrawl(const std::string& crawlID) {
  auto store = requireStore();
  if (!store) return core::Fail(store.error());
  return (*store)->DeleteCrawl(core::Context::Background(), crawlID);
}

core::Result<db::IssueStats> App::GetIssueStats(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  return (*store)->GetIssueStats(core::Context::Background(), crawlID);
}

// Unlike QueryNodePage, limit and offset go to the store unclamped.
core::Result<QueryResult> App::QueryNodes(const std::string& crawlID, int statusCode, const std::string& searchQuery,
                                          int limit, int offset) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto page = (*store)->QueryNodes(core::Context::Background(), {.CrawlID = crawlID,
                                                                  .StatusCode = statusCode,
                                                                  .SearchQuery = searchQuery,
                                                                  .Limit = limit,
                                                                  .Offset = offset});
  if (!page) return core::Fail(page.error());
  return QueryResult{std::move(page->items), page->total};
}

core::Result<std::vector<db::CrawlEdge>> App::GetInlinks(const std::string& crawlID, const std::string& url,
                                                         int limit) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  return (*store)->GetInlinks(core::Context::Background(), crawlID, url, limit);
}

core::Result<std::vector<db::CrawlEdge>> App::GetOutlinks(const std::string& crawlID, const std::string& url,
                                                          int limit) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  return (*store)->GetOutlinks(core::Context::Background(), crawlID, url, limit);
}

core::Result<std::vector<db::CrawlEdge>> App::GetGraphEdges(const std::string& crawlID, int limit) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto edges = (*store)->GetAllInternalEdges(core::Context::Background(), crawlID);
  if (!edges) return core::Fail(edges.error());
  // A limit of 0 or less keeps every edge. For example, limit 50 over 1,200 edges keeps the first
  // 50 in store order. All edges are loaded before the list is cut.
  if (limit > 0 && static_cast<size_t>(limit) < edges->size()) edges->resize(limit);
  return edges;
}

core::Result<IssueResult> App::QueryIssues(const std::string& crawlID, const std::string& severity,
                                           const std::string& category, int limit, int offset) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto page = (*store)->QueryIssues(core::Context::Background(), {.CrawlID = crawlID,
                                                                   .Severity = severity,
                                                                   .Category = category,
                                                                   .Limit = limit,
                                                                   .Offset = offset});
  if (!page) return core::Fail(page.error());
  return IssueResult{std::move(page->items), page->total};
}

core::Result<IssueResult> App::QueryIssuesByRule(const std::string& crawlID, const std::string& ruleID, int limit) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto page = (*store)->QueryIssues(
      core::Context::Background(),
      {.CrawlID = crawlID, .RuleID = ruleID, .Limit = limit > 0 ? limit : kRuleIssueDefaultLimit, .Offset = 0});
  if (!page) return core::Fail(page.error());
  return IssueResult{std::move(page->items), page->total};
}

core::Result<std::vector<db::IssueGroup>> App::GetIssueGroups(const std::string& crawlID, const std::string& severity,
                                                              const std::string& category) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  return (*store)->GetIssueGroups(core::Context::Background(), crawlID, severity, category);
}

// ---- Analyses and the issue export ----

core::Result<core::Json> App::GetSiteScorecard(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto data = service::LoadCrawlData(core::Context::Background(), **store, crawlID);
  if (!data) return core::Fail(data.error());
  return service::ToJson(service::GradeCrawl(crawlID, *data));
}

parser::KeywordAlignmentReport App::GetKeywordAlignment(const std::string& url, const std::string& title,
                                                        const std::string& metaDescription, const std::string& h1,
                                                        const std::vector<std::string>& h2s,
                                                        const std::string& bodyText) {
  return parser::ExtractKeywordAlignment(url, title, metaDescription, h1, h2s, bodyText);
}

core::Result<core::Json> App::GetFeedbackLoopReport(const std::string& baselineID, const std::string& currentID) {
  auto report = feedbackLoop(baselineID, currentID);
  if (!report) return core::Fail(report.error());
  return analysis::ToJson(*report);
}

core::Result<analysis::FeedbackLoopReport> App::feedbackLoop(const std::string& baselineID,
                                                             const std::string& currentID) {
  // The baseline is checked first, so an unknown baseline is reported even when current is unknown
  // too. Both crawls are read through the one store.
  if (auto known = requireCrawl(baselineID); !known) return core::Fail(known.error());
  auto store = requireCrawl(currentID);
  if (!store) return core::Fail(store.error());
  const core::Context ctx = core::Context::Background();
  // The summaries only name the site; a missing one is no failure.
  auto baseline_summary = (*store)->GetSummary(ctx, baselineID);
  auto current_summary = (*store)->GetSummary(ctx, currentID);
  auto baseline = service::LoadCrawlData(ctx, **store, baselineID, service::kAllCrawlParts, "load baseline");
  if (!baseline) return core::Fail(baseline.error());
  auto current = service::LoadCrawlData(ctx, **store, currentID, service::kAllCrawlParts, "load current");
  if (!current) return core::Fail(current.error());

  const auto baseline_card = analysis::ComputeSiteScorecard(baselineID, baseline->nodes, baseline->edges, baseline->issues);
  const auto current_card = analysis::ComputeSiteScorecard(currentID, current->nodes, current->edges, current->issues);
  std::vector<std::string> seeds;
  // The current crawl's seed goes first, so SiteHost prefers its host and uses the baseline's only
  // when the current one yields none.
  if (current_summary) seeds.push_back(current_summary->SeedURL);
  if (baseline_summary) seeds.push_back(baseline_summary->SeedURL);
  return analysis::EvaluateFeedbackLoop(SiteHost(seeds), &baseline_card, &current_card, baseline->nodes,
                                        current->nodes, baseline->edges, current->edges, baseline->issues,
                                        current->issues);
}

core::Result<std::string> App::ExportIssuesCSV(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto issues = (*store)->QueryIssues(core::Context::Background(),
                                      {.CrawlID = crawlID, .Limit = kExportIssueLimit, .Offset = 0});
  if (!issues) return core::Fail(issues.error());
  return exports::GenerateIssuesCSV(issues->items);
}

}  // namespace vantrel::app
