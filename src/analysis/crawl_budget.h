// Crawl budget: how much of a crawl went to pages worth indexing, how much
// was spent on redirects, errors and non-indexable pages, and which query
// parameters multiply URLs (parameter traps), each with a robots.txt line
// that would keep crawlers out of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "db/records.h"

namespace vantrel::analysis {

struct ParameterTrap {
  std::string ParameterKey;  // trimmed, lower-case
  int64_t AffectedURLsCount = 0;
  double PercentOfCrawl = 0;
  int64_t WastedBytes = 0;  // size of every affected page, valuable or not
  std::string SuggestedDisallow;
};

struct CrawlBudgetReport {
  int64_t TotalCrawledURLs = 0;  // the site's own URLs only
  int64_t ExternalURLsChecked = 0;  // external link checks, left out of every other figure (not in the JSON form)
  int64_t ValuableURLs = 0;  // status 200 and indexable
  double CrawlEfficiencyScore = 0;
  int64_t WastedURLsCount = 0;
  int64_t WastedBytes = 0;
  int64_t Status3xxHops = 0;
  int64_t Status4xxErrors = 0;
  int64_t Status5xxErrors = 0;
  int64_t NonIndexableCount = 0;
  std::vector<ParameterTrap> Traps;  // most affected first
  std::vector<std::string> RobotsTxtRecommendations;
};

// Figures over the site's own URLs (db::SiteScope); the external checks
// are only counted.
CrawlBudgetReport AnalyzeCrawlBudget(const std::vector<db::CrawlNode>& nodes);

core::Json ToJson(const ParameterTrap& t);
core::Json ToJson(const CrawlBudgetReport& r);

}  // namespace vantrel::analysis
