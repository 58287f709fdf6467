// Calls by name with positional JSON arguments, as the bridge makes them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app.h"

namespace vantrel::app {
namespace {

// Each case goes through the table the way the bridge calls it, and every case must fail. The
// message shows which check stopped it: the method lookup, the array check, the argument count or
// an argument's type.
TEST(MethodTableTest, ArgumentsAreCheckedBeforeTheMethodRuns) {
  App app;
  // In this test, a call that passes every argument check ends with "store not initialized", which
  // tells an accepted call from a rejected one.
  app.startup({}, nullptr);
  MethodTable table;
  RegisterAppMethods(app, table);
  // One call by method name with its positional JSON arguments and the message expected back.
  struct Case {
    std::string method;
    core::Json args;
    std::string error;  // "" when the call reaches the method (which then needs the store)
  } cases[] = {
      {"NoSuchMethod", core::Json::array(), "unknown method NoSuchMethod"},
      {"startcrawl", {"a", 1, 1, 1}, "unknown method startcrawl"},
      {"GetCrawlSummary", core::Json::object(), "arguments must be a JSON array"},
      {"GetCrawlSummary", {"a", "b"}, "GetCrawlSummary takes 1 arguments (crawlID), got 2"},
      {"GetCrawlSummary", {7}, "GetCrawlSummary: argument 1 (crawlID) must be a string"},
      {"QueryNodes", {"c", "200", "", 10, 0}, "QueryNodes: argument 2 (statusCode) must be a whole number"},
      {"QueryNodes", {"c", 200, "", 10.5, 0}, "QueryNodes: argument 4 (limit) must be a whole number"},
      {"QueryNodes", {"c", 200, "", 1e12, 0}, "QueryNodes: argument 4 (limit) must be a whole number"},
      {"StartCrawlWithOptions", {"a", 1, 1, 1, "yes", false, ""},
       "StartCrawlWithOptions: argument 5 (includeSubdomains) must be true or false"},
      // The scope is checked before the store is needed.
      {"StartCrawlWithScope", {"a", 1, 1, 1, false, false, "", {{"maxDepth", "deep"}}},
       "scope: maxDepth must be a whole number"},
      {"StartCrawlWithScope", {"a", 1, 1, 1, false, false, "", nullptr}, "database store is not initialized"},
      {"GetKeywordAlignment", {"u", "t", "m", "h", "not a list", "b"},
       "GetKeywordAlignment: argument 5 (h2s) must be a list of strings"},
      {"GetKeywordAlignment", {"u", "t", "m", "h", {"ok", 3}, "b"},
       "GetKeywordAlignment: argument 5 (h2s) must be a list of strings"},
      // Integral floats, nulls and missing trailing arguments are accepted.
      {"QueryNodes", {"c", 200.0, nullptr, 10, 0}, ""},
      {"QueryNodes", {"c"}, ""},
  };
  for (const auto& c : cases) {
    auto r = table.Call(c.method, c.args);
    // An argument error and the missing store both fail the call, so every case must fail.
    ASSERT_FALSE(r) << c.method;
    // The null-scope StartCrawlWithScope case expects a different text, "database store is not
    // initialized", so it names its error instead of leaving it empty.
    EXPECT_EQ(r.error().Message(), c.error.empty() ? "store not initialized" : c.error) << c.method << c.args.dump();
  }
}

TEST(MethodTableTest, EveryMethodIsListedWithItsArguments) {
  App app;
  // No startup here: listing the methods and the two shell calls below need no store.
  MethodTable table;
  RegisterAppMethods(app, table);
  ShellHooks hooks;
  RegisterShellMethods(hooks, table);
  // The 65 names cover the app methods and the shell methods together, so adding or removing
  // either kind changes this count.
  EXPECT_EQ(table.Names().size(), 65u);
  // Argument names are compared as whole ordered lists, so a renamed or reordered parameter fails.
  const std::pair<const char*, std::vector<std::string>> kArgs[] = {
      {"StartStagingCrawl", {"url", "maxURLs", "concurrency", "requestsPerSecond", "username", "password"}},
      {"RunAIVisibilityProbe", {"crawlID", "apiKey", "baseURL", "modelName", "brandName", "category", "competitor"}},
      {"ExportLeadCaptureWidgetHTML",
       {"crawlID", "agencyName", "clientName", "contactEmail", "bookingURL", "reportURL", "webhookURL"}},
      {"ExportCompetitorShowdownHTML",
       {"crawlID", "competitorCrawlID", "agencyName", "clientName", "contactEmail", "bookingURL", "reportURL"}},
      {"ExportMigrationRules", {"oldCrawlID", "newCrawlID", "format"}},
      {"SimulateInternalLinks", {"crawlID", "targetURL", "count"}},
      {"GetRedirectChains", {"crawlID", "limit", "offset"}},
      {"GetCanonicalisedPages", {"crawlID", "limit", "offset"}},
      {"GetDuplicateGroups", {"crawlID", "limit", "offset"}},
      {"QueryURLChanges", {"baselineID", "currentID", "kind", "field", "limit", "offset"}},
  };
  for (const auto& [name, args] : kArgs) {
    const MethodEntry* entry = table.Find(name);
    // Find returns null for an unknown name, and the assertion stops before it is dereferenced.
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->args, args) << name;
  }
  // The live checks run apart from the quick calls; the large exports can
  // be downloaded, the pages printed.
  for (const char* slow : {"AuditBotParity", "AuditLLMsTxt", "RunAIVisibilityProbe", "ExportExecutiveReport"}) {
    // The slow flag marks the methods run apart from the quick calls.
    EXPECT_TRUE(table.Find(slow)->slow) << slow;
  }
  EXPECT_FALSE(table.Find("QueryNodes")->slow);
  for (const char* d : {"ExportCrawlJSON", "ExportIssuesCSV", "ExportCleanSitemapXML", "ExportMigrationRules",
                        "ExportURLChangesCSV"}) {
    // A set download value marks an export that can be downloaded.
    EXPECT_TRUE(table.Find(d)->download.has_value()) << d;
  }
  // Shell methods are registered under the "shell." prefix and take a JSON array like the app
  // methods.
  auto platform = table.Call("shell.Platform", core::Json::array());
  ASSERT_TRUE(platform);
  EXPECT_EQ(*platform, "linux");
  auto done = table.Call("shell.SetBackgroundColour", {15, 23, 42, 255});
  ASSERT_TRUE(done);
  // The call succeeds with JSON null as its result rather than a value.
  EXPECT_TRUE(done->is_null());
}

}  // namespace
}  // namespace vantrel::app
