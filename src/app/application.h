// App: the object the desktop front end talks to. It owns the crawl store
// of the desktop mode, runs one crawl at a time on a task of its own,
// answers the front end's queries and emits the two crawl events through
// the shell it was started with.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "analysis/scorecard.h"
#include "core/error.h"
#include "core/json.h"
#include "crawler/engine.h"
#include "db/store.h"
#include "parser/keywords.h"
#include "service/crawl_runner.h"

namespace vantrel::app {

// What the window shell lends the App: a way to emit a named event with a
// JSON payload to the front end and the shell's error log. Either may be
// empty; the App then drops the event or the line.
struct ShellContext {
  std::function<void(std::string_view event, const core::Json& payload)> emit;
  std::function<void(std::string_view line)> log_error;
};

// Event names.
inline constexpr const char* kProgressEvent = "crawl:progress";
inline constexpr const char* kCompletedEvent = "crawl:completed";

// One page of nodes or issues with the count of every match.
struct QueryResult {
  std::vector<db::CrawlNode> Nodes;
  int64_t Total = 0;
};
struct IssueResult {
  std::vector<db::AuditIssue> Issues;
  int64_t Total = 0;
};
core::Json ToJson(const QueryResult& r);
core::Json ToJson(const IssueResult& r);
core::Json ToJson(const parser::KeywordAlignmentReport& r);

// Issues exported at most by ExportIssuesCSV.
inline constexpr int kExportIssueLimit = 50000;
// Issues returned by QueryIssuesByRule when the limit is 0 or less.
inline constexpr int kRuleIssueDefaultLimit = 200;
// How long shutdown waits for stopped crawls to write their last pages.
inline constexpr std::chrono::seconds kShutdownFlushWait{10};

// Threads: every method may be called from any thread, several at once.
// The crawl-control methods and shutdown are serialised by engineMu_; the
// data methods take no lock (the store accepts concurrent readers and the
// crawl's writers).
//
// Failures: without a store, the start methods fail with "database store is
// not initialized" and the store-backed methods with "store not
// initialized"; store errors come back as returned (or wrapped as each
// method says). Every method that reads a crawl fails with "crawl not
// found: <id>" for a crawl the store does not hold, except the crawl this
// App started last, which may not have written its first pages yet.
class App {
 public:
  App() = default;
  // Joins every crawl task still running (after shutdown they end soon).
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Keeps the shell and takes the store (null when it could not be opened).
  // Called once, before any other method.
  void startup(ShellContext shell, std::unique_ptr<db::Store> store);
  // Stops the current crawl, waits up to `flush_wait` for the crawl tasks to
  // write their last pages and emit their events, detaches the shell and
  // closes the store. Safe to call more than once.
  void shutdown(std::chrono::milliseconds flush_wait = kShutdownFlushWait);

  // ---- Crawl control (engineMu_) ----
  // Each stops the previous engine (without waiting), starts a new crawl on
  // a task of its own and returns its ID at once. Failures: the missing
  // store, or "create crawler: <cause>".
  core::Result<std::string> StartCrawl(const std::string& url, int maxURLs, int concurrency, int requestsPerSecond);
  core::Result<std::string> StartCrawlWithOptions(const std::string& url, int maxURLs, int concurrency,
                                                  int requestsPerSecond, bool includeSubdomains, bool renderJS,
                                                  const std::string& userAgentPreset);
  core::Result<std::string> StartStagingCrawl(const std::string& url, int maxURLs, int concurrency,
                                              int requestsPerSecond, const std::string& username,
                                              const std::string& password);
  // Act on the current engine, if any; no effect on a finished one.
  void StopCrawl();
  void PauseCrawl();
  void ResumeCrawl();

