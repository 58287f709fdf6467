#include "crawler/post_crawl.h"

#include <fmt/format.h>

#include <map>

#include <unordered_set>

#include "analysis/analysis.h"
#include "analysis/click_depth.h"
#include "audit/audit.h"
#include "audit/corpus.h"
#include "audit/url_key.h"
#include "core/allocator.h"
#include "core/time.h"
#include "crawler/budget_note.h"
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

// Stored depths become shortest click paths; the nodes in hand follow.
void SettleDepths(const core::Context& ctx, db::Store& store, const std::string& crawl_id, const db::EdgeTable& edges,
                  std::vector<db::CrawlNode>& nodes) {
  const std::vector<int64_t> settled = analysis::SettleClickDepths(nodes, edges);
  std::map<std::string, int64_t> changed;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (settled[i] == nodes[i].Depth) continue;
    nodes[i].Depth = settled[i];
    changed.emplace(nodes[i].NormalizedURL, settled[i]);
  }
  (void)store.UpdateNodeDepths(ctx, crawl_id, changed);
}

// Says that sitemap discovery stopped at a limit, with the counts, so a
// site whose sitemaps were only partly read is not taken for one without.
db::AuditIssue SitemapLimitFinding(const CrawlerConfig& cfg, const SitemapDiscovery& found) {
  db::AuditIssue issue;
  issue.CrawlID = cfg.CrawlID;
  issue.URL = cfg.SeedURL;
  issue.Category = db::IssueCategory::kIndexability;
  issue.Severity = db::IssueSeverity::kInfo;
  issue.RuleID = "SITEMAP_DISCOVERY_LIMITED";
  issue.Message = "Sitemap discovery stopped at its limit";
  issue.Details = fmt::format(
      "Stopped by the {} after {} sitemap requests ({} files read, {} URLs listed; limits: {} files, {} s). "
      "The URLs read so far were compared with the crawl.",
      found.StoppedBy, found.FilesRequested, found.Files.size(), found.URLs.size(), cfg.MaxSitemapFiles,
      std::chrono::duration_cast<std::chrono::seconds>(cfg.SitemapTimeLimit).count());
  issue.CreatedAt = core::Time::Now();
  return issue;
}

}  // namespace

void RunPostCrawlAnalysis(const core::Context& ctx, db::Store& store, const CrawlerConfig& cfg,
                          const audit::RobotsAuditor* robots, const Frontier& frontier,
                          const PhaseCallback& on_phase) {
  auto phase = [&](const std::string& text) {
    if (on_phase) on_phase(text);
  };
  phase("analysing");
  // This pass is the peak of a crawl's memory. Heap the crawl freed goes
  // back to the system first, so the tables below do not sit on top of it.
  core::ReleaseFreeMemory();
  // The store's whole-crawl reads give their own freed pages back.
  auto nodes = store.GetAnalysisNodes(ctx, cfg.CrawlID);
  if (!nodes || nodes->empty()) return;
  analysis::PageRankResult ranks;
  audit::LinkResults links;
  {
    // The link table is the largest thing held here; it goes as soon as
    // the site-wide audit is done.
    auto edges = store.GetInternalEdgeTable(ctx, cfg.CrawlID);
    if (!edges) return;

    // Depths first: link scores, orphans and impacts read them.
    SettleDepths(ctx, store, cfg.CrawlID, *edges, *nodes);

    // Link scores next: the site-wide and sitemap rules read them.
    ranks = analysis::ComputePageRank(*nodes, *edges, analysis::kPageRankIterations, analysis::kPageRankDamping,
                                      analysis::kPageRankTolerance);
    links = ToLinkResults(ranks.nodes);

    // Findings are saved as they come, so a large crawl's never pile up in
    // memory.
    audit::AuditCorpus(
        cfg.CrawlID, *nodes, *edges, links,
        [&](std::vector<db::AuditIssue>&& chunk) { (void)store.SaveIssuesBatch(ctx, chunk); }, kFindingsChunk);
  }

  // Saved once the link table is gone: the update's keys and page cache
  // would otherwise add to the peak.
  (void)store.UpdateNodeMetrics(ctx, cfg.CrawlID, analysis::ToNodeMetrics(ranks.nodes));

  phase("fetching sitemaps");
  const core::URL base = frontier.BaseURL();
  SitemapFetchOptions options;
  options.MaxFiles = cfg.MaxSitemapFiles;
  options.TimeLimit = cfg.SitemapTimeLimit;
  options.PublicOnly = cfg.PublicOnly;
  options.SameSiteOnly = cfg.SitemapSameSiteOnly;
  const CredentialPolicy credentials(cfg);
  options.Credentials = [&credentials, &base](const std::string& url) {
    return credentials.For(url, [&base] { return base; });
  };
  options.BeforeRequest = [&frontier](const core::Context& c, const std::string& url) {
    return frontier.WaitRateLimit(c, url).has_value();
  };
  options.OnRequest = [&phase](int files) {
    // Every file on a small site, then every tenth, hundredth...
    int step = 1;
    while (files >= step * 10) step *= 10;
    if (files % step == 0) phase(fmt::format("fetching sitemaps: {} {}", files, files == 1 ? "file" : "files"));
  };
  auto sitemaps = NewSitemapEngine(std::move(options))->DiscoverAndParse(ctx, cfg.SeedURL, audit::Sitemaps(robots));
  if (sitemaps && (!sitemaps->Files.empty() || !sitemaps->URLs.empty())) {
    auto found = AuditSitemapVsCrawl(cfg.CrawlID, sitemaps->URLs, !sitemaps->Files.empty(), *nodes, links);
    if (frontier.Stats().SiteURLsLeftOut > 0) DropUncrawledOrphans(found, *nodes);
    if (!found.empty()) (void)store.SaveIssuesBatch(ctx, found);
  }
  if (sitemaps && !sitemaps->StoppedBy.empty()) {
    (void)store.SaveIssuesBatch(ctx, {SitemapLimitFinding(cfg, *sitemaps)});
  }

  if (auto budget = BudgetFinding(cfg, frontier.Stats())) (void)store.SaveIssuesBatch(ctx, {std::move(*budget)});

  // Impacts last, so site-wide and sitemap findings get theirs too.
  phase("scoring issues");
  auto issues = store.QueryIssues(ctx, {.CrawlID = cfg.CrawlID, .Limit = 100000, .Offset = 0});
  if (!issues || issues->items.empty()) return;
  auto triage = analysis::TriageIssues(issues->items, ranks.nodes);
  (void)store.UpdateIssueImpacts(ctx, cfg.CrawlID, triage.impacts);
}

}  // namespace vantrel::crawler
