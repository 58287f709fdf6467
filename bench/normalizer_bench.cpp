// URL normalisation and frontier throughput, and the visited set's memory.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/hash.h"
#include "core/url.h"
#include "crawler/frontier.h"
#include "crawler/normalizer.h"
#include "crawler/visited_set.h"

namespace {

using namespace vantrel;

// Links as pages write them: absolute and relative, odd case, default
// ports, dot segments, tracking parameters, fragments, escapes, non-ASCII.
std::vector<std::string> variedURLs(size_t n) {
  // Only the first three hosts get an explicit ":80" in case 1 (rng() % 3), so the last host,
  // which already carries ":8080", never ends up with two ports.
  static const char* kHosts[] = {"example.com", "WWW.Example.com", "shop.example.co.uk", "blog.example.org:8080"};
  // The segments cover odd case, a space, a percent escape, raw non-ASCII and a default document
  // name.
  static const char* kSegments[] = {"products", "Blog", "2024", "category", "a b", "caf%C3%A9", "über", "index.html"};
  // The queries cover tracking parameters, a repeated key out of order, plus-encoded and
  // percent-encoded values, and a bare "?".
  static const char* kQueries[] = {"",
                                   "?utm_source=news&utm_medium=mail&id=42",
                                   "?b=2&a=1&b=1",
                                   "?q=red+shoes&page=3",
                                   "?sort=price%20asc&gclid=abc123",
                                   "?"};
  // A fixed seed makes every run normalise the same 4096 URLs.
  std::mt19937 rng(42);
  std::vector<std::string> urls;
  urls.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    std::string path;
    // Paths are one to four segments deep, before the item suffix.
    int depth = 1 + static_cast<int>(rng() % 4);
    for (int d = 0; d < depth; ++d) {
      path += '/';
      path += kSegments[rng() % 8];
      // About one segment in ten is followed by "/.." and one in twelve by "/.", so resolution has
      // dot segments to remove.
      if (rng() % 10 == 0) path += "/..";
      if (rng() % 12 == 0) path += "/.";
    }
    if (rng() % 3 == 0) path += '/';
    // The index suffix makes every generated URL distinct.
    path += fmt::format("/item-{}", i);
    std::string url;
    switch (rng() % 4) {
      case 0: url = fmt::format("https://{}{}", kHosts[rng() % 4], path); break;
      case 1: url = fmt::format("HTTP://{}:80{}", kHosts[rng() % 3], path); break;
      case 2: url = path; break;               // root-relative
      // Dropping the leading slash gives a document-relative link such as "Blog/item-3", which
      // resolves against the base's "/docs/guide/" directory.
      default: url = path.substr(1); break;    // document-relative
    }
    url += kQueries[rng() % 6];
    if (rng() % 5 == 0) url += "#section-2";
    urls.push_back(std::move(url));
  }
  return urls;
}

void BM_NormalizeURL(benchmark::State& state) {
  const auto urls = variedURLs(4096);
  auto base = core::ParseURL("https://www.example.com/docs/guide/");
  const auto cfg = crawler::DefaultFrontierConfig().NormalizerConfig;
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    // "i++ & 4095" cycles through the 4096 URLs without a division; it only works because 4096 is
    // a power of two, so the mask must change with the vector's size.
    const auto& url = urls[i++ & 4095];
    auto out = crawler::NormalizeURL(url, &*base, cfg);
    benchmark::DoNotOptimize(out);
    // Bytes count the input URL's length, so the reported byte rate is input bytes per second.
    bytes += url.size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_NormalizeURL);

void BM_ParseURL(benchmark::State& state) {
  const auto urls = variedURLs(4096);
  auto base = core::ParseURL("https://www.example.com/docs/guide/");
  size_t i = 0;
  for (auto _ : state) {
    // This resolves against the same base as BM_NormalizeURL but applies no normalizer config, so
    // the two results show what normalisation adds to resolution.
    auto out = core::ResolveURL(*base, urls[i++ & 4095]);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseURL);

// One Push of a new link and one Pop + MarkDone per iteration; the rate
// limiter is off. Counted as two operations.
void BM_FrontierPushPop(benchmark::State& state) {
  // There are 2^18 links; once all are pushed, a fresh frontier is built, so each timed Push gives
  // a frontier a link it has not yet seen.
  constexpr size_t kLinks = 1 << 18;
  std::vector<std::string> links;
  links.reserve(kLinks);
  for (size_t i = 0; i < kLinks; ++i) links.push_back(fmt::format("/section-{}/page-{}?id={}", i % 97, i, i % 13));
  auto cfg = crawler::DefaultFrontierConfig();
  cfg.MaxURLs = 0;
  cfg.MaxDepth = 0;
  cfg.RequestsPerSecond = 0;
  const std::string source = "https://example.com/section-1/index";
  auto ctx = core::Context::Background();

  std::unique_ptr<crawler::Frontier> frontier;
  size_t next = kLinks;
  for (auto _ : state) {
    // The rebuild runs with timing paused, so neither building the frontier nor popping its seed
    // counts in the measurement.
    if (next == kLinks) {
      state.PauseTiming();
      frontier = std::move(*crawler::NewFrontier("https://example.com/", cfg));
      (void)frontier->Pop(ctx);  // the seed; keeps one worker busy
      next = 0;
      state.ResumeTiming();
    }
    auto pushed = frontier->Push(links[next++], source, "link", 1);
    benchmark::DoNotOptimize(pushed);
    auto popped = frontier->Pop(ctx);
    benchmark::DoNotOptimize(popped);
    // Each Pop is paired with MarkDone, as a worker finishing a page would do.
    frontier->MarkDone();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_FrontierPushPop);

// Memory of the visited set per URL after a million distinct URLs.
void BM_VisitedSetMillion(benchmark::State& state) {
  constexpr size_t kURLs = 1'000'000;
  std::vector<uint64_t> digests;
  digests.reserve(kURLs);
  for (size_t i = 0; i < kURLs; ++i) {
    // The digests are hashed before the timed loop, so only the inserts are measured.
    digests.push_back(static_cast<uint64_t>(core::URLHash(fmt::format("https://example.com/page/{}", i))));
  }
  double bytes_per_url = 0;
  for (auto _ : state) {
    // The set is built inside the loop, so every iteration starts empty and inserts all one
    // million digests.
    crawler::VisitedSet set;
    for (uint64_t d : digests) set.Insert(d);
    // For example, 16,000,000 bytes over 1,000,000 URLs reports 16 bytes per URL.
    bytes_per_url = static_cast<double>(set.MemoryBytes()) / static_cast<double>(set.Size());
    benchmark::DoNotOptimize(set);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kURLs));
  state.counters["bytes_per_url"] = bytes_per_url;
}
BENCHMARK(BM_VisitedSetMillion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
