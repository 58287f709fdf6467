// Crawl comparison: a baseline and a later crawl of the same site diffed URL
// by URL. New and missing URLs, HTTP status regressions, lost indexability,
// link-authority drops and changed title, H1 or canonical.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "db/records.h"

namespace vantrel::analysis {

// Kind of change of one URL.
using URLDeltaType = std::string;
namespace URLDelta {
inline constexpr const char* kNew = "new";
inline constexpr const char* kMissing = "missing";
inline constexpr const char* kStatusRegression = "status_regression";
inline constexpr const char* kIndexabilityChange = "indexability_change";
inline constexpr const char* kAuthorityDrop = "authority_drop";
inline constexpr const char* kMetadataChanged = "metadata_changed";
}  // namespace URLDelta

// A link score drop of at least this many points is reported.
inline constexpr double kAuthorityDropPoints = 15;

struct URLDiffItem {
  std::string URL;  // the node's URL as fetched, not its normalized form
  URLDeltaType DeltaType;
  int64_t BaselineStatus = 0;  // 0 for a new URL
  int64_t CurrentStatus = 0;   // 0 for a missing URL
  bool BaselineIndexable = false;
  bool CurrentIndexable = false;
  std::string BaselineTitle;
  std::string CurrentTitle;
  double BaselineScore = 0;  // link scores
  double CurrentScore = 0;
  std::string Summary;
};

struct CrawlComparisonReport {
  std::string BaselineCrawlID;
  std::string CurrentCrawlID;
  int64_t BaselineTotalURLs = 0;
  int64_t CurrentTotalURLs = 0;
  int64_t NewURLsCount = 0;
  int64_t MissingURLsCount = 0;
  int64_t StatusRegressionCount = 0;
  int64_t IndexabilityDropCount = 0;
  int64_t MetadataChangeCount = 0;
  int64_t AuthorityDropCount = 0;
  // Current-crawl changes in current node order, then missing URLs in
  // baseline order. One URL can give an authority drop and a metadata change.
  std::vector<URLDiffItem> Items;
};

// Never fails. Nodes are matched by normalized URL (a later duplicate wins).
// Per URL the first of these applies: status regression (below 400 to 400 or
// above), lost indexability, else the authority and metadata checks together.
CrawlComparisonReport CompareCrawls(const std::string& baseline_crawl_id, const std::string& current_crawl_id,
                                    const std::vector<db::CrawlNode>& baseline,
                                    const std::vector<db::CrawlNode>& current);

// Titles are left out when empty; "items" is always an array.
core::Json ToJson(const URLDiffItem& item);
core::Json ToJson(const CrawlComparisonReport& report);

}  // namespace vantrel::analysis
