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

#include "analysis/compare_crawls.h"
#include "analysis/crawl_budget.h"
#include "analysis/feedback_loop.h"
#include "analysis/link_simulator.h"
#include "analysis/migration_mapper.h"
#include "analysis/pagerank.h"
#include "analysis/scorecard.h"
#include "analysis/triage.h"
#include "audit/ai_grounding.h"
#include "audit/ai_visibility.h"
#include "audit/bot_parity.h"
#include "audit/geo.h"
#include "audit/llms_txt.h"
#include "core/context.h"
#include "export/agency_brand.h"
#include "export/llm_fix_pack.h"
#include "export/remediation.h"
#include "service/dataset_export.h"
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
  // StartCrawlWithOptions within a scope (ParseCrawlScope); a scope that
  // does not parse fails with its "scope: ..." text before any crawl is
  // stopped or started.
  core::Result<std::string> StartCrawlWithScope(const std::string& url, int maxURLs, int concurrency,
                                                int requestsPerSecond, bool includeSubdomains, bool renderJS,
                                                const std::string& userAgentPreset, const core::Json& scope);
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

  // ---- The URL table and the other paged lists (app_pages.cpp) ----
  // One page of the crawl's nodes: the status filter and search of
  // QueryNodes, and besides indexable ("yes", "no" or "" for all), the
  // reason for non-indexability, scope ("internal", "external" or ""), media
  // type, and the order (a column of db::kNodeSortColumns, "" for row
  // order). Fails with "unknown sort column: <c>" or "unknown scope: <s>".
  core::Result<QueryResult> QueryNodePage(const std::string& crawlID, int statusCode, const std::string& searchQuery,
                                          const std::string& indexable, const std::string& reason,
                                          const std::string& scope, const std::string& contentType,
                                          const std::string& sortBy, bool descending, int limit, int offset);
  // The choices of the URL table's filters, with their counts.
  core::Result<db::NodeFacets> GetNodeFacets(const std::string& crawlID);
  // One page of the links to ("in") or from ("out") a URL, with the count
  // of all of them; a URL with none is retried without its trailing slash.
  core::Result<core::Json> GetLinkPage(const std::string& crawlID, const std::string& url,
                                       const std::string& direction, int limit, int offset);
  // Every row of that query (the same arguments without the page) as CSV,
  // in the table's order: a header, then one record per node. The stream
  // form writes it a page of rows at a time.
  core::Result<std::string> ExportNodesCSV(const std::string& crawlID, int statusCode, const std::string& searchQuery,
                                           const std::string& indexable, const std::string& reason,
                                           const std::string& scope, const std::string& contentType,
                                           const std::string& sortBy, bool descending);
  core::Status StreamNodesCSV(const std::string& crawlID, int statusCode, const std::string& searchQuery,
                              const std::string& indexable, const std::string& reason, const std::string& scope,
                              const std::string& contentType, const std::string& sortBy, bool descending,
                              const service::ByteSink& sink);
  // One page of a rule's issues, highest impact first, with their count.
  core::Result<IssueResult> QueryIssuesByRulePage(const std::string& crawlID, const std::string& ruleID, int limit,
                                                  int offset);

  // ---- Tree and graph of the whole crawl (app_views.cpp) ----
  // One level of the site's URL tree (app/site_tree.h) under `prefix`, with
  // at most 500 of its files.
  core::Result<core::Json> GetSiteTree(const std::string& crawlID, const std::string& prefix);
  // The `limit` site URLs of highest link score (300 when 0 or less, at
  // most 2,000) with the internal links among them; a node is an orphan
  // when the audit reported it as one. Also the counts of the site's URLs
  // and of all orphans.
  core::Result<core::Json> GetSiteGraph(const std::string& crawlID, int limit);

  // ---- Site reports of the whole crawl, paged (app_reports.cpp) ----
  // The crawl's redirect chains (analysis/redirect_chains.h), a page of
  // `limit` (100 when 0 or less, at most 1,000) from `offset`, with the
  // total and the counts of loops and of chains of two or more redirects.
  core::Result<core::Json> GetRedirectChains(const std::string& crawlID, int limit, int offset);
  // The pages whose canonical points elsewhere (analysis/canonical_targets.h),
  // paged as GetRedirectChains, with the total and how many have a problem.
  core::Result<core::Json> GetCanonicalisedPages(const std::string& crawlID, int limit, int offset);
  // The exact and near-duplicate groups (analysis/duplicate_groups.h), paged
  // as GetRedirectChains, with the counts of groups and pages of each kind.
  core::Result<core::Json> GetDuplicateGroups(const std::string& crawlID, int limit, int offset);

  // ---- URL differences of two crawls (app_compare.cpp) ----
  // One page (1 to 1,000 rows, 100 when below 1) of the URLs added, removed
  // or changed from the baseline crawl to the current one
  // (analysis/url_changes.h), kept to `kind` and `field` when set:
  // {"items", "total", "counts": {"added", "removed", "changed"}}, the
  // counts of the whole comparison. Fails with "crawl not found: <id>",
  // "unknown kind: <k>" or "unknown field: <f>".
  core::Result<core::Json> QueryURLChanges(const std::string& baselineID, const std::string& currentID,
                                           const std::string& kind, const std::string& field, int limit, int offset);
  // Every row of that query (without the page) as CSV: url, kind, changed
  // fields, then each value before and after.
  core::Result<std::string> ExportURLChangesCSV(const std::string& baselineID, const std::string& currentID,
                                                const std::string& kind, const std::string& field);
  core::Status StreamURLChangesCSV(const std::string& baselineID, const std::string& currentID,
                                   const std::string& kind, const std::string& field, const service::ByteSink& sink);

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

  // ---- Analyses on demand (app_analysis_methods.cpp) ----
  // Each loads what it needs of the crawl and fails as its comment says;
  // "unwrapped" is the store's error as it came.
  // Link graph of nodes and internal edges; loads unwrapped.
  core::Result<analysis::GraphSummary> GetGraphSummary(const std::string& crawlID);
  // Issue load unwrapped; nodes and edges that fail to load count as none.
  core::Result<analysis::PrioritizedTriage> GetPrioritizedTriage(const std::string& crawlID);
  // "fetch nodes: ..."
  core::Result<analysis::CrawlBudgetReport> GetCrawlBudgetReport(const std::string& crawlID);
  // "fetch nodes: ..."
  core::Result<audit::SiteGEOScore> GetGEOScore(const std::string& crawlID);
  // "load baseline nodes: ...", "load current nodes: ..."
  core::Result<analysis::CrawlComparisonReport> CompareCrawls(const std::string& baselineID,
                                                              const std::string& currentID);
  // "fetch nodes: ...", "fetch edges: ...", or the simulator's own error for
  // a target that is no crawled page.
  core::Result<analysis::LinkSimulationReport> SimulateInternalLinks(const std::string& crawlID,
                                                                     const std::string& targetURL, int count);
  // "fetch edges: ..."
  core::Result<exports::RemediationPackage> GetRedirectRemediations(const std::string& crawlID);
  // "store is not initialized" without a store; "load old crawl: ...",
  // "load new crawl: ...".
  core::Result<analysis::MigrationMapResult> GenerateMigrationRedirectMap(const std::string& oldCrawlID,
                                                                          const std::string& newCrawlID);
  // "crawl session not found" without a summary; node load unwrapped.
  core::Result<audit::AIGroundingPack> GetAIGroundingPack(const std::string& crawlID);
  // "fetch nodes: ...", "fetch edges: ...", "fetch issues: ..."
  core::Result<exports::LLMFixPack> GetLLMFixPack(const std::string& crawlID);

  // ---- Live checks (app_live_methods.cpp) ----
  // They fetch whatever the user names, private addresses included, each
  // with its own client and time-outs; shutdown cancels those still running.
  // The URL as typed ("example.com" is https://example.com), fetched as
  // the four bots; findings filed under the most recent crawl.
  core::Result<audit::BotParityReport> AuditBotParity(const std::string& url);
  // The site's /llms.txt; the auditor's error for a URL it cannot use.
  core::Result<audit::LLMsTxtReport> AuditLLMsTxt(const std::string& url);
  // The probe with the six settings in order. The key is used for this
  // call only and goes to the gateway alone; a gateway address that is not
  // https is refused unless it is a loopback address. "crawl session not
  // found" without a summary; node load unwrapped; issues that fail to load
  // count as none.
  core::Result<audit::AIVisibilityReport> RunAIVisibilityProbe(const std::string& crawlID, const std::string& apiKey,
                                                               const std::string& baseURL,
                                                               const std::string& modelName,
                                                               const std::string& brandName,
                                                               const std::string& category,
                                                               const std::string& competitor);

  // ---- Exports (app_export_methods.cpp): one text each ----
  core::Result<std::string> ExportExecutiveReport(const std::string& crawlID);
  core::Result<std::string> ExportDeveloperReport(const std::string& crawlID);
  core::Result<std::string> ExportLLMFixPrompt(const std::string& crawlID);
  core::Result<std::string> ExportManagementSlideHTML(const std::string& baselineID, const std::string& currentID);
  core::Result<std::string> ExportManagementSlideMarkdown(const std::string& baselineID,
                                                          const std::string& currentID);
  core::Result<std::string> ExportProspectTeardownHTML(const std::string& crawlID, const std::string& agencyName,
                                                       const std::string& clientName,
                                                       const std::string& contactEmail,
                                                       const std::string& bookingURL, const std::string& reportURL);
  core::Result<std::string> ExportColdOutreachEmail(const std::string& crawlID, const std::string& agencyName,
                                                    const std::string& clientName, const std::string& contactEmail,
                                                    const std::string& bookingURL, const std::string& reportURL);
  core::Result<std::string> ExportLeadCaptureWidgetHTML(const std::string& crawlID, const std::string& agencyName,
                                                        const std::string& clientName,
                                                        const std::string& contactEmail,
                                                        const std::string& bookingURL, const std::string& reportURL,
                                                        const std::string& webhookURL);
  core::Result<std::string> ExportCompetitorShowdownHTML(const std::string& crawlID,
                                                         const std::string& competitorCrawlID,
                                                         const std::string& agencyName,
                                                         const std::string& clientName,
                                                         const std::string& contactEmail,
                                                         const std::string& bookingURL,
                                                         const std::string& reportURL);
  core::Result<std::string> ExportCleanSitemapXML(const std::string& crawlID);
  // The whole crawl as one JSON document (service::WriteCrawlJSON); the node
  // load error unwrapped.
  core::Result<std::string> ExportCrawlJSON(const std::string& crawlID);
  core::Result<std::string> ExportEntityGroundingHTML(const std::string& crawlID);
  core::Result<std::string> ExportLLMsFullTxt(const std::string& crawlID);
  // "fetch nodes: ..."
  core::Result<std::string> GenerateLLMsTxt(const std::string& crawlID);
  // The rule file of GenerateMigrationRedirectMap in the format named
  // (trimmed, any case): "cf", "csv", "cloudflare"; "caddy", "caddyfile";
  // "apache", "htaccess", ".htaccess"; anything else nginx.
  core::Result<std::string> ExportMigrationRules(const std::string& oldCrawlID, const std::string& newCrawlID,
                                                 const std::string& format);

  // The large exports written piece by piece as they are produced, for
  // downloads: the same text the method of the same name returns. Errors
  // before the first piece as the method's; a later one ends the text.
  core::Status StreamCrawlJSON(const std::string& crawlID, const service::ByteSink& sink);
  core::Status StreamIssuesCSV(const std::string& crawlID, const service::ByteSink& sink);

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
  // The feedback-loop report of two stored crawls, as GetFeedbackLoopReport.
  core::Result<analysis::FeedbackLoopReport> feedbackLoop(const std::string& baselineID,
                                                          const std::string& currentID);
  // The brand record of the agency exports, from their arguments.
  static exports::AgencyBrand brandOf(const std::string& agencyName, const std::string& clientName,
                                      const std::string& contactEmail, const std::string& bookingURL,
                                      const std::string& reportURL);

  // Cancelled by shutdown: live checks still running end then.
  std::pair<core::Context, core::CancelFunc> live_ = core::WithCancel(core::Context::Background());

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
