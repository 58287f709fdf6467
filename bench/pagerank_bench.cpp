// Link scores on large synthetic crawls: the whole ComputePageRank from
// stored-style records and from the compact link table, and its phases (indexing and resolving links,
// building the incoming adjacency, the rank iteration) on their own.
//
// The site: every page links to a few of the 50 top pages from its nav and
// header, to pages near it (its section) from the main content and to random
// pages from the body and footer; edges come grouped by source page, as the
// store returns them. Arguments: nodes, edges, long URLs (1) or short (0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/link_graph.h"
#include "analysis/pagerank.h"

using namespace vantrel;
using namespace vantrel::analysis;

namespace {

struct Crawl {
  std::vector<db::CrawlNode> nodes;
  std::vector<db::CrawlEdge> edges;
};

std::string PageURL(int64_t i, bool long_urls) {
  return long_urls ? "https://www.example-shop.test/category/item-" + std::to_string(i) + "/"
                   : "/p/" + std::to_string(i);
}

std::unique_ptr<Crawl> MakeCrawl(int64_t node_count, int64_t edge_count, bool long_urls) {
  auto crawl = std::make_unique<Crawl>();
  std::mt19937_64 rng(42);
  crawl->nodes.resize(node_count);
  for (int64_t i = 0; i < node_count; ++i) {
    db::CrawlNode& n = crawl->nodes[i];
    n.NormalizedURL = PageURL(i, long_urls);
    n.Depth = i == 0 ? 0 : 1 + static_cast<int64_t>(std::log2(static_cast<double>(i) + 1) / 3);
    n.StatusCode = 200;
    n.IsIndexable = true;
  }
  crawl->edges.resize(edge_count);
  const int64_t per_page = edge_count / node_count;
  std::uniform_int_distribution<int64_t> any(0, node_count - 1);
  std::uniform_int_distribution<int64_t> top(0, std::min<int64_t>(50, node_count) - 1);
  std::uniform_int_distribution<int64_t> near(-500, 500);
  std::uniform_int_distribution<int> kind(0, 9);
  for (int64_t e = 0; e < edge_count; ++e) {
    int64_t source = std::min(e / std::max<int64_t>(per_page, 1), node_count - 1);
    int64_t target;
    int64_t position;
    switch (int k = kind(rng); k) {
      case 0: case 1: case 2:
        target = top(rng);
        position = k == 0 ? 1 : 2;  // header, nav
        break;
      case 3: case 4: case 5: case 6:
        target = std::clamp<int64_t>(source + near(rng), 0, node_count - 1);
        position = 3;  // main
        break;
      default:
        target = any(rng);
        position = k == 9 ? 5 : 0;  // footer, body
    }
    db::CrawlEdge& edge = crawl->edges[e];
    edge.SourceURL = crawl->nodes[source].NormalizedURL;
    edge.TargetURL = crawl->nodes[target].NormalizedURL;
    edge.Position = position;
    edge.IsInternal = true;
  }
  return crawl;
}

// One crawl kept between benchmarks with the same arguments.
const Crawl& CrawlFor(const benchmark::State& state) {
  static std::unique_ptr<Crawl> crawl;
  static std::tuple<int64_t, int64_t, int64_t> key{-1, -1, -1};
  std::tuple<int64_t, int64_t, int64_t> want{state.range(0), state.range(1), state.range(2)};
  if (key != want) {
    crawl.reset();
    crawl = MakeCrawl(state.range(0), state.range(1), state.range(2) != 0);
    key = want;
  }
  return *crawl;
}

void Counters(benchmark::State& state) {
  state.counters["nodes"] = static_cast<double>(state.range(0));
  state.counters["edges"] = static_cast<double>(state.range(1));
  state.counters["edges/s"] =
      benchmark::Counter(static_cast<double>(state.range(1)) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ComputePageRank(benchmark::State& state) {
  const Crawl& crawl = CrawlFor(state);
  for (auto _ : state) {
    PageRankResult r =
        ComputePageRank(crawl.nodes, crawl.edges, kPageRankIterations, kPageRankDamping, kPageRankTolerance);
    benchmark::DoNotOptimize(r.summary.TotalEdges);
  }
  Counters(state);
}

// From the compact link table the post-crawl pass reads from the store.
void BM_ComputePageRankFromTable(benchmark::State& state) {
  const Crawl& crawl = CrawlFor(state);
  const db::EdgeTable table = db::EdgeTable::From(crawl.edges);
  for (auto _ : state) {
    PageRankResult r = ComputePageRank(crawl.nodes, table, kPageRankIterations, kPageRankDamping, kPageRankTolerance);
    benchmark::DoNotOptimize(r.summary.TotalEdges);
  }
  Counters(state);
}

void BM_PrepareCrawlGraph(benchmark::State& state) {
  const Crawl& crawl = CrawlFor(state);
  for (auto _ : state) {
    CrawlGraph g = PrepareCrawlGraph(crawl.nodes, crawl.edges);
    benchmark::DoNotOptimize(g.links.data());
  }
  Counters(state);
}

void BM_BuildLinkGraph(benchmark::State& state) {
  const Crawl& crawl = CrawlFor(state);
  CrawlGraph g = PrepareCrawlGraph(crawl.nodes, crawl.edges);
  for (auto _ : state) {
    LinkGraph graph = BuildLinkGraph(g.node_count, g.links);
    benchmark::DoNotOptimize(graph.in.data());
  }
  Counters(state);
}

void BM_RankLinkGraph(benchmark::State& state) {
  const Crawl& crawl = CrawlFor(state);
  CrawlGraph g = PrepareCrawlGraph(crawl.nodes, crawl.edges);
  LinkGraph graph = BuildLinkGraph(g.node_count, g.links);
  for (auto _ : state) {
    std::vector<double> ranks = RankLinkGraph(graph, kPageRankIterations, kPageRankDamping, kPageRankTolerance);
    benchmark::DoNotOptimize(ranks.data());
  }
  Counters(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  b->Args({100'000, 3'000'000, 1});
}

}  // namespace

BENCHMARK(BM_ComputePageRank)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_ComputePageRankFromTable)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_PrepareCrawlGraph)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_BuildLinkGraph)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_RankLinkGraph)->Apply(Sizes)->Iterations(3);
// The large crawl uses short URLs so twenty million edge records fit in memory.
BENCHMARK(BM_ComputePageRank)->Unit(benchmark::kMillisecond)->UseRealTime()->Args({1'000'000, 20'000'000, 0})->Iterations(1);
BENCHMARK(BM_ComputePageRankFromTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Args({1'000'000, 20'000'000, 0})->Iterations(1);
BENCHMARK(BM_RankLinkGraph)->Unit(benchmark::kMillisecond)->UseRealTime()->Args({1'000'000, 20'000'000, 0})->Iterations(1);

BENCHMARK_MAIN();
