// CrawlerEngine runs one crawl: robots.txt first, then a pool of workers
// that take items from the frontier and process them, buffered batch
// writes to the store, progress four times a second, and the post-crawl
// analysis at the end (also after a stop).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audit/robots_auditor.h"
#include "core/context.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/rw_mutex.h"
#include "crawler/config.h"
#include "crawler/credentials.h"
#include "crawler/frontier.h"
#include "crawler/post_crawl.h"
#include "db/store.h"

namespace vantrel::headless {
class HeadlessRenderer;
}

namespace vantrel::crawler {


enum class EngineState { kIdle, kRunning, kPaused, kStopped, kCompleted };
// "idle", "running", "paused", "stopped" or "completed": the form progress
// reports and callers show.
const char* EngineStateText(EngineState state);

struct CrawlProgress {
  std::string CrawlID;
  EngineState State = EngineState::kIdle;
  int64_t CrawledCount = 0;
  int QueuedCount = 0;
  int64_t ErrorCount = 0;
  double UrlsPerSecond = 0;
  std::string CurrentURL;
  std::string ElapsedDuration;
  // Distinct URLs turned away so far because the site's budget (`MaxURLs`)
  // or the external checks' budget was spent, and the sentence that says
  // so (empty while neither budget has turned a URL away).
  int64_t SiteURLsLeftOut = 0;
  int64_t ExternalChecksLeftOut = 0;
  std::string BudgetNote;
};
core::Json ToJson(const CrawlProgress& p);

using ProgressCallback = std::function<void(const CrawlProgress&)>;

// Runs after the final flush of every crawl, completed or stopped.
using PostCrawlHook = std::function<void(const core::Context&, db::Store&, const CrawlerConfig&,
                                         const audit::RobotsAuditor*, const Frontier&, const PhaseCallback&)>;

class CrawlerEngine {
 public:
  ~CrawlerEngine();
  CrawlerEngine(const CrawlerEngine&) = delete;
  CrawlerEngine& operator=(const CrawlerEngine&) = delete;

  // Methods are safe to call from any thread; Stop, Pause and Resume may be
  // called while Start runs on another.
  //
  // Blocks until the crawl has ended and the post-crawl analysis has run.
  // No error when it completed; the context's error when it was stopped;
  // "crawler is already running" when it is running.
  core::Status Start(const core::Context& ctx);
  // Cancels the crawl, closes the frontier and the renderer; releases
  // paused workers. Safe at any time and more than once.
  void Stop();
  void Pause();
  void Resume();

  EngineState State() const;
  const CrawlerConfig& Config() const { return cfg_; }
  // Replaces the post-crawl analysis (tests and callers that add their own).
  void SetPostCrawlHook(PostCrawlHook hook) { postCrawl_ = std::move(hook); }
  // Receives the post-crawl analysis's phases ("analysing", ...). Set
  // before Start.
  void SetPhaseCallback(PhaseCallback on_phase) { onPhase_ = std::move(on_phase); }

 private:
  friend core::Result<std::unique_ptr<CrawlerEngine>> NewCrawlerEngine(CrawlerConfig cfg, db::Store* store,
                                                                       ProgressCallback onProgress);
  CrawlerEngine() = default;

  void workerLoop(const core::Context& ctx);
  void processItem(const core::Context& ctx, const CrawlItem& item);
  void bufferNode(const core::Context& ctx, db::CrawlNode node);
  void bufferEdges(const db::LinkBatch& edges);
  void bufferIssues(std::vector<db::AuditIssue>&& issues);
  void flush(const core::Context& ctx);
  // The flush itself; the caller holds flushMu_.
  void flushLocked(const core::Context& ctx);
  void emitProgress();
  void initRobotsTXT(const core::Context& ctx);

  // Set before Start and read-only afterwards: safe from every thread.
  CrawlerConfig cfg_;
  std::optional<CredentialPolicy> credentials_;  // built from cfg_
  db::Store* store_ = nullptr;
  std::unique_ptr<Frontier> frontier_;        // has its own lock
  std::unique_ptr<core::HttpClient> client_;  // Do is safe from many threads
  std::optional<audit::RobotsAuditor> robotsAuditor_;  // written by Start before the workers begin
  ProgressCallback onProgress_;
  PostCrawlHook postCrawl_;
  PhaseCallback onPhase_;
  std::shared_ptr<headless::HeadlessRenderer> renderer_;  // present only with rendering on; limits its own tabs

  // stateMu_ guards state_, isPaused_ and startTime_. Paused workers wait on
  // pauseCond_ with it; Resume and Stop notify.
  mutable core::RWMutex stateMu_;
  std::condition_variable_any pauseCond_;
  EngineState state_ = EngineState::kIdle;
  bool isPaused_ = false;
  std::chrono::steady_clock::time_point startTime_;

  std::atomic<int64_t> crawledCount_{0};
  std::atomic<int64_t> errorCount_{0};

  // lastURLMu_ guards lastURL_ (the item a worker took last, for progress).
  mutable std::mutex lastURLMu_;
  std::string lastURL_;

  // batchMu_ guards the three buffers. It is never held during a store
  // write: flush swaps the buffers out under it, then writes.
  std::mutex batchMu_;
  // flushMu_ lets one flush run at a time. A worker that finds the buffers
  // full while a flush is writing goes on crawling, unless they have grown
  // to several batches: then it waits, so a store slower than the crawl
  // slows the workers down instead of piling batches up in memory.
  std::mutex flushMu_;
  std::vector<db::CrawlNode> nodeBatch_;
  db::LinkBatch edgeBatch_;
  // The links a flush last wrote, emptied by the next one: the two swap, so
  // the buffer's room is reused instead of grown afresh every batch
  // (flushMu_).
  db::LinkBatch edgeSpare_;
  std::vector<db::AuditIssue> issueBatch_;

  // cancelMu_ guards cancelFunc_ (set by Start, called by Stop).
  std::mutex cancelMu_;
  core::CancelFunc cancelFunc_;

  // doneMu_ guards runningWorkers_; doneCv_ wakes Start's loop when a
  // worker ends or the crawl is cancelled. workers_ is touched only by
  // Start and the destructor.
  std::mutex doneMu_;
  std::condition_variable doneCv_;
  int runningWorkers_ = 0;
  std::vector<std::thread> workers_;
};

// Builds the frontier from the seed ("init frontier: %w" on failure), the
// crawl's HTTP client and, with rendering on, the headless renderer.
// Credentials written into the seed ("https://user:pw@host/") become the
// crawl's basic-auth credentials and are removed from every stored URL.
core::Result<std::unique_ptr<CrawlerEngine>> NewCrawlerEngine(CrawlerConfig cfg, db::Store* store,
                                                              ProgressCallback onProgress);

}  // namespace vantrel::crawler
