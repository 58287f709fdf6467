/*
 * Diffs two crawls by normalised URL. The baseline is indexed with a per-entry flag. One pass over
 * the current crawl emits new, status-regression, indexability, authority and metadata items and
 * marks each matched baseline entry. A second pass over the baseline emits the unmarked URLs as
 * missing. The index keys are views into the baseline vector's strings, so that vector must stay
 * unchanged while the index is used.
 */
#include "analysis/compare_crawls.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string_view>
#include <unordered_map>

#include "core/strings.h"

namespace vantrel::analysis {

namespace {

// Baseline nodes by normalized URL (a later duplicate replaces an earlier
// one), each marked once the current crawl has shown the URL.
struct BaselineEntry {
  // Last baseline node stored under the URL.
  const db::CrawlNode* node = nullptr;
  // Set by the pass over the current crawl; read by the missing-URL pass.
  bool in_current = false;
};
using NodeIndex = std::unordered_map<std::string_view, BaselineEntry>;

NodeIndex IndexByURL(const std::vector<db::CrawlNode>& nodes) {
  NodeIndex index;
  index.reserve(nodes.size());
  // operator[] creates the entry on first sight and overwrites node on a repeat, which is how a
  // later duplicate wins.
  for (const db::CrawlNode& n : nodes) index[n.NormalizedURL].node = &n;
  return index;
}

// Link scores are stored with one decimal; a drop of exactly the threshold
// in those terms (45.3 -> 30.3) must count even when the binary difference
// lands a hair below it.
constexpr double kScoreSlack = 1e-9;

// The item's URL is the current node's fetched URL.
URLDiffItem BothSides(const db::CrawlNode& b, const db::CrawlNode& c, const char* type, std::string summary) {
  return URLDiffItem{.URL = c.URL,
                     .DeltaType = type,
                     .BaselineStatus = b.StatusCode,
                     .CurrentStatus = c.StatusCode,
                     .BaselineIndexable = b.IsIndexable,
                     .CurrentIndexable = c.IsIndexable,
                     .BaselineTitle = b.Title,
                     .CurrentTitle = c.Title,
                     .BaselineScore = b.LinkScore,
                     .CurrentScore = c.LinkScore,
                     .Summary = std::move(summary)};
}

// An item of a URL that only one crawl has: its figures on that side,
// zero and empty on the other.
URLDiffItem OneSide(const db::CrawlNode& n, bool current, const char* type, const char* summary) {
  // Designated initialisation leaves the other side's status, flag, title and score at zero or
  // empty; each conditional below picks which side's field to assign.
  URLDiffItem item{.URL = n.URL, .DeltaType = type, .Summary = summary};
  (current ? item.CurrentStatus : item.BaselineStatus) = n.StatusCode;
  (current ? item.CurrentIndexable : item.BaselineIndexable) = n.IsIndexable;
  (current ? item.CurrentTitle : item.BaselineTitle) = n.Title;
  (current ? item.CurrentScore : item.BaselineScore) = n.LinkScore;
  return item;
}

// "Title changed from "a" to "b"; H1 changed ..." or empty when nothing changed.
std::string MetadataChanges(const db::CrawlNode& b, const db::CrawlNode& c) {
  std::string out;
  auto add = [&out](const char* what, const std::string& before, const std::string& after) {
    // Equal values add nothing, so unchanged fields leave no text and an all-equal node gives "".
    if (before == after) return;
    // Separates each change after the first with "; ".
    if (!out.empty()) out += "; ";
    out += fmt::format("{} changed from {} to {}", what, core::Quote(before), core::Quote(after));
  };
  add("Title", b.Title, c.Title);
  add("H1", b.H1, c.H1);
  add("Canonical", b.Canonical, c.Canonical);
  return out;
}

}  // namespace

CrawlComparisonReport CompareCrawls(const std::string& baseline_crawl_id, const std::string& current_crawl_id,
                                    const std::vector<db::CrawlNode>& baseline,
                                    const std::vector<db::CrawlNode>& current) {
  CrawlComparisonReport r;
  r.BaselineCrawlID = baseline_crawl_id;
  r.CurrentCrawlID = current_crawl_id;
  r.BaselineTotalURLs = static_cast<int64_t>(baseline.size());
  r.CurrentTotalURLs = static_cast<int64_t>(current.size());

  NodeIndex base_index = IndexByURL(baseline);

  for (const db::CrawlNode& c : current) {
    // Lookup by normalised URL, so the same page fetched under a different raw URL still matches.
    auto found = base_index.find(c.NormalizedURL);
    if (found == base_index.end()) {
      ++r.NewURLsCount;
      r.Items.push_back(OneSide(c, true, URLDelta::kNew, "New URL discovered in current crawl"));
      continue;
    }
    found->second.in_current = true;
    const db::CrawlNode& b = *found->second.node;
    // A regression crosses from below 400 to 400 or above: 200 to 404 and 301 to 500 count, 404 to
    // 500 does not, since the baseline was already an error.
    if (b.StatusCode <= 399 && c.StatusCode >= 400) {
      ++r.StatusRegressionCount;
      r.Items.push_back(BothSides(b, c, URLDelta::kStatusRegression,
                                  fmt::format("HTTP status regressed from {} to {}", b.StatusCode, c.StatusCode)));
      // Each continue ends this URL's checks, so a regressed page is reported only once, whatever
      // else changed.
      continue;
    }
    if (b.IsIndexable && !c.IsIndexable) {
      ++r.IndexabilityDropCount;
      r.Items.push_back(
          BothSides(b, c, URLDelta::kIndexabilityChange, fmt::format("Indexability lost: {}", c.IndexabilityReason)));
      continue;
    }
    // Positive when the score fell; a rise gives a negative drop that never passes the threshold.
    const double drop = b.LinkScore - c.LinkScore;
    // 45.3 - 30.3 can come out just under 15 in binary; subtracting the slack lets it count. No
    // continue follows, so metadata is still compared.
    if (drop >= kAuthorityDropPoints - kScoreSlack) {
      ++r.AuthorityDropCount;
      r.Items.push_back(BothSides(b, c, URLDelta::kAuthorityDrop,
                                  fmt::format("Internal LinkScore dropped by {:.1f} points ({:.1f} -> {:.1f})", drop,
                                              b.LinkScore, c.LinkScore)));
    }
    std::string changes = MetadataChanges(b, c);
    if (!changes.empty()) {
      ++r.MetadataChangeCount;
      r.Items.push_back(BothSides(b, c, URLDelta::kMetadataChanged, std::move(changes)));
    }
  }

  for (const db::CrawlNode& b : baseline) {
    // The find always succeeds because IndexByURL inserted every baseline normalised URL.
    if (base_index.find(b.NormalizedURL)->second.in_current) continue;
    ++r.MissingURLsCount;
    r.Items.push_back(OneSide(b, false, URLDelta::kMissing,
                              "URL present in baseline crawl was not found in current crawl"));
  }
  return r;
}

core::Json ToJson(const URLDiffItem& item) {
  core::Json j{{"url", item.URL},
               {"delta_type", item.DeltaType},
               {"baseline_status", item.BaselineStatus},
               {"current_status", item.CurrentStatus},
               {"baseline_indexable", item.BaselineIndexable},
               {"current_indexable", item.CurrentIndexable}};
  // Titles are omitted when empty; scores and summary are always written.
  if (!item.BaselineTitle.empty()) j["baseline_title"] = item.BaselineTitle;
  if (!item.CurrentTitle.empty()) j["current_title"] = item.CurrentTitle;
  j["baseline_score"] = item.BaselineScore;
  j["current_score"] = item.CurrentScore;
  j["summary"] = item.Summary;
  return j;
}

core::Json ToJson(const CrawlComparisonReport& r) {
  // Starts as an explicit array, so a report with no items still gives "items": [].
  core::Json items = core::Json::array();
  for (const URLDiffItem& item : r.Items) items.push_back(ToJson(item));
  return core::Json{{"baseline_crawl_id", r.BaselineCrawlID},
                    {"current_crawl_id", r.CurrentCrawlID},
                    {"baseline_total_urls", r.BaselineTotalURLs},
                    {"current_total_urls", r.CurrentTotalURLs},
                    {"new_urls_count", r.NewURLsCount},
                    {"missing_urls_count", r.MissingURLsCount},
                    {"status_regression_count", r.StatusRegressionCount},
                    {"indexability_drop_count", r.IndexabilityDropCount},
                    {"metadata_change_count", r.MetadataChangeCount},
                    {"authority_drop_count", r.AuthorityDropCount},
                    {"items", std::move(items)}};
}

}  // namespace vantrel::analysis
