// The MCP tools that read one large stored crawl, as an agent calls them:
// one tools/call line through MCPServer::ProcessLine against a real SQLite
// file holding a crawl of 100,000 pages (a million links, 200,000 issues).
// Reports the time per answer.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlite_store.h"
#include "mcp/mcp.h"

using namespace vantrel;

namespace {

// Shared by the writes and every tool call.
const core::Context bg = core::Context::Background();

// 100,000 pages with 10 links each give 1,000,000 edges, and two issues per page give 200,000
// issues.
constexpr int kPages = 100'000;
constexpr int kLinksPerPage = 10;
// 5,000 pages per save round, so 20 rounds.
constexpr int kRowsPerBatch = 5'000;
constexpr const char* kCrawl = "crawl_large";

// The section is page % 500. For example, page 50007 gives section-7/page-50007, the URL asked for
// further down.
std::string URLOf(int page) { return fmt::format("https://big-site.test/section-{}/page-{}", page % 500, page); }

// Appends one node, ten links and two issues for the page.
void FillPage(int page, std::vector<db::CrawlNode>& nodes, std::vector<db::CrawlEdge>& edges,
              std::vector<db::AuditIssue>& issues) {
  db::CrawlNode& n = nodes.emplace_back();
  n.CrawlID = kCrawl;
  n.URL = n.NormalizedURL = URLOf(page);
  // Every 50th page is 404, which makes 2,000 pages.
  n.StatusCode = page % 50 == 0 ? 404 : 200;
  n.Title = fmt::format("Page {} of a very large site", page);
  n.H1 = fmt::format("Heading {}", page);
  // Only page 0 sits at depth 0; the others cycle through depths 1 to 6.
  n.Depth = page == 0 ? 0 : 1 + page % 6;
  n.IsIndexable = n.StatusCode == 200;
  n.LinkScore = (page * 37) % 100;
  for (int k = 1; k <= kLinksPerPage; ++k) {
    // For example, page 2 with k = 1 links to page 69. Targets wrap within the 100,000 pages.
    edges.push_back({.CrawlID = kCrawl, .SourceURL = n.URL, .TargetURL = URLOf((page * 31 + k * 7) % kPages),
                     .AnchorText = "more", .IsInternal = true});
  }
  // A warning plus a critical issue on 404 pages, or an info issue otherwise. Both issues share
  // the page's rule and impact.
  for (const char* severity : {db::IssueSeverity::kWarning, page % 50 == 0 ? db::IssueSeverity::kCritical
                                                                           : db::IssueSeverity::kInfo}) {
    db::AuditIssue& i = issues.emplace_back();
    i.CrawlID = kCrawl;
    i.URL = n.URL;
    i.Category = db::IssueCategory::kMetadata;
    i.Severity = severity;
    i.RuleID = page % 50 == 0 ? "STATUS_4XX" : "TITLE_TOO_SHORT";
    i.ImpactScore = (page * 13) % 100;
  }
}

// The stored crawl, written once for all benchmarks of the run.
struct LargeCrawl {
  LargeCrawl() {
    std::string dir_template = (std::filesystem::temp_directory_path() / "vantrel_mcp_bench_XXXXXX").string();
    dir = mkdtemp(dir_template.data());
    store = std::move(*db::NewSQLiteStore(dir + "/bench.db"));
    // Each round saves nodes, edges and issues together.
    for (int start = 0; start < kPages; start += kRowsPerBatch) {
      std::vector<db::CrawlNode> nodes;
      std::vector<db::CrawlEdge> edges;
      std::vector<db::AuditIssue> issues;
      for (int page = start; page < start + kRowsPerBatch; ++page) FillPage(page, nodes, edges, issues);
      (void)store->SaveNodesBatch(bg, nodes);
      (void)store->SaveEdgesBatch(bg, edges);
      (void)store->SaveIssuesBatch(bg, issues);
    }
    (void)store->GetSummary(bg, kCrawl);  // moves the pending links before anything is timed
    // The server is created only after all data is written and settled.
    server = mcp::NewMCPServer(store.get());
  }
  ~LargeCrawl() {
    // The server was given the store's raw pointer, so it is destroyed first.
    server.reset();
    store.reset();
    std::filesystem::remove_all(dir);
  }

  std::string dir;
  std::unique_ptr<db::Store> store;
  std::unique_ptr<mcp::MCPServer> server;
};

// Built on the first benchmark's call and destroyed at program exit.
LargeCrawl& Crawl() {
  static LargeCrawl crawl;
  return crawl;
}

void CallTool(benchmark::State& state, const std::string& name, const std::string& arguments) {
  auto& crawl = Crawl();
  // The same JSON-RPC line with id 1 is sent on every iteration.
  const std::string line = fmt::format(R"({{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})",
                                       name, arguments);
  size_t bytes = 0;
  for (auto _ : state) {
    auto answer = crawl.server->ProcessLine(bg, line);
    // Any answer lacking the exact text "isError":false counts as a failure and ends the
    // benchmark.
    if (!answer || answer->find("\"isError\":false") == std::string::npos) {
      state.SkipWithError("the tool failed");
      return;
    }
    bytes = answer->size();
  }
  // Size of the last answer.
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_QueryCrawlIssues_Default(benchmark::State& state) {
  // Only the crawl is given, so the tool's own default filters and limit apply.
  CallTool(state, "query_crawl_issues", R"({"crawl_id":"crawl_large"})");
}
void BM_QueryCrawlIssues_Filtered(benchmark::State& state) {
  // Narrows to critical metadata issues, which only the 404 pages carry.
  CallTool(state, "query_crawl_issues",
           R"({"crawl_id":"crawl_large","severity":"critical","category":"metadata","min_impact":50,"limit":500})");
}
void BM_GetSiteGraphSummary(benchmark::State& state) {
  CallTool(state, "get_site_graph_summary", R"({"crawl_id":"crawl_large"})");
}
void BM_GetURLAuditDetails(benchmark::State& state) {
  // Looks up a page that exists in the stored crawl.
  CallTool(state, "get_url_audit_details",
           R"({"crawl_id":"crawl_large","url":"https://big-site.test/section-7/page-50007"})");
}

}  // namespace

// All four are timed in wall-clock milliseconds.
BENCHMARK(BM_QueryCrawlIssues_Default)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueryCrawlIssues_Filtered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetSiteGraphSummary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetURLAuditDetails)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
