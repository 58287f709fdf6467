/*
 * Runs one crawl. NewCrawlerEngine moves the seed's user name and password into the configuration,
 * then builds the frontier, credential policy and HTTP client; Start reads robots.txt, launches
 * Concurrency workers and blocks, emitting progress every 250 ms and flushing batches every
 * BatchFlushPeriod until all workers end or the context is cancelled. Each worker pops an item,
 * waits on the host's rate limit, fetches and processes the page, feeds new links to the frontier
 * and buffers nodes, edges and issues under batchMu_; flushMu_ serialises flushes. Pause and
 * Resume gate workers through stateMu_ and pauseCond_; Stop cancels, closes the frontier and
 * releases paused workers.
 */
#include "crawler/engine.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <shared_mutex>

#include "core/hash.h"
#include "core/strings.h"
#include "core/time.h"
#include "core/url.h"
#include "crawler/budget_note.h"
#include "crawler/credentials.h"
#include "crawler/page_processor.h"
#include "crawler/post_crawl.h"
#include "crawler/render_step.h"

namespace vantrel::crawler {

namespace {
// How often Start's wait loop reports progress while workers run.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
// Buffered links that trigger a flush before the page count does: pages
// with thousands of links (a mega-menu) would otherwise hold tens of
// megabytes of links per batch. 50,000 kept about 30 MB more at the peak of
// a 3,000 x 3,000-link crawl than 20,000, for the same CPU time.
constexpr size_t kFlushEdges = 20'000;
}  // namespace

// Only the agent and the frontier configuration differ from the struct's member defaults.
CrawlerConfig DefaultCrawlerConfig() {
  CrawlerConfig cfg;
  cfg.UserAgent = kDefaultUserAgent;
  cfg.FrontierConfig = DefaultFrontierConfig();
  return cfg;
}

const char* EngineStateText(EngineState state) {
  switch (state) {
    case EngineState::kIdle: return "idle";
    case EngineState::kRunning: return "running";
    case EngineState::kPaused: return "paused";
    case EngineState::kStopped: return "stopped";
    case EngineState::kCompleted: return "completed";
  }
  // Reached only for a value outside the enumerators.
  return "idle";
}

core::Json ToJson(const CrawlProgress& p) {
  return core::Json{{"crawl_id", p.CrawlID},         {"state", EngineStateText(p.State)},
                    {"crawled_count", p.CrawledCount}, {"queued_count", p.QueuedCount},
                    {"error_count", p.ErrorCount},     {"urls_per_second", p.UrlsPerSecond},
                    {"current_url", p.CurrentURL},     {"elapsed_duration", p.ElapsedDuration},
                    {"site_urls_left_out", p.SiteURLsLeftOut}, {"external_checks_left_out", p.ExternalChecksLeftOut},
                    {"budget_note", p.BudgetNote}};
}

core::Result<std::unique_ptr<CrawlerEngine>> NewCrawlerEngine(CrawlerConfig cfg, db::Store* store,
                                                              ProgressCallback onProgress) {
  // Credentials in the seed are used for the crawl but never stored.
  if (auto parsed = core::ParseURL(core::TrimSpace(cfg.SeedURL)); parsed && !parsed->userinfo.empty()) {
    // The user name ends at the first ':' and both halves are unescaped; without ':' the password
    // is empty. The seed's credentials apply only when the configuration names neither a user nor
    // a password.
    std::string_view info = parsed->userinfo;
    auto colon = info.find(':');
    std::string user, password;
    (void)core::Unescape(info.substr(0, colon), user, false);
    if (colon != std::string_view::npos) (void)core::Unescape(info.substr(colon + 1), password, false);
    if (cfg.BasicAuthUser.empty() && cfg.BasicAuthPassword.empty()) {
      cfg.BasicAuthUser = user;
      cfg.BasicAuthPassword = password;
    }
    parsed->StripUserinfo();
    // The seed is rewritten without userinfo before the frontier and the credential policy see it;
    // a seed that fails to parse stays as written.
    cfg.SeedURL = parsed->String();
  }
  auto frontier = NewFrontier(cfg.SeedURL, cfg.FrontierConfig);
  if (!frontier) return core::Fail(core::Wrap("init frontier", frontier.error()));

  std::unique_ptr<CrawlerEngine> e(new CrawlerEngine());
  e->cfg_ = std::move(cfg);
  // Built from the engine's own copy of the configuration, after the seed's credentials were moved
  // into it.
  e->credentials_.emplace(e->cfg_);
  e->store_ = store;
  e->frontier_ = std::move(*frontier);
  core::HttpClientOptions opts;
  opts.connect_timeout = std::chrono::seconds(5);
  opts.tls_timeout = std::chrono::seconds(5);
  opts.timeout = e->cfg_.RequestTimeout;
  // The client returns redirect responses as they are; page processing handles them and may move
  // the base URL.
  opts.max_redirects = 0;
  opts.decompress = true;
  opts.keep_alive = true;
  opts.http2 = true;
  opts.max_body_bytes = kMaxBodyBytes;
  opts.public_only = e->cfg_.PublicOnly;
  // One idle connection per worker plus four; max(1, ...) keeps a zero or negative concurrency
  // from giving none.
  opts.max_idle_handles = static_cast<size_t>(std::max(1, e->cfg_.Concurrency)) + 4;
  e->client_ = std::make_unique<core::HttpClient>(opts);
  const size_t n = static_cast<size_t>(std::max(1, e->cfg_.BatchFlushSize));
  e->nodeBatch_.reserve(n);
  e->issueBatch_.reserve(2 * n);
  e->onProgress_ = std::move(onProgress);
  e->postCrawl_ = [](const core::Context& ctx, db::Store& store, const CrawlerConfig& cfg,
                     const audit::RobotsAuditor* robots, const Frontier& frontier, const PhaseCallback& on_phase) {
    RunPostCrawlAnalysis(ctx, store, cfg, robots, frontier, on_phase);
  };
  if (e->cfg_.EnableJSRendering) e->renderer_ = NewCrawlRenderer();
  return e;
}

CrawlerEngine::~CrawlerEngine() {
  // Stop cancels and clears the pause before the joins, so paused workers do not keep the joins
  // waiting.
  Stop();
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
}

EngineState CrawlerEngine::State() const {
  std::shared_lock lock(stateMu_);
  return state_;
}

void CrawlerEngine::Pause() {
  std::unique_lock lock(stateMu_);
  // Workers check the flag only before popping their next item; a page already being fetched is
  // finished.
  isPaused_ = true;
  state_ = EngineState::kPaused;
}

void CrawlerEngine::Resume() {
  {
    std::unique_lock lock(stateMu_);
    isPaused_ = false;
    state_ = EngineState::kRunning;
  }
  pauseCond_.notify_all();
}

void CrawlerEngine::Stop() {
  {
    std::lock_guard lock(cancelMu_);
    // Before any Start there is no cancel function; closing the frontier and renderer still
    // happens.
    if (cancelFunc_) cancelFunc_();
  }
  if (frontier_) frontier_->Close();
  if (renderer_) CloseCrawlRenderer(*renderer_);
  // Paused workers would otherwise wait for a resume that never comes.
  {
    std::unique_lock lock(stateMu_);
    isPaused_ = false;
  }
  pauseCond_.notify_all();
}

// Blocks the caller until the crawl ends and refuses a second start while one runs; a later call
// reuses the same frontier, buffers and counters.
core::Status CrawlerEngine::Start(const core::Context& parent) {
  core::Context ctx = core::Context::Background();
  {
    std::unique_lock lock(stateMu_);
    if (state_ == EngineState::kRunning) return core::Fail("crawler is already running");
    auto [derived, cancel] = core::WithCancel(parent);
    ctx = derived;
    {
      std::lock_guard cl(cancelMu_);
      cancelFunc_ = cancel;
    }
    state_ = EngineState::kRunning;
    startTime_ = std::chrono::steady_clock::now();
  }
  // Workers of an earlier run of this engine are over by now.
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
  workers_.clear();

  // A crawl that never records its end (the process was killed) reads
  // back as interrupted.
  if (store_ != nullptr) (void)store_->RecordCrawlState(core::Context::Background(), cfg_.CrawlID, "running");
  // robots.txt is read before the workers exist, so robotsAuditor_ is already set when they read
  // it.
  initRobotsTXT(ctx);

  const int count = std::max(1, cfg_.Concurrency);
  {
    std::lock_guard lock(doneMu_);
    // The count is set before any thread starts, so the wait loop cannot see zero while workers
    // are still being launched.
    runningWorkers_ = count;
  }
  for (int i = 0; i < count; ++i) {
    workers_.emplace_back([this, ctx] {
      workerLoop(ctx);
      std::lock_guard lock(doneMu_);
      --runningWorkers_;
      doneCv_.notify_all();
    });
  }

  // Wakes the wait below as soon as the context is cancelled instead of at the next deadline;
  // removed once the loop ends.
  uint64_t wake_id = ctx.OnCancel([this] {
    std::lock_guard lock(doneMu_);
    doneCv_.notify_all();
  });
  core::Status result;
  auto now = std::chrono::steady_clock::now();
  auto next_progress = now + kProgressInterval;
  auto next_flush = now + cfg_.BatchFlushPeriod;
  {
    std::unique_lock lock(doneMu_);
    for (;;) {
      if (runningWorkers_ == 0) break;
      if (auto err = ctx.Err()) {
        result = core::Fail(*err);
        break;
      }
      // Wakes at the nearer of the two deadlines, or earlier when a worker ends or the context is
      // cancelled.
      doneCv_.wait_until(lock, std::min(next_progress, next_flush));
      now = std::chrono::steady_clock::now();
      if (now >= next_progress) {
        // doneMu_ is released during progress and flush so that ending workers are not held up.
        lock.unlock();
        emitProgress();
        lock.lock();
        // Deadlines restart from the time measured, so a slow flush does not cause a burst of
        // catch-up calls.
        next_progress = now + kProgressInterval;
      }
      if (now >= next_flush) {
        lock.unlock();
        flush(ctx);
        lock.lock();
        next_flush = now + cfg_.BatchFlushPeriod;
      }
    }
  }
  ctx.RemoveOnCancel(wake_id);
  // Workers may all end because of a stop before the loop sees it.
  if (result && ctx.Done()) result = core::Fail(*ctx.Err());

  // The last records and the analysis are written even after a stop.
  const core::Context background = core::Context::Background();
  flush(background);
  if (postCrawl_ && store_ != nullptr) {
    // Runs with a background context, so a stopped crawl still gets its analysis.
    postCrawl_(background, *store_, cfg_, robotsAuditor_ ? &*robotsAuditor_ : nullptr, *frontier_, onPhase_);
  }
  if (renderer_) CloseCrawlRenderer(*renderer_);
  // Any cancellation, by Stop or by the caller's context, records the crawl as stopped.
  const EngineState end = ctx.Done() ? EngineState::kStopped : EngineState::kCompleted;
  if (store_ != nullptr) (void)store_->RecordCrawlState(background, cfg_.CrawlID, EngineStateText(end));
  {
    std::unique_lock lock(stateMu_);
    state_ = end;
    isPaused_ = false;
  }
  pauseCond_.notify_all();
  // The last progress report carries the final state.
  emitProgress();
  // A stopped crawl's workers notice the cancellation at their next step;
  // whatever they buffer from here on is never written.
  for (auto& t : workers_) t.join();
  workers_.clear();
  return result;
}

void CrawlerEngine::workerLoop(const core::Context& ctx) {
  for (;;) {
    // Cancellation is checked before and after the pause wait, since Stop releases paused workers
    // by clearing isPaused_.
    if (ctx.Done()) return;
    {
      std::unique_lock lock(stateMu_);
      pauseCond_.wait(lock, [&] { return !isPaused_ || ctx.Done(); });
    }
    if (ctx.Done()) return;
    auto item = frontier_->Pop(ctx);
    // An error or an empty item from Pop ends this worker.
    if (!item || !*item) return;
    {
      std::lock_guard lock(lastURLMu_);
      lastURL_ = (*item)->URL;
    }
    processItem(ctx, **item);
    // Called for every popped item, including one that processItem gave up on after a stop.
    frontier_->MarkDone();
  }
}

void CrawlerEngine::bufferNode(const core::Context& ctx, db::CrawlNode node) {
  // Example with BatchFlushSize 100: a flush is due at 100 nodes or 20,000 edges; if another flush
  // holds flushMu_, this worker goes on unless the buffers reached 400 nodes or 40,000 edges, in
  // which case it waits and then flushes.
  const size_t batch = static_cast<size_t>(std::max(1, cfg_.BatchFlushSize));
  bool full = false;
  bool overfull = false;
  {
    std::lock_guard lock(batchMu_);
    nodeBatch_.push_back(std::move(node));
    full = nodeBatch_.size() >= batch || edgeBatch_.size() >= kFlushEdges;
    overfull = nodeBatch_.size() >= 4 * batch || edgeBatch_.size() >= 2 * kFlushEdges;
  }
  if (!full) return;
  // While another flush is writing, a full buffer waits for the next one;
  // only a buffer grown well past its size makes this worker wait.
  std::unique_lock one_at_a_time(flushMu_, std::try_to_lock);
  if (!one_at_a_time.owns_lock()) {
    if (!overfull) return;
    one_at_a_time.lock();
  }
  flushLocked(ctx);
}

void CrawlerEngine::bufferEdges(const db::LinkBatch& edges) {
  // Edges and issues never start a flush themselves; the next node buffered checks their size.
  if (edges.empty()) return;
  std::lock_guard lock(batchMu_);
  edgeBatch_.Append(edges);
}

void CrawlerEngine::bufferIssues(std::vector<db::AuditIssue>&& issues) {
  if (issues.empty()) return;
  std::lock_guard lock(batchMu_);
  for (auto& i : issues) issueBatch_.push_back(std::move(i));
}

void CrawlerEngine::processItem(const core::Context& ctx, const CrawlItem& item) {
  std::chrono::milliseconds elapsed{0};
  // An over-long URL skips the rate limit and the request but still goes through ProcessPage as a
  // failed fetch, so it is recorded.
  const bool too_long = item.NormalizedURL.size() > kMaxURLBytes;
  // Politeness: the host's token bucket. A failed wait means a stop.
  if (!too_long && !frontier_->WaitRateLimit(ctx, item.NormalizedURL)) return;
  const core::Result<core::HttpResponse> resp = [&]() -> core::Result<core::HttpResponse> {
    if (too_long) return core::Fail(fmt::format("URL too long ({} bytes)", item.NormalizedURL.size()));
    const core::HttpRequest req =
        BuildPageRequest(item, cfg_, credentials_->For(item.NormalizedURL, [this] { return frontier_->BaseURL(); }));
    const auto started = std::chrono::steady_clock::now();
    auto answer = client_->Do(ctx, req);
    // elapsed covers only the request, not the rate-limit wait or building the request.
    elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return answer;
  }();

  const PageContext page_ctx{&cfg_, frontier_->BaseURL(), robotsAuditor_ ? &*robotsAuditor_ : nullptr,
                             renderer_.get()};
  PageResult result = ProcessPage(ctx, item, resp, elapsed, page_ctx);
  // Every processed page counts, failures included; only transport errors add to errorCount_.
  ++crawledCount_;
  if (result.transport_error) ++errorCount_;

  bufferIssues(std::move(result.issues));
  bufferEdges(result.edges);
  if (result.new_base) frontier_->SetBaseURL(*result.new_base);
  if (!result.links.empty()) {
    frontier_->PushNormalizedLinks(std::move(result.links), result.node.NormalizedURL, result.links_source_depth);
  }
  // The node is buffered last because bufferNode may flush: the page's issues and edges are
  // already in the buffers then and are written no later than its node.
  bufferNode(ctx, std::move(result.node));
}

void CrawlerEngine::flush(const core::Context& ctx) {
  std::lock_guard one_at_a_time(flushMu_);
  flushLocked(ctx);
}

void CrawlerEngine::flushLocked(const core::Context& ctx) {
  std::vector<db::CrawlNode> nodes;
  // edgeSpare_ and edgeBatch_ trade places on each flush so both keep their capacity; the spare is
  // shared, which is why callers must hold flushMu_.
  db::LinkBatch& edges = edgeSpare_;
  edges.clear();
  std::vector<db::AuditIssue> issues;
  {
    std::lock_guard lock(batchMu_);
    const size_t n = static_cast<size_t>(std::max(1, cfg_.BatchFlushSize));
    nodes.reserve(n);
    issues.reserve(2 * n);
    nodes.swap(nodeBatch_);
    std::swap(edges, edgeBatch_);
    issues.swap(issueBatch_);
  }
  // Without a store the swapped-out records are discarded.
  if (store_ == nullptr) return;
  // Records taken out of the buffers are written even when the crawl is
  // stopped meanwhile: a stop must not drop pages that were already read.
  const core::Context write_ctx = core::Context::Background();
  // The first failure ends this flush; the rest of its batches are dropped.
  if (!nodes.empty() && !store_->SaveNodesBatch(write_ctx, nodes)) return;
  if (!edges.empty() && !store_->SaveEdgesBatch(write_ctx, edges)) return;
  if (!issues.empty()) (void)store_->SaveIssuesBatch(write_ctx, issues);
}

void CrawlerEngine::emitProgress() {
  if (!onProgress_) return;
  CrawlProgress p;
  p.CrawlID = cfg_.CrawlID;
  std::chrono::steady_clock::time_point start;
  {
    std::shared_lock lock(stateMu_);
    p.State = state_;
    start = startTime_;
  }
  p.CrawledCount = crawledCount_.load();
  p.ErrorCount = errorCount_.load();
  const FrontierStats stats = frontier_->Stats();
  p.QueuedCount = static_cast<int>(stats.QueueLength);
  p.SiteURLsLeftOut = stats.SiteURLsLeftOut;
  p.ExternalChecksLeftOut = stats.ExternalURLsLeftOut;
  // The same sentences as the stored budget finding.
  p.BudgetNote = BudgetNote(cfg_.FrontierConfig, stats);
  {
    std::lock_guard lock(lastURLMu_);
    p.CurrentURL = lastURL_;
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
  // Elapsed time is truncated to whole milliseconds and passed on in nanoseconds.
  p.ElapsedDuration = core::FormatDuration(ms.count() * 1'000'000);
  double secs = std::chrono::duration<double>(elapsed).count();
  // The rate is over the whole time since Start, paused time included.
  p.UrlsPerSecond = secs > 0 ? static_cast<double>(p.CrawledCount) / secs : 0;
  onProgress_(p);
}

void CrawlerEngine::initRobotsTXT(const core::Context& ctx) {
  core::URL base = frontier_->BaseURL();
  core::HttpRequest req;
  // robots.txt is taken from the root of the base URL's scheme and host, whatever path the seed
  // has.
  req.url = base.scheme + "://" + base.HostPort() + "/robots.txt";
  req.headers.Add("User-Agent", cfg_.UserAgent);
  req.basic_auth = credentials_->For(req.url, [&base] { return base; });
  auto resp = client_->Do(ctx, req);
  // Any failure or a status other than 200 leaves robotsAuditor_ empty, and pages are then
  // processed without a robots auditor.
  if (!resp || resp->status_code != 200) return;
  std::string_view body = resp->body;
  // Only the first kMaxRobotsTxtBytes bytes are parsed.
  if (body.size() > audit::kMaxRobotsTxtBytes) body = body.substr(0, audit::kMaxRobotsTxtBytes);
  auto robots = audit::NewRobotsAuditor(body, cfg_.UserAgent);
  if (robots) robotsAuditor_ = std::move(*robots);
}

}  // namespace vantrel::crawler
