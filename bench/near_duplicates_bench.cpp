// Near-duplicate pair search: the all-pairs scan against the byte-pair
// index, over fingerprints where about one in ten is a light variant of
// another (as pages built from one template are); and the whole site-wide
// audit over a synthetic crawl of that many pages.
#include <benchmark/benchmark.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "audit/corpus.h"
#include "audit/near_duplicates.h"

namespace {

std::vector<uint64_t> Fingerprints(size_t n) {
  std::mt19937_64 rng(7);
  std::vector<uint64_t> fps(n);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && rng() % 10 == 0) {
      uint64_t mask = 0;
      while (std::popcount(mask) < static_cast<int>(rng() % 9)) mask |= uint64_t{1} << (rng() % 64);
      fps[i] = fps[rng() % i] ^ mask;
    } else {
      fps[i] = rng();
    }
  }
  return fps;
}

void BM_Pairwise(benchmark::State& state) {
  const auto fps = Fingerprints(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto pairs = vantrel::audit::FindNearPairsPairwise(fps, vantrel::audit::kNearDuplicateMaxDistance);
    benchmark::DoNotOptimize(pairs.data());
    state.counters["pairs"] = static_cast<double>(pairs.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Indexed(benchmark::State& state) {
  const auto fps = Fingerprints(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto pairs = vantrel::audit::FindNearPairsIndexed(fps, vantrel::audit::kNearDuplicateMaxDistance);
    benchmark::DoNotOptimize(pairs.data());
    state.counters["pairs"] = static_cast<double>(pairs.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Pages with some shared titles, near-duplicate bodies, a link from each
// page to the next and a redirect every hundred pages.
void BM_AuditCorpus(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const auto fps = Fingerprints(n);
  std::vector<vantrel::db::CrawlNode> nodes(n);
  std::vector<vantrel::db::CrawlEdge> edges;
  vantrel::audit::LinkResults links;
  for (size_t i = 0; i < n; ++i) {
    auto& node = nodes[i];
    node.URL = node.NormalizedURL = "https://site.test/page/" + std::to_string(i);
    node.StatusCode = i % 100 == 99 ? 301 : 200;
    node.IsIndexable = node.StatusCode == 200;
    node.Title = "Title " + std::to_string(i % (n / 2));
    node.MetaDescription = "Description " + std::to_string(i);
    node.H1 = "Heading " + std::to_string(i);
    node.VisibleWordCount = 300;
    node.ContentHash = std::to_string(fps[i]);
    node.SimHash = static_cast<int64_t>(fps[i]);
    node.Canonical = node.URL;
    links[node.URL] = {i % 50 == 0, static_cast<int64_t>(i % 7)};
    vantrel::db::CrawlEdge& e = edges.emplace_back();
    e.SourceURL = node.URL;
    e.TargetURL = "https://site.test/page/" + std::to_string((i + 1) % n);
    e.AnchorText = "next";
    if (node.StatusCode == 301) {
      vantrel::db::CrawlEdge& r = edges.emplace_back(e);
      r.Rel = "redirect";
    }
  }
  for (auto _ : state) {
    auto issues = vantrel::audit::AuditCorpus("bench", nodes, edges, links);
    benchmark::DoNotOptimize(issues.data());
    state.counters["findings"] = static_cast<double>(issues.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Pairwise)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Indexed)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditCorpus)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
