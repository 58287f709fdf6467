/*
 * Compares the URLs the sitemaps list with the pages the crawl stored, in two passes. First, each
 * listed URL is checked for being uncrawled, non-indexable, or indexable yet orphaned. Then each
 * indexable crawled page whose keys are not among the listed ones is reported as missing from the
 * sitemaps, unless it is known to have no inlinks. Pages are indexed under both raw and normalized
 * forms so either form of a listed URL finds them.
 */
#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "audit/url_key.h"
#include "core/time.h"
#include "audit/findings.h"
#include "crawler/sitemap.h"

namespace vantrel::crawler {
namespace {

// The indexable flag alone is not enough: a page also needs status 200, so a listed redirect or
// error page gets the non-indexable finding.
bool IndexableOK(const db::CrawlNode& n) { return n.IsIndexable && n.StatusCode == 200; }

db::AuditIssue Issue(std::string_view crawl_id, const std::string& url, core::Time now, const char* category,
                     const char* severity, const char* rule_id, std::string message, std::string details) {
  return audit::MakeFinding(crawl_id, url, now, category, severity, rule_id, std::move(message), std::move(details));
}

}  // namespace

std::vector<db::AuditIssue> AuditSitemapVsCrawl(std::string_view crawl_id, const std::vector<std::string>& listed_urls,
                                                bool sitemap_fetched, const std::vector<db::CrawlNode>& nodes,
                                                const audit::LinkResults& link_results) {
  std::vector<db::AuditIssue> issues;
  if (!sitemap_fetched && listed_urls.empty()) return issues;
  const core::Time now = core::Time::Now();

  std::unordered_map<std::string, const db::CrawlNode*> by_key;
  // Three keys per node: its normalized URL as stored and the match keys of its raw and normalized
  // URLs; a later node with the same key replaces an earlier one.
  by_key.reserve(nodes.size() * 3);
  for (const db::CrawlNode& n : nodes) {
    by_key[n.NormalizedURL] = &n;
    by_key[audit::URLMatchKey(n.URL)] = &n;
    by_key[audit::URLMatchKey(n.NormalizedURL)] = &n;
  }
  auto link_result = [&](const db::CrawlNode& n) -> const audit::PageLinkResult* {
    auto it = link_results.find(n.NormalizedURL);
    if (it == link_results.end()) it = link_results.find(n.URL);
    return it == link_results.end() ? nullptr : &it->second;
  };

  std::unordered_set<std::string> listed_keys;
  for (const std::string& url : listed_urls) {
    std::string key = audit::URLMatchKey(url);
    auto it = by_key.find(key);
    // The listed string as written is tried next, which matches a node whose stored normalized URL
    // equals it exactly.
    if (it == by_key.end()) it = by_key.find(url);
    listed_keys.insert(std::move(key));
    if (it == by_key.end()) {
      issues.push_back(Issue(crawl_id, url, now, db::IssueCategory::kLinks, db::IssueSeverity::kWarning,
                             "SITEMAP_ORPHAN_URL", "Sitemap URL never discovered in crawl (unlinked orphan)",
                             "URL is listed in the XML Sitemap but was not reachable from seed internal links."));
      continue;
    }
    const db::CrawlNode& node = *it->second;
    if (!IndexableOK(node)) {
      issues.push_back(Issue(crawl_id, url, now, db::IssueCategory::kIndexability, db::IssueSeverity::kCritical,
                             "SITEMAP_NON_INDEXABLE_URL", "Non-indexable URL included in XML Sitemap",
                             fmt::format("Sitemap URL returned status {} ({})", node.StatusCode,
                                         node.IndexabilityReason)));
    }
    const audit::PageLinkResult* links = link_result(node);
    // Orphan status is reported only for indexable pages; a page with no link result is never
    // treated as an orphan.
    if (links != nullptr && links->IsOrphan && IndexableOK(node)) {
      issues.push_back(Issue(crawl_id, url, now, db::IssueCategory::kLinks, db::IssueSeverity::kWarning,
                             "SITEMAP_ORPHAN_URL", "Sitemap orphan page (0 internal incoming links)",
                             "URL is present in XML Sitemap but has 0 internal inlinks discovered during crawl."));
    }
  }

  // The missing-page pass needs a fetched sitemap and at least one listed URL; with an empty list
  // every indexable page would count as missing.
  if (!sitemap_fetched || listed_urls.empty()) return issues;
  for (const db::CrawlNode& n : nodes) {
    if (!IndexableOK(n)) continue;
    if (listed_keys.contains(audit::URLMatchKey(n.NormalizedURL)) || listed_keys.contains(audit::URLMatchKey(n.URL))) {
      continue;
    }
    const audit::PageLinkResult* links = link_result(n);
    // A page with no link result is still reported; only pages known to have zero inlinks are
    // skipped.
    if (links == nullptr || links->InlinksCount > 0) {
      issues.push_back(Issue(crawl_id, n.URL, now, db::IssueCategory::kIndexability, db::IssueSeverity::kInfo,
                             "SITEMAP_MISSING_INDEXABLE_URL", "Indexable internal page missing from XML Sitemap",
                             "Page is indexable and has internal inlinks, but is omitted from site XML Sitemaps."));
    }
  }
  return issues;
}

}  // namespace vantrel::crawler
