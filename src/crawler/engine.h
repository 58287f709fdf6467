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
#include "crawler/frontier.h"
#include "db/store.h"

namespace vantrel::headless {
class HeadlessRenderer;
}

namespace vantrel::crawler {

struct CrawlerConfig {
  std::string CrawlID;
  std::string SeedURL;
  int Concurrency = 10;
  std::string UserAgent;
  std::chrono::milliseconds RequestTimeout{10'000};
  int BatchFlushSize = 100;
  std::chrono::milliseconds BatchFlushPeriod{500};
  crawler::FrontierConfig FrontierConfig;
  bool EnableJSRendering = false;
  bool SmartHybridJS = true;
  std::string BasicAuthUser;
  std::string BasicAuthPassword;
};

// Bytes of an HTML body read per page; the rest is ignored.
inline constexpr size_t kMaxBodyBytes = 10 * 1024 * 1024;

// The agent every request of a crawl sends unless the caller changes it.
inline constexpr const char* kDefaultUserAgent = "Mozilla/5.0 (compatible; Vantrel/1.0; +https://vantrel.app/bot)";

CrawlerConfig DefaultCrawlerConfig();

// "idle", "running", "paused", "stopped" or "completed".
using EngineState = std::string;

struct CrawlProgress {
  std::string CrawlID;
  EngineState State;
  int64_t CrawledCount = 0;
  int QueuedCount = 0;
  int64_t ErrorCount = 0;
  double UrlsPerSecond = 0;
  std::string CurrentURL;
  std::string ElapsedDuration;
};
core::Json ToJson(const CrawlProgress& p);

using ProgressCallback = std::function<void(const CrawlProgress&)>;

// Runs after the final flush of every crawl, completed or stopped.
using PostCrawlHook = std::function<void(const core::Context&, db::Store&, const CrawlerConfig&,
                                         const audit::RobotsAuditor*, const Frontier&)>;

class CrawlerEngine {
 public:
  ~CrawlerEngine();
  CrawlerEngine(const CrawlerEngine&) = delete;
  CrawlerEngine& operator=(const CrawlerEngine&) = delete;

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

 private:
  friend core::Result<std::unique_ptr<CrawlerEngine>> NewCrawlerEngine(CrawlerConfig cfg, db::Store* store,
                                                                       ProgressCallback onProgress);
  CrawlerEngine() = default;

  void workerLoop(const core::Context& ctx);
  void processItem(const core::Context& ctx, const CrawlItem& item);
  void bufferNode(const core::Context& ctx, db::CrawlNode node);
  void bufferEdge(db::CrawlEdge edge);
  void bufferIssues(std::vector<db::AuditIssue> issues);
  void flush(const core::Context& ctx);
  void emitProgress();
  void initRobotsTXT(const core::Context& ctx);
  std::optional<std::pair<std::string, std::string>> credentialsFor(const std::string& url) const;
  // Records a link (or redirect) from source to target as an edge.
  db::CrawlEdge makeEdge(const std::string& source, const std::string& target, std::string anchor, std::string rel,
                         int64_t position, bool internal) const;

  CrawlerConfig cfg_;
  db::Store* store_ = nullptr;
  std::unique_ptr<Frontier> frontier_;
  std::unique_ptr<core::HttpClient> client_;

  mutable core::RWMutex stateMu_;
  std::condition_variable_any pauseCond_;
  EngineState state_ = "idle";
  bool isPaused_ = false;
  std::chrono::steady_clock::time_point startTime_;

  std::atomic<int64_t> crawledCount_{0};
  std::atomic<int64_t> errorCount_{0};

  mutable std::mutex lastURLMu_;
  std::string lastURL_;

  std::mutex batchMu_;
  std::vector<db::CrawlNode> nodeBatch_;
  std::vector<db::CrawlEdge> edgeBatch_;
  std::vector<db::AuditIssue> issueBatch_;

  std::optional<audit::RobotsAuditor> robotsAuditor_;
  ProgressCallback onProgress_;
  PostCrawlHook postCrawl_;

  std::mutex cancelMu_;
  core::CancelFunc cancelFunc_;

  std::shared_ptr<headless::HeadlessRenderer> renderer_;  // present only with rendering on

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
