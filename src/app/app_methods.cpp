#include "app/app_methods.h"

#include "app/method_binding.h"

namespace vantrel::app {

using binding::Bind;

void RegisterAppMethods(App& app, MethodTable& table) {
  // Crawl control.
  table.Add(Bind(app, "StartCrawl", {"url", "maxURLs", "concurrency", "requestsPerSecond"}, &App::StartCrawl));
  table.Add(Bind(app, "StartCrawlWithOptions",
                 {"url", "maxURLs", "concurrency", "requestsPerSecond", "includeSubdomains", "renderJS",
                  "userAgentPreset"},
                 &App::StartCrawlWithOptions));
  table.Add(Bind(app, "StartStagingCrawl",
                 {"url", "maxURLs", "concurrency", "requestsPerSecond", "username", "password"},
                 &App::StartStagingCrawl));
  table.Add(Bind(app, "StopCrawl", &App::StopCrawl));
  table.Add(Bind(app, "PauseCrawl", &App::PauseCrawl));
  table.Add(Bind(app, "ResumeCrawl", &App::ResumeCrawl));

  // Store queries.
  table.Add(Bind(app, "ListCrawls", &App::ListCrawls));
  table.Add(Bind(app, "GetCrawlSummary", {"crawlID"}, &App::GetCrawlSummary));
  table.Add(Bind(app, "DeleteCrawl", {"crawlID"}, &App::DeleteCrawl));
  table.Add(Bind(app, "GetIssueStats", {"crawlID"}, &App::GetIssueStats));
  table.Add(Bind(app, "QueryNodes", {"crawlID", "statusCode", "searchQuery", "limit", "offset"}, &App::QueryNodes));
  table.Add(Bind(app, "GetInlinks", {"crawlID", "url", "limit"}, &App::GetInlinks));
  table.Add(Bind(app, "GetOutlinks", {"crawlID", "url", "limit"}, &App::GetOutlinks));
  table.Add(Bind(app, "GetGraphEdges", {"crawlID", "limit"}, &App::GetGraphEdges));
  table.Add(Bind(app, "QueryIssues", {"crawlID", "severity", "category", "limit", "offset"}, &App::QueryIssues));
  table.Add(Bind(app, "QueryIssuesByRule", {"crawlID", "ruleID", "limit"}, &App::QueryIssuesByRule));
  table.Add(Bind(app, "GetIssueGroups", {"crawlID", "severity", "category"}, &App::GetIssueGroups));

  // Analyses and the issue export.
  table.Add(Bind(app, "GetSiteScorecard", {"crawlID"}, &App::GetSiteScorecard));
  table.Add(Bind(app, "GetFeedbackLoopReport", {"baselineID", "currentID"}, &App::GetFeedbackLoopReport));
  table.Add(Bind(app, "GetKeywordAlignment", {"url", "title", "metaDescription", "h1", "h2s", "bodyText"},
                 &App::GetKeywordAlignment));
  table.Add(Bind(app, "ExportIssuesCSV", {"crawlID"}, &App::ExportIssuesCSV));
}

std::string ShellHooks::Platform() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

void RegisterShellMethods(ShellHooks& hooks, MethodTable& table) {
  table.Add(Bind(hooks, "shell.SetTheme", {"theme"}, &ShellHooks::SetTheme));
  table.Add(Bind(hooks, "shell.SetBackgroundColour", {"red", "green", "blue", "alpha"},
                 &ShellHooks::SetBackgroundColour));
  table.Add(Bind(hooks, "shell.Platform", &ShellHooks::Platform));
}

}  // namespace vantrel::app
