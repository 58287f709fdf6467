// Pages whose canonical points elsewhere, each with what the crawl saw at
// the target: its status, whether it is indexable and whether it points on
// again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "db/records.h"

namespace vantrel::analysis {

struct CanonicalisedPage {
  std::string URL;
  int64_t StatusCode = 0;
  std::string Canonical;
  bool TargetCrawled = false;
  int64_t TargetStatus = 0;  // 0 when not crawled
  bool TargetIndexable = false;
  std::string TargetCanonical;  // the target's own canonical when it points on again
  // "" when the target is a crawled, indexable 2xx page that is its own
  // canonical; else the first that holds of "external" (another host),
  // "not_crawled", "redirects" (3xx), "error" (4xx, 5xx or no answer),
  // "canonicalised" (points on again), "non_indexable".
  std::string Problem;
};

struct CanonicalSummary {
  std::vector<CanonicalisedPage> Pages;  // pages with a problem first, then by URL
  int64_t WithProblem = 0;
};

// The host of an absolute URL ("" when it has none), in lower case.
std::string URLHost(std::string_view url);

// A page's canonical points elsewhere when it is set and, without its
// fragment, is neither the page's URL nor its normalised URL. Targets are
// looked up by URL or normalised URL.
CanonicalSummary FindCanonicalisedPages(const std::vector<db::CrawlNode>& nodes);

// Keys: url, status_code, canonical, target_crawled, target_status,
// target_indexable, target_canonical, problem.
core::Json ToJson(const CanonicalisedPage& p);

}  // namespace vantrel::analysis
