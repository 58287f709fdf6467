/*
 * Fills a MethodTable with the calls the front end can make by name. Each Bind pairs a method
 * name, the names of its positional JSON arguments in parameter order, and an App or ShellHooks
 * member to call. The small helpers here then adjust an entry before it is added: Slow marks it as
 * waiting on the network, Printable tags its printable kind, and Downloadable attaches a content
 * type, a file name built from the call's own arguments and, optionally, a writer that streams the
 * body to a sink. The download writers capture the App by reference or pointer, so the App must
 * outlive the table that holds them.
 */
#include "app/app_methods.h"

#include "app/method_binding.h"
#include "core/strings.h"

namespace vantrel::app {

using binding::Bind;

namespace {

// Marks a call that waits on the network.
MethodEntry Slow(MethodEntry entry) {
  entry.slow = true;
  return entry;
}

// Tags the entry and returns it by value, so it can wrap another helper's result, as in
// Printable(Slow(Bind(...)), ...) below.
MethodEntry Printable(MethodEntry entry, MethodEntry::Printable kind) {
  entry.printable = kind;
  return entry;
}

// A crawl ID as it may stand in a file name.
std::string FileStem(const core::Json& args, size_t i) {
  // Takes argument i only when it is present and a string, otherwise starts from empty. It
  // replaces every byte outside A-Z, a-z, 0-9, '-', '_' and '.' with '_', so each byte of a
  // multi-byte character becomes its own '_'. An empty result, or one starting with '.', gets
  // "crawl" in front. For example, "../x y" becomes ".._x_y" and then "crawl.._x_y".
  std::string id;
  if (i < args.size() && args[i].is_string()) id = args[i].get<std::string>();
  for (char& c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) c = '_';
  }
  if (id.empty() || id.front() == '.') id.insert(0, "crawl");
  return id;
}

// The crawl ID argument of a streamed export, checked as a call checks it.
core::Result<std::string> CrawlIDArg(const MethodEntry& entry, const core::Json& args) {
  // Reads args[0] with the same reader a bound call uses, and fails with a message naming the
  // entry and argument 1 when it is not a string.
  std::string id;
  if (!binding::Arg<std::string>::Read(args[0], id)) {
    return core::Fail(fmt::format("{}: argument 1 (crawlID) must be a string", entry.name));
  }
  return id;
}

using StreamFn = core::Status (App::*)(const std::string&, const service::ByteSink&);

// Without a stream member the writer stays null, as for the sitemap and migration entries below,
// and only the content type and file name are attached. With one, the writer calls the member
// through app, so app and stream are passed together in every use here. The entry's name is copied
// into the lambda so that the error text can name the method.
MethodEntry Downloadable(MethodEntry entry, std::string content_type,
                         std::function<std::string(const core::Json&)> file_name, App* app = nullptr,
                         StreamFn stream = nullptr) {
  MethodEntry::Download d{std::move(content_type), std::move(file_name), nullptr};
  if (stream != nullptr) {
    d.write = [app, stream, name = entry.name](const core::Json& args, const service::ByteSink& sink) -> core::Status {
      // A throwaway entry that carries only the name, which is all CrawlIDArg reads from it.
      auto id = CrawlIDArg({.name = name}, args);
      if (!id) return core::Fail(id.error());
      return (app->*stream)(*id, sink);
    };
  }
  entry.download = std::move(d);
  return entry;
}

// The format is argument 2, trimmed and lower-cased, and matched against the same aliases as
// App::ExportMigrationRules. If the two lists drift apart, the saved file's name no longer matches
// the rules written into it. Anything else, including a missing or empty format, gives the nginx
// name.
std::string MigrationFileName(const core::Json& args) {
  std::string format;
  if (args.size() > 2 && args[2].is_string()) format = core::ToLowerASCII(core::TrimSpace(args[2].get<std::string>()));
  if (format == "cf" || format == "csv" || format == "cloudflare") return "redirects.csv";
  if (format == "caddy" || format == "caddyfile") return "Caddyfile";
  if (format == "apache" || format == "htaccess" || format == ".htaccess") return "redirects.htaccess";
  return "redirects.conf";
}

}  // namespace

