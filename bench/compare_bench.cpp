// Comparing two stored crawls of 100,000 pages each, as the desktop and the
// agents do it: load both crawls from a real SQLite file (nodes, and for the
// feedback loop the internal links and issues too), then CompareCrawls and
// EvaluateFeedbackLoop. Reports the time per run and the process's peak RSS.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/compare_crawls.h"
#include "analysis/feedback_loop.h"
#include "analysis/scorecard.h"
#include "db/sqlite_store.h"

using namespace vantrel;

namespace {

// Every store call in this file runs under this one background context.
const core::Context bg = core::Context::Background();

// The baseline crawl has 100,000 pages. At 10 links per page both crawls store 1,000,000 internal
// links.
constexpr int64_t kPages = 100'000;
constexpr int64_t kLinksPerPage = 10;
// Rows per save call: 10 node batches for the baseline, 11 for the current crawl, and 10 edge
// batches of 100,000 each.
constexpr int64_t kBatch = 10'000;

std::string PageURL(int64_t i) {
  // Spreads pages over 200 categories while the item number keeps each URL distinct. For example,
  // i = 12345 gives category-145/item-12345/.
  return "https://www.example-shop.test/category-" + std::to_string(i % 200) + "/item-" + std::to_string(i) + "/";
}

// The current crawl differs from the baseline in a few percent of pages:
// some gone, some new, some broken, retitled, weaker or noindexed.
bool Gone(int64_t i, bool current) { return current && i < kPages && i % 100 == 0; }

// Baseline nodes are all 200, indexable and plainly titled. In the current crawl, multiples of 97
// turn 404, of 89 get a retitle, of 79 lose indexability, and of 83 lose link score.
db::CrawlNode MakeNode(const std::string& crawl_id, int64_t i, bool current) {
  db::CrawlNode n;
  n.CrawlID = crawl_id;
  n.URL = PageURL(i);
  n.NormalizedURL = n.URL;
  n.StatusCode = current && i % 97 == 0 ? 404 : 200;
  n.StatusText = "OK";
  n.ContentType = "text/html; charset=utf-8";
  n.Title = "Item " + std::to_string(i) + " | Example Shop - quality goods delivered";
  if (current && i % 89 == 0) n.Title += " (new)";
  n.TitleCount = 1;
  n.MetaDescription = "Buy item " + std::to_string(i) + " at the best price with free delivery and easy returns.";
  n.MetaDescCount = 1;
  n.H1 = "Item " + std::to_string(i);
  n.H1Count = 1;
  n.Canonical = n.URL;
  n.CanonicalCount = 1;
  n.Depth = 3;
  n.SizeBytes = 31000;
  n.ResponseTimeMs = 42;
  n.IsIndexable = n.StatusCode == 200 && !(current && i % 79 == 0);
  // The reason follows IsIndexable alone, so a 404 page also gets "Meta Noindex".
  n.IndexabilityReason = n.IsIndexable ? "Indexable" : "Meta Noindex";
  // Every node carries the same content hash.
  n.ContentHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  n.SimHash = i * 7919;
  // The score cycles 0.0 to 99.9 with i % 1000. In the current crawl, i = 83 drops from 8.3 to
  // -11.7.
  n.LinkScore = static_cast<double>(i % 1000) / 10.0 - (current && i % 83 == 0 ? 20 : 0);
  return n;
}

// Edge i leaves page i / 10 and points at page (i * 7919) % kPages. For example, i = 13 links page
// 1 to page 2947. Edges ignore `current`, so both crawls store the same links, including links to
// and from pages missing from the current crawl.
db::CrawlEdge MakeEdge(const std::string& crawl_id, int64_t i) {
  db::CrawlEdge e;
  e.CrawlID = crawl_id;
  e.SourceURL = PageURL(i / kLinksPerPage);
  e.TargetURL = PageURL((i * 7919) % kPages);
  e.AnchorText = "Item " + std::to_string((i * 7919) % kPages);
  e.Position = i % 7;
  e.IsInternal = true;
  return e;
}

// Two findings per page over six rules; the current crawl has fixed half
// of one rule's findings and a third of another's.
void AddIssues(std::vector<db::AuditIssue>& out, const std::string& crawl_id, int64_t i, bool current) {
  static const char* kRules[] = {"TITLE_TOO_LONG", "META_DESC_MISSING", "H1_MISSING",
                                 "CANONICAL_MISSING", "SCHEMA_INVALID", "CONTENT_THIN"};
  // Each page gets rules i % 6 and (i + 3) % 6, which always differ. For example, i = 4 gets
  // SCHEMA_INVALID and META_DESC_MISSING.
  for (int k = 0; k < 2; ++k) {
    const int64_t rule = (i + k * 3) % 6;
    // Rule 0 arises when i % 6 is 0 or 3. Only the first case is even, so i = 6 loses
    // TITLE_TOO_LONG in the current crawl while i = 3 keeps it.
    if (current && ((rule == 0 && i % 2 == 0) || (rule == 2 && i % 3 == 0))) continue;
    db::AuditIssue is;
    is.CrawlID = crawl_id;
    is.URL = PageURL(i);
    is.Category = db::IssueCategory::kMetadata;
    // SCHEMA_INVALID is the only critical rule. The other five are warnings.
    is.Severity = rule == 4 ? db::IssueSeverity::kCritical : db::IssueSeverity::kWarning;
    is.RuleID = kRules[rule];
    is.Message = std::string(kRules[rule]) + " on this page";
    is.Details = "Details of the finding";
    is.ImpactScore = static_cast<double>(i % 100);
    out.push_back(std::move(is));
  }
}

void WriteCrawl(db::SQLiteStore& store, const std::string& crawl_id, bool current) {
  // Indices 100,000 to 100,999 exist only in the current crawl, and Gone never removes them.
  const int64_t pages = current ? kPages + 1000 : kPages;  // the current crawl found 1,000 new pages
  for (int64_t start = 0; start < pages; start += kBatch) {
    std::vector<db::CrawlNode> nodes;
    std::vector<db::AuditIssue> issues;
    // The min caps the last current batch at 1,000 indices.
    for (int64_t i = start; i < std::min(pages, start + kBatch); ++i) {
      if (Gone(i, current)) continue;
      nodes.push_back(MakeNode(crawl_id, i, current));
      AddIssues(issues, crawl_id, i, current);
    }
    (void)store.SaveNodesBatch(bg, nodes);
    (void)store.SaveIssuesBatch(bg, issues);
  }
  // Edges are written after all nodes, and the save results are ignored.
  for (int64_t start = 0; start < kPages * kLinksPerPage; start += kBatch * kLinksPerPage) {
    std::vector<db::CrawlEdge> edges;
    for (int64_t i = start; i < start + kBatch * kLinksPerPage; ++i) edges.push_back(MakeEdge(crawl_id, i));
    (void)store.SaveEdgesBatch(bg, edges);
  }
}

class Stored {
 public:
  // Opens the store, writes the baseline and then the current crawl, and finishes with a summary
  // read so writing cost stays out of the timed loads.
  Stored() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel_compare_XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    store = std::move(*db::SQLiteStore::Open(dir_ + "/bench.db"));
    WriteCrawl(*store, "crawl_baseline", false);
    WriteCrawl(*store, "crawl_current", true);
    (void)store->GetSummary(bg, "crawl_current");  // settles pending writes before the timed reads
  }
  ~Stored() {
    // Closes the database before its directory is deleted.
    store.reset();
    std::filesystem::remove_all(dir_);
  }
  std::unique_ptr<db::SQLiteStore> store;

