// Store write throughput (rows/s for node, edge and issue batches) and the
// whole-crawl reads on a crawl of 1,000,000 edges. Each benchmark works on
// a real database file in a temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "db/sqlite_store.h"

using namespace vantrel;
using namespace vantrel::db;

namespace {

const core::Context bg = core::Context::Background();

class TempStore {
 public:
  TempStore() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel_bench_XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    store = std::move(*SQLiteStore::Open(dir_ + "/bench.db"));
  }
  ~TempStore() {
    store.reset();
    std::filesystem::remove_all(dir_);
  }
  std::unique_ptr<SQLiteStore> store;

 private:
  std::string dir_;
};

std::string PageURL(int64_t i) { return "https://www.example-shop.test/category/item-" + std::to_string(i) + "/"; }

CrawlNode MakeNode(int64_t i) {
  CrawlNode n;
  n.CrawlID = "crawl_bench";
  n.URL = PageURL(i);
  n.NormalizedURL = n.URL;
  n.StatusCode = 200;
  n.StatusText = "200 OK";
  n.ContentType = "text/html; charset=utf-8";
  n.Title = "Item " + std::to_string(i) + " | Example Shop - quality goods delivered";
  n.TitleCount = 1;
  n.TitlePixelWidth = 410;
  n.MetaDescription = "Buy item " + std::to_string(i) + " at the best price with free delivery and easy returns.";
  n.MetaDescCount = 1;
  n.H1 = "Item " + std::to_string(i);
  n.H1Count = 1;
  n.Depth = 3;
  n.SizeBytes = 31000;
  n.ResponseTimeMs = 42;
  n.IsIndexable = true;
  n.ContentHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  n.SimHash = i * 7919;
  return n;
}

CrawlEdge MakeEdge(int64_t i) {
  CrawlEdge e;
  e.CrawlID = "crawl_bench";
  e.SourceURL = PageURL(i / 40);
  e.TargetURL = PageURL(i % 25000);
  e.AnchorText = "Item " + std::to_string(i % 25000);
  e.Position = 1;
  e.IsInternal = i % 10 != 0;
  return e;
}

AuditIssue MakeIssue(int64_t i) {
  AuditIssue is;
  is.CrawlID = "crawl_bench";
  is.URL = PageURL(i);
  is.Category = IssueCategory::kMetadata;
  is.Severity = IssueSeverity::kWarning;
  is.RuleID = "TITLE_TOO_LONG";
  is.Message = "Title too long";
  is.Details = "Title is 72 characters";
  return is;
}

template <typename Make, typename Save>
void RunBatches(benchmark::State& state, Make make, Save save) {
  TempStore t;
  const int64_t batch = state.range(0);
  int64_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<decltype(make(0))> rows;
    rows.reserve(static_cast<size_t>(batch));
    for (int64_t i = 0; i < batch; ++i) rows.push_back(make(next++));
    state.ResumeTiming();
    if (!save(*t.store, rows)) state.SkipWithError("batch failed");
  }
  state.SetItemsProcessed(next);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(next), benchmark::Counter::kIsRate);
}

void BM_SaveNodesBatch(benchmark::State& state) {
  RunBatches(state, MakeNode, [](SQLiteStore& s, const std::vector<CrawlNode>& r) { return s.SaveNodesBatch(bg, r).has_value(); });
}
void BM_SaveEdgesBatch(benchmark::State& state) {
  RunBatches(state, MakeEdge, [](SQLiteStore& s, const std::vector<CrawlEdge>& r) { return s.SaveEdgesBatch(bg, r).has_value(); });
}
void BM_SaveIssuesBatch(benchmark::State& state) {
  RunBatches(state, MakeIssue, [](SQLiteStore& s, const std::vector<AuditIssue>& r) { return s.SaveIssuesBatch(bg, r).has_value(); });
}

// One crawl of 25,000 pages and 1,000,000 edges (90% internal), built once.
TempStore& BigCrawl() {
  static TempStore* t = [] {
    auto* store = new TempStore();
    for (int64_t start = 0; start < 25000; start += 5000) {
      std::vector<CrawlNode> nodes;
      for (int64_t i = start; i < start + 5000; ++i) nodes.push_back(MakeNode(i));
      (void)store->store->SaveNodesBatch(bg, nodes);
    }
    for (int64_t start = 0; start < 1'000'000; start += 10000) {
      std::vector<CrawlEdge> edges;
      for (int64_t i = start; i < start + 10000; ++i) edges.push_back(MakeEdge(i));
      (void)store->store->SaveEdgesBatch(bg, edges);
    }
    return store;
  }();
  return *t;
}

void BM_GetAllInternalEdges_1M(benchmark::State& state) {
  auto& t = BigCrawl();
  size_t n = 0;
  for (auto _ : state) {
    auto edges = t.store->GetAllInternalEdges(bg, "crawl_bench");
    n = edges ? edges->size() : 0;
    benchmark::DoNotOptimize(n);
  }
  state.counters["edges"] = static_cast<double>(n);
}

void BM_GetSummary_1M(benchmark::State& state) {
  auto& t = BigCrawl();
  for (auto _ : state) {
    auto s = t.store->GetSummary(bg, "crawl_bench");
    benchmark::DoNotOptimize(s);
  }
}

}  // namespace

BENCHMARK(BM_SaveNodesBatch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_SaveEdgesBatch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_SaveIssuesBatch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_GetAllInternalEdges_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetSummary_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
