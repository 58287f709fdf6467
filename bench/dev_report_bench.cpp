// The developer action report and the management slides of a
// 100,000-page crawl with 20,000 issues, from records already in memory
// (what the exports do after loading the crawl):
//
//   build-bench/bench/dev_report_bench
//
// - DeveloperReport: GenerateDeveloperActionReport over 100,000 nodes
//   (server errors, missing routes, redirects, empty shells among them),
//   1,000,000 internal links (some to broken pages) plus the redirects, and
//   20,000 issues across 50 route directories.
// - ManagementSlideMarkdown / ManagementSlideHTML: each form built from the
//   feedback-loop report of that crawl against a verification crawl of the
//   same size.
// - FeedbackLoopAndBothSlides: EvaluateFeedbackLoop over both crawls, then
//   both forms, as one slide export does after loading.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "analysis/feedback_loop.h"
#include "analysis/scorecard.h"
#include "export/dev_report.h"
#include "export/management_slide.h"

namespace {

using namespace vantrel;

constexpr int kPages = 100'000;
constexpr int kIssues = 20'000;
constexpr int kLinksPerPage = 10;

std::string PageURL(int i) {
  return "https://www.example-shop.test/section-" + std::to_string(i % 50) + "/item-" + std::to_string(i) + "/";
}

struct Crawl {
  std::vector<db::CrawlNode> nodes;
  std::vector<db::CrawlEdge> edges;
  std::vector<db::AuditIssue> issues;
  analysis::SiteScorecard card;
};

// One page in 200 answers 5xx, one in 50 is missing, one in 33 redirects
// (every third of them through a second hop), one in 20 is an empty shell.
// In the verification crawl a third of the broken pages are mended and the
// issues shift: some rules fixed, some reduced, some new.
Crawl MakeCrawl(bool verification) {
  Crawl c;
  c.nodes.reserve(kPages);
  for (int i = 0; i < kPages; ++i) {
    db::CrawlNode n;
    n.URL = PageURL(i);
    n.NormalizedURL = n.URL;
    n.StatusCode = 200;
    if (i % 200 == 7) n.StatusCode = 503;
    if (i % 50 == 3 && !(verification && i % 150 == 3)) n.StatusCode = 404;
    if (i % 33 == 5) n.StatusCode = 301;
    n.IsIndexable = n.StatusCode == 200;
    n.VisibleWordCount = i % 20 == 11 ? 12 : 420;
    n.ResponseTimeMs = 80 + i % 400;
    n.Depth = 1 + i % 6;
    n.LinkScore = static_cast<double>(i % 100);
    c.nodes.push_back(std::move(n));
  }
  c.edges.reserve(static_cast<size_t>(kPages) * kLinksPerPage + kPages / 30);
  for (int i = 0; i < kPages; ++i) {
    for (int l = 0; l < kLinksPerPage; ++l) {
      db::CrawlEdge e;
      e.SourceURL = PageURL(i);
      // Navigation and footer links repeat sitewide; body links vary.
      // One menu entry points at a missing page on every page.
      const int target = l == 1 ? 1'003 : l < 4 ? l * 1'009 : (i * 7 + l * 13'001) % kPages;
      e.TargetURL = PageURL(target);
      e.AnchorText = l < 4 ? "Menu entry " + std::to_string(l) : "Read about item " + std::to_string(target);
      e.Position = l < 3 ? 2 : l == 3 ? 5 : 3;
      e.IsInternal = true;
      c.edges.push_back(std::move(e));
    }
  }
  for (int i = 5; i < kPages; i += 33) {
    db::CrawlEdge e;
    e.SourceURL = PageURL(i);
    e.TargetURL = i % 3 == 0 ? PageURL(i) + "moved/" : PageURL(i + 1);
    e.Rel = "redirect";
    e.IsInternal = true;
    c.edges.push_back(e);
    if (i % 3 == 0) {
      e.SourceURL = e.TargetURL;
      e.TargetURL = PageURL(i + 1);
      c.edges.push_back(std::move(e));
    }
  }
  static const char* const kRules[][3] = {
      {"TITLE_TOO_SHORT", "metadata", "warning"},    {"META_DESC_MISSING", "metadata", "warning"},
      {"H1_MISSING", "metadata", "warning"},         {"CANONICAL_MISSING", "canonicals", "warning"},
      {"HTTP_4XX", "indexability", "critical"},      {"SCHEMA_INVALID", "schema", "warning"},
      {"SLOW_RESPONSE", "performance", "info"},      {"BROKEN_LINK", "links", "warning"},
      {"DUPLICATE_TITLE", "metadata", "warning"},    {"GEO_THIN_CONTENT", "metadata", "info"},
  };
  constexpr int kRuleCount = sizeof(kRules) / sizeof(kRules[0]);
  c.issues.reserve(kIssues);
  for (int i = 0; i < kIssues; ++i) {
    // The verification crawl drops the first rule and half of the second.
    int rule = i % kRuleCount;
    if (verification && (rule == 0 || (rule == 1 && i % 2 == 0))) rule = 9 - (i % 3);
    db::AuditIssue issue;
    issue.URL = PageURL(i * 5);
    issue.RuleID = kRules[rule][0];
    issue.Category = kRules[rule][1];
    issue.Severity = kRules[rule][2];
    issue.Message = std::string(kRules[rule][0]) + " on item " + std::to_string(i * 5);
    issue.ImpactScore = static_cast<double>(i % 100);
    c.issues.push_back(std::move(issue));
  }
  c.card = analysis::ComputeSiteScorecard(verification ? "crawl_2" : "crawl_1", c.nodes, c.edges, c.issues);
  return c;
}

const Crawl& Baseline() {
  static const Crawl c = MakeCrawl(false);
  return c;
}

const Crawl& Verification() {
  static const Crawl c = MakeCrawl(true);
  return c;
}

analysis::FeedbackLoopReport Loop() {
  const Crawl& b = Baseline();
  const Crawl& v = Verification();
  return analysis::EvaluateFeedbackLoop("www.example-shop.test", &b.card, &v.card, b.nodes, v.nodes, b.edges, v.edges,
                                        b.issues, v.issues);
}

void BM_DeveloperReport(benchmark::State& state) {
  const Crawl& c = Baseline();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string report = exports::GenerateDeveloperActionReport(&c.card, c.nodes, c.edges, c.issues);
    bytes = report.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["nodes"] = static_cast<double>(c.nodes.size());
  state.counters["edges"] = static_cast<double>(c.edges.size());
  state.counters["issues"] = static_cast<double>(c.issues.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DeveloperReport)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->UseRealTime();

template <std::string (*Build)(const analysis::FeedbackLoopReport*)>
void BM_Slide(benchmark::State& state) {
  const analysis::FeedbackLoopReport report = Loop();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string slide = Build(&report);
    bytes = slide.size();
    benchmark::DoNotOptimize(slide);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["tasks"] = static_cast<double>(report.VerifiedWins.size() + report.RemainingPriorities.size());
}
BENCHMARK(BM_Slide<exports::GenerateManagementSlideMarkdown>)
    ->Name("BM_ManagementSlideMarkdown")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Slide<exports::GenerateManagementSlideHTML>)
    ->Name("BM_ManagementSlideHTML")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FeedbackLoopAndBothSlides(benchmark::State& state) {
  Baseline();
  Verification();
  for (auto _ : state) {
    const analysis::FeedbackLoopReport report = Loop();
    std::string md = exports::GenerateManagementSlideMarkdown(&report);
    std::string html = exports::GenerateManagementSlideHTML(&report);
    benchmark::DoNotOptimize(md);
    benchmark::DoNotOptimize(html);
  }
}
BENCHMARK(BM_FeedbackLoopAndBothSlides)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