 private:
  std::string dir_;
};

Stored& Crawls() {
  // Built once on the first call and shared by both benchmarks. The heap object is never deleted.
  static Stored* s = new Stored();
  return *s;
}

double PeakRSSMB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // ru_maxrss is read as kilobytes, so dividing by 1024 gives megabytes. It is the process-wide
  // peak and never falls, so readings include the setup's peak.
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// With a nodes-only load, edges and issues stay empty.
struct Loaded {
  std::vector<db::CrawlNode> nodes;
  db::EdgeTable edges;
  std::vector<db::AuditIssue> issues;
};

// Returns false as soon as any query fails, leaving whatever was already moved into `out`. The
// limit of 1,000,000 sits well above the roughly 200,000 findings per crawl.
bool Load(db::Store& store, const std::string& crawl_id, bool with_links_and_issues, Loaded& out) {
  auto nodes = store.GetAllNodes(bg, crawl_id);
  if (!nodes) return false;
  out.nodes = std::move(*nodes);
  if (!with_links_and_issues) return true;
  auto edges = store.GetInternalEdgeTable(bg, crawl_id);
  auto issues = store.QueryIssues(bg, {.CrawlID = crawl_id, .Limit = 1'000'000});
  if (!edges || !issues) return false;
  out.edges = std::move(*edges);
  out.issues = std::move(issues->items);
  return true;
}

