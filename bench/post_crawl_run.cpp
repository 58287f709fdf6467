// The whole post-crawl pass (link scores, site-wide audit, sitemap check,
// triage) over a stored crawl of N synthetic pages with ~30 internal links
// each. Two steps so the peak RSS printed belongs to the pass alone:
//   post_crawl_run prepare <db> [pages]   writes the crawl
//   post_crawl_run run <db>               runs the pass, prints time and RSS
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "crawler/engine.h"
#include "crawler/post_crawl.h"
#include "db/sqlite_store.h"

using namespace vantrel;

namespace {

// Prepare and run both use this ID, so the pass finds the pages that prepare wrote.
const char* kCrawl = "crawl_post_bench";

// Pages are spread over 97 sections by index; for example, page 200 is section-6/item-200.
std::string PageURL(int64_t i) { return "http://127.0.0.1:1/catalogue/section-" + std::to_string(i % 97) + "/item-" + std::to_string(i); }

int Prepare(db::Store& store, int64_t pages) {
  std::mt19937_64 rng(11);
  const auto bg = core::Context::Background();
  // Pages are written in batches of 5000, each with 5000 nodes and 150,000 edges.
  for (int64_t start = 0; start < pages; start += 5000) {
    std::vector<db::CrawlNode> nodes;
    std::vector<db::CrawlEdge> edges;
    for (int64_t i = start; i < std::min(pages, start + 5000); ++i) {
      db::CrawlNode n;
      n.CrawlID = kCrawl;
      n.URL = n.NormalizedURL = PageURL(i);
      // Every 50th page is a 404 and is not indexable, although its StatusText stays "OK".
      n.StatusCode = i % 50 == 0 ? 404 : 200;
      n.StatusText = "OK";
      n.ContentType = "text/html";
      // Titles repeat every 40000 pages, descriptions every 30000 and content hashes every 90000,
      // so with 100000 pages the audit finds duplicates.
      n.Title = "Item " + std::to_string(i % 40000) + " | Shop";  // some shared titles
      n.TitleCount = 1;
      n.MetaDescription = "Description of item " + std::to_string(i % 30000);
      n.MetaDescCount = 1;
      n.H1 = "Item " + std::to_string(i);
      n.H1Count = 1;
      n.Depth = 1 + static_cast<int64_t>(i % 7);
      n.SizeBytes = 30000;
      n.ResponseTimeMs = 40;
      n.IsIndexable = n.StatusCode == 200;
      n.IndexabilityReason = n.IsIndexable ? "Indexable" : "";
      n.VisibleWordCount = 300;
      n.ContentHash = std::to_string(i % 90000);
      n.SimHash = static_cast<int64_t>(i % 10 == 0 ? (rng() & ~0xFULL) : rng());
      nodes.push_back(std::move(n));
      for (int k = 0; k < 30; ++k) {
        // The first ten links go to the same ten pages from every source (k*7919 mod pages; for
        // example, k=3 gives 23757 out of 100000), and the other twenty go to one of the next 200
        // pages, wrapping at the end.
        int64_t target = k < 10 ? (k * 7919) % pages : (i + 1 + static_cast<int64_t>(rng() % 200)) % pages;
        db::CrawlEdge e;
        e.CrawlID = kCrawl;
        e.SourceURL = PageURL(i);
        e.TargetURL = PageURL(target);
        e.AnchorText = "Item " + std::to_string(target);
        e.Position = k < 10 ? 2 : 3;
        e.IsInternal = true;
        edges.push_back(std::move(e));
      }
    }
    // A failed batch stops with exit code 1; the batches written before it stay in the store.
    if (!store.SaveNodesBatch(bg, nodes) || !store.SaveEdgesBatch(bg, edges)) {
      std::fprintf(stderr, "write failed\n");
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: post_crawl_run prepare|run <db> [pages]\n");
    return 2;
  }
  std::string mode = argv[1];
  auto store = db::SQLiteStore::Open(argv[2]);
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().Message().c_str());
    return 1;
  }
  // Prepare returns here without running the pass; it writes 100000 pages when no count is given.
  if (mode == "prepare") return Prepare(**store, argc > 3 ? std::stoll(argv[3]) : 100000);
  auto cfg = crawler::DefaultCrawlerConfig();
  cfg.CrawlID = kCrawl;
  cfg.SeedURL = PageURL(0);
  // The pass is given a fresh frontier built from the seed; nothing is crawled here.
  auto frontier = crawler::NewFrontier(cfg.SeedURL, cfg.FrontierConfig);
  auto start = std::chrono::steady_clock::now();
  crawler::RunPostCrawlAnalysis(core::Context::Background(), **store, cfg, nullptr, **frontier);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage ru{};
  // ru_maxrss is the whole process's peak in kilobytes on Linux, so dividing by 1024 gives MB;
  // running prepare in a separate invocation keeps its writes out of this peak.
  getrusage(RUSAGE_SELF, &ru);
  auto stats = (*store)->GetIssueStats(core::Context::Background(), kCrawl);
  std::printf("post-crawl pass  %.2f s\n", secs);
  std::printf("peak RSS MB      %.1f\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
  // If the stats query fails, 0 is printed.
  std::printf("issues stored    %lld\n", static_cast<long long>(stats ? stats->TotalIssues : 0));
  return 0;
}
