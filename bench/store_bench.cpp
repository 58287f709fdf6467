// Store write throughput (rows/s for node, edge and issue batches), the
// deferred cost of edge writes (moving pending edges into the indexed
// table) and the whole-crawl reads on a crawl of 1,000,000 edges. Each
// benchmark works on a real database file in a temporary directory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/hash.h"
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
  std::string Path() const { return dir_ + "/bench.db"; }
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

// Writes rows in batches of state.range(0). `finish` runs inside the timing
// after the last batch, for work a store defers (edges still pending).
template <typename Make, typename Save, typename Finish>
void RunBatches(benchmark::State& state, Make make, Save save, Finish finish) {
  TempStore t;
  const int64_t batch = state.range(0);
  int64_t next = 0;
  int64_t done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<decltype(make(0))> rows;
    rows.reserve(static_cast<size_t>(batch));
    for (int64_t i = 0; i < batch; ++i) rows.push_back(make(next++));
    state.ResumeTiming();
    if (!save(*t.store, rows)) state.SkipWithError("batch failed");
    if (++done == static_cast<int64_t>(state.max_iterations) && !finish(*t.store)) state.SkipWithError("finish failed");
  }
  state.SetItemsProcessed(next);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(next), benchmark::Counter::kIsRate);
}

template <typename Make, typename Save>
void RunBatches(benchmark::State& state, Make make, Save save) {
  RunBatches(state, make, save, [](SQLiteStore&) { return true; });
}

void BM_SaveNodesBatch(benchmark::State& state) {
  RunBatches(state, MakeNode, [](SQLiteStore& s, const std::vector<CrawlNode>& r) { return s.SaveNodesBatch(bg, r).has_value(); });
}
// 1,000,000 edges; the timing includes moving every one of them into the
// indexed table (the automatic moves and, at the end, the rest).
void BM_SaveEdgesBatch(benchmark::State& state) {
  RunBatches(
      state, MakeEdge,
      [](SQLiteStore& s, const std::vector<CrawlEdge>& r) { return s.SaveEdgesBatch(bg, r).has_value(); },
      // A small read, which first moves whatever is still pending.
      [](SQLiteStore& s) { return s.GetOutlinks(bg, "crawl_bench", PageURL(0), 10).has_value(); });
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
    // Moves the last pending edges now, so the timed reads only read.
    (void)store->store->GetSummary(bg, "crawl_bench");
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

// A crawl's whole edge load: 1,100,000 edges in batches of 1,000, with the
// merges SaveEdgesBatch does on its own, then the first read (a small one),
// which merges the rest.
void BM_EdgesWriteThenFirstRead_1M1(benchmark::State& state) {
  constexpr int64_t kEdges = 1'100'000;
  for (auto _ : state) {
    state.PauseTiming();
    TempStore t;
    std::vector<std::vector<CrawlEdge>> batches;
    for (int64_t start = 0; start < kEdges; start += 1000) {
      auto& b = batches.emplace_back();
      for (int64_t i = start; i < start + 1000; ++i) b.push_back(MakeEdge(i));
    }
    state.ResumeTiming();
    // Batches that end on a multiple of 200,000 rows also merge (the
    // store's automatic merge point); the others only append.
    double append_s = 0;
    int64_t append_rows = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < batches.size(); ++i) {
      auto b0 = std::chrono::steady_clock::now();
      if (!t.store->SaveEdgesBatch(bg, batches[i])) state.SkipWithError("batch failed");
      if ((i + 1) * 1000 % 200'000 != 0) {
        append_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count();
        append_rows += 1000;
      }
    }
    auto t1 = std::chrono::steady_clock::now();
    auto links = t.store->GetOutlinks(bg, "crawl_bench", PageURL(0), 10);
    auto t2 = std::chrono::steady_clock::now();
    state.PauseTiming();
    auto sum = t.store->GetSummary(bg, "crawl_bench");
    if (!links || !sum || sum->TotalEdges != kEdges) state.SkipWithError("edges missing");
    state.counters["write_rows_per_s"] = kEdges / std::chrono::duration<double>(t1 - t0).count();
    state.counters["append_rows_per_s"] = static_cast<double>(append_rows) / append_s;
    state.counters["first_read_ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count();
    state.ResumeTiming();
  }
}

// Writes n edges straight into the pending table, as a run that ended
// without closing the store leaves them.
void WritePending(const std::string& path, int64_t first, int64_t n) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO crawl_edges_pending (crawl_id, source_url, target_url, source_hash, target_hash, "
                     "anchor_text, rel, position, is_internal) VALUES (?, ?, ?, ?, ?, ?, '', ?, ?)",
                     -1, &st, nullptr);
  for (int64_t i = first; i < first + n; ++i) {
    CrawlEdge e = MakeEdge(i);
    sqlite3_bind_text(st, 1, e.CrawlID.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, e.SourceURL.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, e.TargetURL.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, core::URLHash(e.SourceURL));
    sqlite3_bind_int64(st, 5, core::URLHash(e.TargetURL));
    sqlite3_bind_text(st, 6, e.AnchorText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 7, e.Position);
    sqlite3_bind_int64(st, 8, e.IsInternal ? 1 : 0);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The move of 1,000,000 pending edges into crawl_edges holding
// state.range(0) edges already, timed as the open that finds them.
void BM_MergePendingEdges_1M(benchmark::State& state) {
  for (auto _ : state) {
    TempStore t;
    t.store.reset();
    const int64_t existing = state.range(0);
    if (existing > 0) {
      WritePending(t.Path(), 0, existing);
      t.store = std::move(*SQLiteStore::Open(t.Path()));
      t.store.reset();
    }
    WritePending(t.Path(), existing, 1'000'000);
    auto t0 = std::chrono::steady_clock::now();
    auto opened = SQLiteStore::Open(t.Path());
    auto t1 = std::chrono::steady_clock::now();
    if (!opened) state.SkipWithError("open failed");
    t.store = std::move(*opened);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    state.counters["merged_rows_per_s"] = 1e6 / std::chrono::duration<double>(t1 - t0).count();
  }
}

}  // namespace

BENCHMARK(BM_SaveNodesBatch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_SaveEdgesBatch)->Arg(100)->Iterations(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveEdgesBatch)->Arg(1000)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveIssuesBatch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_EdgesWriteThenFirstRead_1M1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MergePendingEdges_1M)->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_GetAllInternalEdges_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetSummary_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
