/*
 * Splits the nodes into the site's own and external ones with db::SiteScope. Over the own pages it
 * tallies valuable against wasted pages by status and indexability, and counts on how many URLs
 * each query parameter name appears, with their summed bytes. Efficiency is the valuable share in
 * percent. Parameters past either threshold become traps sorted by count, and each trap's Disallow
 * line is copied into the recommendation list in the same order.
 */
#include "analysis/crawl_budget.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "core/strings.h"
#include "core/url.h"
#include "db/site_scope.h"

namespace vantrel::analysis {

namespace {

// A parameter on this many URLs is a trap whatever the crawl's size...
constexpr int64_t kTrapMinURLs = 3;
// ...and so is one on at least this share of a crawl of kShareMinCrawl URLs or more.
constexpr double kTrapMinPercent = 5;
// In a crawl of 10 URLs, a parameter on one URL is 10% and so a trap; below 5 URLs only the count
// rule applies, so three URLs are needed.
constexpr int64_t kShareMinCrawl = 5;

// Per parameter name: URLs carrying it and the sum of their sizes.
struct ParameterUse {
  int64_t urls = 0;
  int64_t bytes = 0;
};

// Distinct parameter names of the node's URL, trimmed and lower-cased.
std::set<std::string> parameterNames(const db::CrawlNode& node) {
  std::set<std::string> names;
  // Prefers the normalised URL and falls back to the fetched one when that is empty.
  const std::string& raw = node.NormalizedURL.empty() ? node.URL : node.NormalizedURL;
  auto url = core::ParseURL(raw);
  // An unparsable URL or one without a query contributes no names.
  if (!url || url->query.empty()) return names;
  for (const core::QueryPair& pair : core::ParseQuery(url->query)) {
    std::string name = core::ToLowerASCII(core::TrimSpace(pair.name));
    // The set keeps one copy per name, so "?a=1&a=2" counts once for that URL and " A " merges
    // with "a".
    if (!name.empty()) names.insert(std::move(name));
  }
  return names;
}

}  // namespace

CrawlBudgetReport AnalyzeCrawlBudget(const std::vector<db::CrawlNode>& nodes) {
  CrawlBudgetReport report;
  // External link checks are not this site's budget: a search engine does
  // not spend it on them.
  const db::SiteScope site(nodes);
  std::vector<const db::CrawlNode*> internal;
  internal.reserve(nodes.size());
  for (const db::CrawlNode& node : nodes) {
    if (site.Contains(node)) {
      internal.push_back(&node);
    } else {
      ++report.ExternalURLsChecked;
    }
  }
  report.TotalCrawledURLs = static_cast<int64_t>(internal.size());
  // Returning here also avoids dividing by a zero total below.
  if (internal.empty()) return report;

  std::unordered_map<std::string, ParameterUse> parameters;
  for (const db::CrawlNode* node_ptr : internal) {
    const db::CrawlNode& node = *node_ptr;
    // Valuable needs exactly 200, so 204 or any other 2xx is wasted even when indexable.
    if (node.StatusCode == 200 && node.IsIndexable) {
      ++report.ValuableURLs;
    } else {
      ++report.WastedURLsCount;
      report.WastedBytes += node.SizeBytes;
      // Wasted pages with status 0, 1xx or a 2xx other than 200 count toward the waste totals but
      // fall in no status bucket.
      if (node.StatusCode >= 300 && node.StatusCode <= 399) {
        ++report.Status3xxHops;
      } else if (node.StatusCode >= 400 && node.StatusCode <= 499) {
        ++report.Status4xxErrors;
      } else if (node.StatusCode >= 500) {
        ++report.Status5xxErrors;
      } else if (node.StatusCode == 200) {
        ++report.NonIndexableCount;
      }
    }
    // Parameters are counted on every own page, valuable or not.
    for (const std::string& name : parameterNames(node)) {
      ParameterUse& use = parameters[name];
      ++use.urls;
      use.bytes += node.SizeBytes;
    }
  }

  const double total = static_cast<double>(report.TotalCrawledURLs);
  // Rounded to one decimal: 7 valuable of 9 gives 77.8.
  report.CrawlEfficiencyScore = core::RoundTo(static_cast<double>(report.ValuableURLs) / total * 100, 1);

  for (const auto& [name, use] : parameters) {
    double percent = static_cast<double>(use.urls) / total * 100;
    bool trap = use.urls >= kTrapMinURLs || (report.TotalCrawledURLs >= kShareMinCrawl && percent >= kTrapMinPercent);
    if (!trap) continue;
    report.Traps.push_back({name, use.urls, core::RoundTo(percent, 1), use.bytes, "Disallow: /*?*" + name + "=*"});
  }
  // Equal counts fall back to name order so the report reads the same every time.
  std::sort(report.Traps.begin(), report.Traps.end(), [](const ParameterTrap& a, const ParameterTrap& b) {
    if (a.AffectedURLsCount != b.AffectedURLsCount) return a.AffectedURLsCount > b.AffectedURLsCount;
    return a.ParameterKey < b.ParameterKey;
  });
  // Copied after sorting, so recommendations follow the traps' order.
  for (const ParameterTrap& t : report.Traps) report.RobotsTxtRecommendations.push_back(t.SuggestedDisallow);
  return report;
}

core::Json ToJson(const ParameterTrap& t) {
  return core::Json{{"parameter_key", t.ParameterKey},
                    {"affected_urls_count", t.AffectedURLsCount},
                    {"percent_of_crawl", t.PercentOfCrawl},
                    {"wasted_bytes", t.WastedBytes},
                    {"suggested_disallow", t.SuggestedDisallow}};
}

core::Json ToJson(const CrawlBudgetReport& r) {
  core::Json traps = core::Json::array();
  for (const ParameterTrap& t : r.Traps) traps.push_back(ToJson(t));
  return core::Json{{"total_crawled_urls", r.TotalCrawledURLs},
                    {"valuable_urls", r.ValuableURLs},
                    {"crawl_efficiency_score", r.CrawlEfficiencyScore},
                    {"wasted_urls_count", r.WastedURLsCount},
                    {"wasted_bytes", r.WastedBytes},
                    {"status_3xx_hops", r.Status3xxHops},
                    {"status_4xx_errors", r.Status4xxErrors},
                    {"status_5xx_errors", r.Status5xxErrors},
                    {"non_indexable_count", r.NonIndexableCount},
                    {"traps", std::move(traps)},
                    {"robots_txt_recommendations", r.RobotsTxtRecommendations}};
}

}  // namespace vantrel::analysis