// One run: load both crawls, compare them and, with verify, also build
// both scorecards and the feedback loop over nodes, 1,000,000 internal links
// and about 200,000 findings per crawl.
void RunComparison(benchmark::State& state, bool verify) {
  // The first call writes both crawls here, before any timing starts.
  auto& s = Crawls();
  const double rss_before = PeakRSSMB();
  size_t items = 0;
  int64_t tasks = 0;
  // Milliseconds per phase, summed over the runs.
  double load_ms = 0, compare_ms = 0, verify_ms = 0;
  auto since = [](std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // Fresh records each run, so every run pays the full load and frees the previous one.
    Loaded b, c;
    if (!Load(*s.store, "crawl_baseline", verify, b) || !Load(*s.store, "crawl_current", verify, c)) {
      state.SkipWithError("load failed");
    }
    load_ms += since(t0);
    t0 = std::chrono::steady_clock::now();
    // The diff works on nodes only. Links and issues are loaded only for the verify path.
    auto diff = analysis::CompareCrawls("crawl_baseline", "crawl_current", b.nodes, c.nodes);
    compare_ms += since(t0);
    items = diff.Items.size();
    benchmark::DoNotOptimize(diff);
    if (!verify) continue;
    t0 = std::chrono::steady_clock::now();
    // Scorecards get no edges; the links reach only EvaluateFeedbackLoop.
    const auto base_card = analysis::ComputeSiteScorecard("crawl_baseline", b.nodes, {}, b.issues);
    const auto cur_card = analysis::ComputeSiteScorecard("crawl_current", c.nodes, {}, c.issues);
    auto loop = analysis::EvaluateFeedbackLoop("www.example-shop.test", &base_card, &cur_card, b.nodes, c.nodes,
                                               b.edges, c.edges, b.issues, c.issues);
    verify_ms += since(t0);
    tasks = loop.TotalTasksAssigned + loop.NewRegressions;
    benchmark::DoNotOptimize(loop);
  }
  // Phase sums divide by the three iterations. For example, 1,500 ms of loading over three runs
  // reports 500.
  const double runs = static_cast<double>(state.iterations());
  state.counters["load_ms"] = load_ms / runs;
  state.counters["compare_ms"] = compare_ms / runs;
  if (verify) state.counters["verify_ms"] = verify_ms / runs;
  // diff_items and tasks hold the last run's value, not an average.
  state.counters["diff_items"] = static_cast<double>(items);
  if (verify) state.counters["tasks"] = static_cast<double>(tasks);
  state.counters["peak_rss_mb_before"] = rss_before;
  // This peak covers setup and any benchmark that ran earlier in the process.
  state.counters["peak_rss_mb"] = PeakRSSMB();
}

void BM_CompareStoredCrawls_100k(benchmark::State& state) { RunComparison(state, false); }
void BM_CompareAndVerifyStoredCrawls_100k(benchmark::State& state) { RunComparison(state, true); }

}  // namespace

// Exactly three timed runs per benchmark, measured in wall-clock time.
BENCHMARK(BM_CompareStoredCrawls_100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CompareAndVerifyStoredCrawls_100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