// Every entry binds to this app, so the table's calls act on it for as long as the table is used.
// The name lists give each positional argument its name in the member's parameter order.
void RegisterAppMethods(App& app, MethodTable& table) {
  // Crawl control.
  table.Add(Bind(app, "StartCrawl", {"url", "maxURLs", "concurrency", "requestsPerSecond"}, &App::StartCrawl));
  table.Add(Bind(app, "StartCrawlWithOptions",
                 {"url", "maxURLs", "concurrency", "requestsPerSecond", "includeSubdomains", "renderJS",
                  "userAgentPreset"},
                 &App::StartCrawlWithOptions));
  table.Add(Bind(app, "StartCrawlWithScope",
                 {"url", "maxURLs", "concurrency", "requestsPerSecond", "includeSubdomains", "renderJS",
                  "userAgentPreset", "scope"},
                 &App::StartCrawlWithScope));
  table.Add(Bind(app, "StartStagingCrawl",
                 {"url", "maxURLs", "concurrency", "requestsPerSecond", "username", "password"},
                 &App::StartStagingCrawl));
  // Entries without a name list take no arguments.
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

  // The URL table and the other paged lists.
  table.Add(Bind(app, "QueryNodePage",
                 {"crawlID", "statusCode", "searchQuery", "indexable", "reason", "scope", "contentType", "sortBy",
                  "descending", "limit", "offset"},
                 &App::QueryNodePage));
  table.Add(Bind(app, "GetNodeFacets", {"crawlID"}, &App::GetNodeFacets));
  table.Add(Bind(app, "GetLinkPage", {"crawlID", "url", "direction", "limit", "offset"}, &App::GetLinkPage));
  table.Add(Bind(app, "GetSiteTree", {"crawlID", "prefix"}, &App::GetSiteTree));
  table.Add(Bind(app, "GetSiteGraph", {"crawlID", "limit"}, &App::GetSiteGraph));
  table.Add(Bind(app, "GetRedirectChains", {"crawlID", "limit", "offset"}, &App::GetRedirectChains));
  table.Add(Bind(app, "GetCanonicalisedPages", {"crawlID", "limit", "offset"}, &App::GetCanonicalisedPages));
  table.Add(Bind(app, "GetDuplicateGroups", {"crawlID", "limit", "offset"}, &App::GetDuplicateGroups));
  {
    // The URL table's rows as CSV, streamed a page of rows at a time.
    MethodEntry csv = Bind(app, "ExportNodesCSV",
                           {"crawlID", "statusCode", "searchQuery", "indexable", "reason", "scope", "contentType",
                            "sortBy", "descending"},
                           &App::ExportNodesCSV);
    // The ordinary call returns the whole CSV from ExportNodesCSV, while this writer streams the
    // same rows to a download sink instead. It reads the nine arguments by position in the order
    // of the name list above: a[1] is statusCode (an int) and a[8] is descending (a bool). If that
    // list is reordered, these indexes must follow it.
    csv.download = MethodEntry::Download{
        "text/csv; charset=utf-8",
        [](const core::Json& args) { return "vantrel-pages-" + FileStem(args, 0) + ".csv"; },
        [&app](const core::Json& a, const service::ByteSink& sink) -> core::Status {
          // The arguments were checked against their kinds already.
          std::string id, search, indexable, reason, scope, type, sort;
          // These defaults stand only if a read fails, and the read results are not looked at
          // here.
          int status = 0;
          bool desc = false;
          binding::Arg<std::string>::Read(a[0], id);
          binding::Arg<int>::Read(a[1], status);
          binding::Arg<std::string>::Read(a[2], search);
          binding::Arg<std::string>::Read(a[3], indexable);
          binding::Arg<std::string>::Read(a[4], reason);
          binding::Arg<std::string>::Read(a[5], scope);
          binding::Arg<std::string>::Read(a[6], type);
          binding::Arg<std::string>::Read(a[7], sort);
          binding::Arg<bool>::Read(a[8], desc);
          return app.StreamNodesCSV(id, status, search, indexable, reason, scope, type, sort, desc, sink);
        }};
    table.Add(std::move(csv));
  }
  table.Add(Bind(app, "QueryIssuesByRulePage", {"crawlID", "ruleID", "limit", "offset"}, &App::QueryIssuesByRulePage));

  // Analyses and the issue export.
  table.Add(Bind(app, "GetSiteScorecard", {"crawlID"}, &App::GetSiteScorecard));
  table.Add(Bind(app, "GetFeedbackLoopReport", {"baselineID", "currentID"}, &App::GetFeedbackLoopReport));
  table.Add(Bind(app, "GetKeywordAlignment", {"url", "title", "metaDescription", "h1", "h2s", "bodyText"},
                 &App::GetKeywordAlignment));
  // Streamed through App::StreamIssuesCSV, with the file name built from the crawl ID in argument
  // 0.
  table.Add(Downloadable(
      Bind(app, "ExportIssuesCSV", {"crawlID"}, &App::ExportIssuesCSV), "text/csv; charset=utf-8",
      [](const core::Json& args) { return "vantrel-issues-" + FileStem(args, 0) + ".csv"; }, &app, &App::StreamIssuesCSV));

  // Analyses on demand.
  table.Add(Bind(app, "GetGraphSummary", {"crawlID"}, &App::GetGraphSummary));
  table.Add(Bind(app, "GetPrioritizedTriage", {"crawlID"}, &App::GetPrioritizedTriage));
  table.Add(Bind(app, "GetCrawlBudgetReport", {"crawlID"}, &App::GetCrawlBudgetReport));
  table.Add(Bind(app, "GetGEOScore", {"crawlID"}, &App::GetGEOScore));
  table.Add(Bind(app, "CompareCrawls", {"baselineID", "currentID"}, &App::CompareCrawls));
  table.Add(Bind(app, "QueryURLChanges", {"baselineID", "currentID", "kind", "field", "limit", "offset"},
                 &App::QueryURLChanges));
  {
    // The comparison view's filtered rows as CSV.
    MethodEntry csv =
        Bind(app, "ExportURLChangesCSV", {"baselineID", "currentID", "kind", "field"}, &App::ExportURLChangesCSV);
    // The file is named after argument 1, the current crawl, not the baseline. The writer reads
    // the four strings in name-list order and streams through App::StreamURLChangesCSV.
    csv.download = MethodEntry::Download{
        "text/csv; charset=utf-8",
        [](const core::Json& args) { return "vantrel-changes-" + FileStem(args, 1) + ".csv"; },
        [&app](const core::Json& a, const service::ByteSink& sink) -> core::Status {
          std::string baseline, current, kind, field;
          binding::Arg<std::string>::Read(a[0], baseline);
          binding::Arg<std::string>::Read(a[1], current);
          binding::Arg<std::string>::Read(a[2], kind);
          binding::Arg<std::string>::Read(a[3], field);
          return app.StreamURLChangesCSV(baseline, current, kind, field, sink);
        }};
    table.Add(std::move(csv));
  }
  table.Add(Bind(app, "SimulateInternalLinks", {"crawlID", "targetURL", "count"}, &App::SimulateInternalLinks));
  table.Add(Bind(app, "GetRedirectRemediations", {"crawlID"}, &App::GetRedirectRemediations));
  table.Add(Bind(app, "GenerateMigrationRedirectMap", {"oldCrawlID", "newCrawlID"},
                 &App::GenerateMigrationRedirectMap));
  table.Add(Bind(app, "GetAIGroundingPack", {"crawlID"}, &App::GetAIGroundingPack));
  table.Add(Bind(app, "GetLLMFixPack", {"crawlID"}, &App::GetLLMFixPack));

  // Live checks: they wait on other sites, so they run apart from the
  // quick calls.
  table.Add(Slow(Bind(app, "AuditBotParity", {"url"}, &App::AuditBotParity)));
  table.Add(Slow(Bind(app, "AuditLLMsTxt", {"url"}, &App::AuditLLMsTxt)));
  table.Add(Slow(Bind(app, "RunAIVisibilityProbe",
                      {"crawlID", "apiKey", "baseURL", "modelName", "brandName", "category", "competitor"},
                      &App::RunAIVisibilityProbe)));

  // Exports.
  table.Add(Printable(Slow(Bind(app, "ExportExecutiveReport", {"crawlID"}, &App::ExportExecutiveReport)),
                      MethodEntry::Printable::kMarkdown));
  table.Add(Bind(app, "ExportDeveloperReport", {"crawlID"}, &App::ExportDeveloperReport));
  table.Add(Bind(app, "ExportLLMFixPrompt", {"crawlID"}, &App::ExportLLMFixPrompt));
  table.Add(Printable(Bind(app, "ExportManagementSlideHTML", {"baselineID", "currentID"},
                           &App::ExportManagementSlideHTML),
                      MethodEntry::Printable::kHTML));
  table.Add(Bind(app, "ExportManagementSlideMarkdown", {"baselineID", "currentID"},
                 &App::ExportManagementSlideMarkdown));
  table.Add(Printable(Slow(Bind(app, "ExportProspectTeardownHTML",
                                {"crawlID", "agencyName", "clientName", "contactEmail", "bookingURL", "reportURL"},
                                &App::ExportProspectTeardownHTML)),
                      MethodEntry::Printable::kHTML));
  table.Add(Slow(Bind(app, "ExportColdOutreachEmail",
                      {"crawlID", "agencyName", "clientName", "contactEmail", "bookingURL", "reportURL"},
                      &App::ExportColdOutreachEmail)));
  table.Add(Bind(app, "ExportLeadCaptureWidgetHTML",
                 {"crawlID", "agencyName", "clientName", "contactEmail", "bookingURL", "reportURL", "webhookURL"},
                 &App::ExportLeadCaptureWidgetHTML));
  table.Add(Printable(Bind(app, "ExportCompetitorShowdownHTML",
                           {"crawlID", "competitorCrawlID", "agencyName", "clientName", "contactEmail",
                            "bookingURL", "reportURL"},
                           &App::ExportCompetitorShowdownHTML),
                      MethodEntry::Printable::kHTML));
  // A fixed file name and no streaming writer, so the download is the text the bound call returns.
  table.Add(Downloadable(Bind(app, "ExportCleanSitemapXML", {"crawlID"}, &App::ExportCleanSitemapXML),
                         "application/xml; charset=utf-8", [](const core::Json&) { return "sitemap.xml"; }));
  // Streamed through App::StreamCrawlJSON rather than built whole by ExportCrawlJSON.
  table.Add(Downloadable(
      Bind(app, "ExportCrawlJSON", {"crawlID"}, &App::ExportCrawlJSON), "application/json",
      [](const core::Json& args) { return "vantrel-crawl-" + FileStem(args, 0) + ".json"; }, &app, &App::StreamCrawlJSON));
  table.Add(Bind(app, "ExportEntityGroundingHTML", {"crawlID"}, &App::ExportEntityGroundingHTML));
  table.Add(Bind(app, "ExportLLMsFullTxt", {"crawlID"}, &App::ExportLLMsFullTxt));
  table.Add(Bind(app, "GenerateLLMsTxt", {"crawlID"}, &App::GenerateLLMsTxt));
  // No streaming writer: the rules come back whole from the bound call, named by the format
  // argument.
  table.Add(Downloadable(
      Bind(app, "ExportMigrationRules", {"oldCrawlID", "newCrawlID", "format"}, &App::ExportMigrationRules),
      "text/plain; charset=utf-8", MigrationFileName));
}

// Decided at compile time: any build that is neither Apple nor Windows reports "linux".
std::string ShellHooks::Platform() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

// The window shell's entries are bound to the hooks object and take the "shell." prefix in their
// names.
void RegisterShellMethods(ShellHooks& hooks, MethodTable& table) {
  table.Add(Bind(hooks, "shell.SetTheme", {"theme"}, &ShellHooks::SetTheme));
  table.Add(Bind(hooks, "shell.SetBackgroundColour", {"red", "green", "blue", "alpha"},
                 &ShellHooks::SetBackgroundColour));
  table.Add(Bind(hooks, "shell.Platform", &ShellHooks::Platform));
}

}  // namespace vantrel::app