  // ---- Store queries ----
  core::Result<std::vector<db::CrawlSummary>> ListCrawls();
  core::Result<db::CrawlSummary> GetCrawlSummary(const std::string& crawlID);
  core::Status DeleteCrawl(const std::string& crawlID);
  core::Result<db::IssueStats> GetIssueStats(const std::string& crawlID);
  core::Result<QueryResult> QueryNodes(const std::string& crawlID, int statusCode, const std::string& searchQuery,
                                       int limit, int offset);
  core::Result<std::vector<db::CrawlEdge>> GetInlinks(const std::string& crawlID, const std::string& url, int limit);
  core::Result<std::vector<db::CrawlEdge>> GetOutlinks(const std::string& crawlID, const std::string& url, int limit);
  // All internal edges, cut to the first `limit` when 0 < limit < count.
  core::Result<std::vector<db::CrawlEdge>> GetGraphEdges(const std::string& crawlID, int limit);
  core::Result<IssueResult> QueryIssues(const std::string& crawlID, const std::string& severity,
                                        const std::string& category, int limit, int offset);
  core::Result<IssueResult> QueryIssuesByRule(const std::string& crawlID, const std::string& ruleID, int limit);
  core::Result<std::vector<db::IssueGroup>> GetIssueGroups(const std::string& crawlID, const std::string& severity,
                                                           const std::string& category);

  // ---- Analyses and the issue export ----
  // The scorecard's JSON; for a site that answered nothing, the ungraded
  // form with the seed's error first (service::CrawlGrade). Load errors:
  // "fetch nodes: ...", "fetch edges: ...", "fetch issues: ...".
  core::Result<core::Json> GetSiteScorecard(const std::string& crawlID);
  // The feedback-loop report as JSON. Load errors: "load baseline nodes:
  // ...", "load baseline edges: ...", "load current nodes: ...", ...
  core::Result<core::Json> GetFeedbackLoopReport(const std::string& baselineID, const std::string& currentID);
  // Needs no store.
  parser::KeywordAlignmentReport GetKeywordAlignment(const std::string& url, const std::string& title,
                                                     const std::string& metaDescription, const std::string& h1,
                                                     const std::vector<std::string>& h2s,
                                                     const std::string& bodyText);
  // Up to kExportIssueLimit issues as CSV; the store's error unwrapped.
  core::Result<std::string> ExportIssuesCSV(const std::string& crawlID);

  // The ID of the most recently started crawl ("" before the first).
  std::string ActiveCrawlID() const;

 private:
  enum class CrawlKind { kPlain, kStaging };
  core::Result<std::string> startCrawl(const std::function<service::CrawlRequest(const std::string&)>& make_request,
                                       CrawlKind kind);
  void runCrawl(std::shared_ptr<crawler::CrawlerEngine> engine, CrawlKind kind, std::shared_ptr<bool> finished);
  void emit(std::string_view event, const core::Json& payload);
  void logError(std::string_view line);
  core::Result<db::Store*> requireStore();
  // The store, once the crawl is known to it (or is the one running here).
  core::Result<db::Store*> requireCrawl(const std::string& crawl_id);

  // Set by startup and closed by shutdown; the pointer itself never changes
  // after startup, so data methods read it without a lock.
  std::unique_ptr<db::Store> store_;

  // shellMu_ guards shell_ (detached by shutdown while crawl tasks may
  // still emit).
  mutable std::mutex shellMu_;
  ShellContext shell_;

  // engineMu_ guards currentEngine_, activeCrawlID_ and closed_, and is
  // held for the whole of every crawl-control method and of shutdown.
  mutable std::mutex engineMu_;
  std::shared_ptr<crawler::CrawlerEngine> currentEngine_;
  std::string activeCrawlID_;
  bool closed_ = false;

  // startedMu_ guards startedCrawlID_: the crawl of the current engine,
  // read by the data methods (which never wait for engineMu_).
  mutable std::mutex startedMu_;
  std::string startedCrawlID_;

  // One crawl task; `finished` is set (under tasksMu_) when it has emitted
  // its completion event, so the next start can join it.
  struct CrawlTask {
    std::thread thread;
    std::shared_ptr<bool> finished;
  };
  void reapFinishedTasks();

  // tasksMu_ guards tasks_, every task's `finished` and runningTasks_;
  // tasksDone_ is notified when a crawl task ends.
  std::mutex tasksMu_;
  std::condition_variable tasksDone_;
  std::vector<CrawlTask> tasks_;
  int runningTasks_ = 0;
};

}  // namespace vantrel::app
