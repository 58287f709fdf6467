// HTML tokenizer and page extraction throughput over synthetic pages of
// 20-300 KB (see synthetic_pages.h). Reports bytes per second.
#include <benchmark/benchmark.h>

#include <numeric>
#include <string>
#include <vector>

#include "parser/extract_page.h"
#include "parser/html_tokenizer.h"
#include "parser/keywords.h"
#include "synthetic_pages.h"

namespace {

using namespace vantrel;

// Built on first use and shared by every benchmark.
const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> pages = bench::BuildSyntheticCorpus();
  return pages;
}

// Sums the page sizes on each call, so it gives the bytes one pass over the corpus reads.
int64_t CorpusBytes() {
  int64_t total = 0;
  for (const std::string& p : Corpus()) total += static_cast<int64_t>(p.size());
  return total;
}

void BM_Tokenize(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& page : Corpus()) {
      parser::HtmlTokenizer tok(page);
      size_t tokens = 0;
      while (tok.Next().type != parser::TokenType::kEndOfFile) ++tokens;
      benchmark::DoNotOptimize(tokens);
    }
  }
  // Bytes per iteration times iterations, so the reported rate is corpus throughput.
  state.SetBytesProcessed(state.iterations() * CorpusBytes());
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_ExtractPage(benchmark::State& state) {
  size_t links = 0;
  for (auto _ : state) {
    for (const std::string& page : Corpus()) {
      auto data = parser::ExtractPage(page);
      links += data->Links.size();
      benchmark::DoNotOptimize(data);
    }
  }
  state.SetBytesProcessed(state.iterations() * CorpusBytes());
  state.counters["pages"] = static_cast<double>(Corpus().size());
  state.counters["links/page"] =
      static_cast<double>(links) / static_cast<double>(state.iterations() * Corpus().size());
}
BENCHMARK(BM_ExtractPage)->Unit(benchmark::kMillisecond);

// One page size at a time (index into the corpus).
void BM_ExtractPageBySize(benchmark::State& state) {
  // range(0) indexes the corpus; the arguments 0, 5 and 11 pick three pages.
  const std::string& page = Corpus()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(parser::ExtractPage(page));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
  // Integer division, so 150,000 bytes is labelled 146 KB.
  state.SetLabel(std::to_string(page.size() / 1024) + " KB");
}
BENCHMARK(BM_ExtractPageBySize)->Arg(0)->Arg(5)->Arg(11)->Unit(benchmark::kMicrosecond);

void BM_KeywordAlignment(benchmark::State& state) {
  // Extraction runs once outside the loop, so only the alignment is timed.
  const auto page = parser::ExtractPage(Corpus()[6]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser::ExtractKeywordAlignment(
        "https://www.example.com/garden/tools", page->Title, page->MetaDescription, page->H1,
        {page->H2}, page->VisibleText));
  }
  // Throughput is counted over the page's visible text alone.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page->VisibleText.size()));
}
BENCHMARK(BM_KeywordAlignment)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
