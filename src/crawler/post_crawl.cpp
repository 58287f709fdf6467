#include "crawler/post_crawl.h"

#include <malloc.h>

#include <unordered_set>

#include "analysis/analysis.h"
#include "audit/audit.h"
#include "audit/corpus.h"
#include "audit/url_key.h"
#include "crawler/config.h"
#include "crawler/credentials.h"
#include "crawler/frontier.h"
#include "crawler/sitemap.h"

namespace vantrel::crawler {

namespace {

constexpr size_t kFindingsChunk = 10000;

audit::LinkResults ToLinkResults(const analysis::NodeResultMap& results) {
  audit::LinkResults out;
  out.reserve(results.size());
  for (const auto& [url, r] : results) out.emplace(url, audit::PageLinkResult{r.IsOrphan, r.InlinksCount});
  return out;
}

// A crawl cut off by its URL budget did not see every page, so a sitemap URL
// it never reached is no evidence of an orphan.
void DropUncrawledOrphans(std::vector<db::AuditIssue>& issues, const std::vector<db::CrawlNode>& nodes) {
  std::unordered_set<std::string> crawled;
  for (const auto& n : nodes) {
    crawled.insert(audit::URLMatchKey(n.NormalizedURL));
    crawled.insert(audit::URLMatchKey(n.URL));
  }
  std::erase_if(issues, [&](const db::AuditIssue& i) {
    return i.RuleID == "SITEMAP_ORPHAN_URL" && !crawled.count(audit::URLMatchKey(i.URL));
  });
}

}  // namespace

void RunPostCrawlAnalysis(const core::Context& ctx, db::Store& store, const CrawlerConfig& cfg,
                          const audit::RobotsAuditor* robots, const Frontier& frontier) {
  // This pass is the peak of a crawl's memory. Heap the crawl (and then the
  // link read's temporaries) freed goes back to the system first, so the
  // tables below do not sit on top of it.
  malloc_trim(0);
  auto nodes = store.GetAllNodes(ctx, cfg.CrawlID);
  if (!nodes || nodes->empty()) return;
  analysis::PageRankResult ranks;
  audit::LinkResults links;
  {
    // The link table is the largest thing held here; it goes as soon as
    // the site-wide audit is done.
    auto edges = store.GetInternalEdgeTable(ctx, cfg.CrawlID);
    if (!edges) return;
    malloc_trim(0);

    // Link scores first: the site-wide and sitemap rules read them.
    ranks = analysis::ComputePageRank(*nodes, *edges, analysis::kPageRankIterations, analysis::kPageRankDamping,
                                      analysis::kPageRankTolerance);
    (void)store.UpdateNodeMetrics(ctx, cfg.CrawlID, analysis::ToNodeMetrics(ranks.nodes));
    links = ToLinkResults(ranks.nodes);

    // Findings are saved as they come, so a large crawl's never pile up in
    // memory.
    audit::AuditCorpus(
        cfg.CrawlID, *nodes, *edges, links,
        [&](std::vector<db::AuditIssue>&& chunk) { (void)store.SaveIssuesBatch(ctx, chunk); }, kFindingsChunk);
  }

  const core::URL base = frontier.BaseURL();
  auto sitemap_engine =
      NewSitemapEngine([&cfg, &base](const std::string& url) { return CredentialsFor(cfg, base, url); });
  auto sitemaps = sitemap_engine->DiscoverAndParse(ctx, cfg.SeedURL, audit::Sitemaps(robots));
  if (sitemaps && (!sitemaps->Files.empty() || !sitemaps->URLs.empty())) {
    auto found = AuditSitemapVsCrawl(cfg.CrawlID, sitemaps->URLs, !sitemaps->Files.empty(), *nodes, links);
    const int budget = cfg.FrontierConfig.MaxURLs;
    if (budget > 0 && nodes->size() >= static_cast<size_t>(budget)) DropUncrawledOrphans(found, *nodes);
    if (!found.empty()) (void)store.SaveIssuesBatch(ctx, found);
  }

  // Impacts last, so site-wide and sitemap findings get theirs too.
  auto issues = store.QueryIssues(ctx, {.CrawlID = cfg.CrawlID, .Limit = 100000, .Offset = 0});
  if (!issues || issues->items.empty()) return;
  auto triage = analysis::TriageIssues(issues->items, ranks.nodes);
  (void)store.UpdateIssueImpacts(ctx, cfg.CrawlID, triage.impacts);
}

}  // namespace vantrel::crawler
