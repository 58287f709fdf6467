// Redirect remediation: flattening the redirect edges of a crawl and writing
// the five rule files, on synthetic crawls of chains of 1 to 5 hops.
//
//   build-bench/bench/remediation_bench
//
// Prints the time at 10,000 and 100,000 edges and the fitted growth (the
// "BigO" line: N means linear). The "Once" cases time a single first call,
// when every page of the output is new to the process; the others run
// after a warm-up, as a process that answers such requests repeatedly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "export/remediation.h"

namespace {

using vantrel::db::CrawlEdge;

// Chains of 1, 2, 3, 4, 5, 1, 2, ... hops until there are n edges; URLs in
// the shape a crawl stores them.
std::vector<CrawlEdge> MakeEdges(size_t n) {
  std::vector<CrawlEdge> edges;
  edges.reserve(n);
  size_t chain = 0;
  while (edges.size() < n) {
    const size_t hops = 1 + chain % 5;
    const std::string base = "https://www.example.com/section-" + std::to_string(chain % 97) + "/article-" +
                             std::to_string(chain) + "-step-";
    for (size_t h = 0; h < hops && edges.size() < n; ++h) {
      CrawlEdge e;
      e.SourceURL = base + std::to_string(h);
      e.TargetURL = h + 1 == hops ? "https://www.example.com/final/" + std::to_string(chain) + "?ref=" + std::to_string(h)
                                  : base + std::to_string(h + 1);
      e.Rel = "redirect";
      e.AnchorText = "HTTP 301 Redirect";
      edges.push_back(std::move(e));
    }
    ++chain;
  }
  return edges;
}

// The first call of the process at each size; registered first so no other
// case has warmed the heap.
void BM_FlattenAndGenerateAllOnce(benchmark::State& state) {
  const auto edges = MakeEdges(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto pkg = vantrel::exports::GenerateAllRemediations(edges);
    benchmark::DoNotOptimize(pkg);
  }
}
BENCHMARK(BM_FlattenAndGenerateAllOnce)->Arg(100'000)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Flatten(benchmark::State& state) {
  const auto edges = MakeEdges(static_cast<size_t>(state.range(0)));
  size_t entries = 0;
  for (auto _ : state) {
    auto flat = vantrel::exports::FlattenRedirectChains(edges);
    entries = flat.size();
    benchmark::DoNotOptimize(flat);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Flatten)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5)
    ->Complexity(benchmark::oN);

// Flattening and the five files, as GetRedirectRemediations hands them out.
void BM_FlattenAndGenerateAll(benchmark::State& state) {
  const auto edges = MakeEdges(static_cast<size_t>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    auto pkg = vantrel::exports::GenerateAllRemediations(edges);
    bytes = pkg.NextJS.size() + pkg.Vercel.size() + pkg.Netlify.size() + pkg.Nginx.size() + pkg.CloudflareCSV.size();
    benchmark::DoNotOptimize(pkg);
  }
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlattenAndGenerateAll)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
