// The stored records of a crawl: nodes (fetched URLs), edges (links and
// redirects), issues (findings) and the aggregates read back from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/time.h"

namespace vantrel::db {

// Severity of a finding, in falling order of gravity.
namespace IssueSeverity {
inline constexpr const char* kCritical = "critical";
inline constexpr const char* kWarning = "warning";
inline constexpr const char* kInfo = "info";
}  // namespace IssueSeverity

namespace IssueCategory {
inline constexpr const char* kIndexability = "indexability";
inline constexpr const char* kLinks = "links";
inline constexpr const char* kCanonicals = "canonicals";
inline constexpr const char* kMetadata = "metadata";
inline constexpr const char* kPerformance = "performance";
inline constexpr const char* kSchema = "schema";
}  // namespace IssueCategory

// Rule ID of the finding that records a crawl stopped at one of its budgets
// (its details say which, and how many URLs each left out). It describes
// the crawl, not the site: no score deducts for it, and the crawl's
// summary carries its details.
inline constexpr const char* kCrawlBudgetRule = "CRAWL_BUDGET_REACHED";

struct CrawlNode {
  int64_t ID = 0;
  std::string CrawlID;
  std::string URL;
  std::string NormalizedURL;
  int64_t StatusCode = 0;
  std::string StatusText;
  std::string ContentType;
  std::string Title;
  int64_t TitleCount = 0;
  int64_t TitlePixelWidth = 0;
  std::string MetaDescription;
  int64_t MetaDescCount = 0;
  int64_t DescPixelWidth = 0;
  std::string H1;
  int64_t H1Count = 0;
  std::string H2;
  int64_t H2Count = 0;
  std::string Canonical;
  int64_t CanonicalCount = 0;
  std::string RobotsDirectives;
  int64_t VisibleWordCount = 0;
  int64_t Depth = 0;
  int64_t SizeBytes = 0;
  int64_t ResponseTimeMs = 0;
  bool IsIndexable = false;
  std::string IndexabilityReason;
  std::string ContentHash;
  int64_t SimHash = 0;
  double LinkScore = 0;
  int64_t InlinksCount = 0;
  int64_t OutlinksCount = 0;
  core::Time CreatedAt;
};

struct CrawlEdge {
  int64_t ID = 0;
  std::string CrawlID;
  std::string SourceURL;
  std::string TargetURL;
  int64_t SourceHash = 0;
  int64_t TargetHash = 0;
  std::string AnchorText;
  std::string Rel;
  int64_t Position = 0;
  bool IsInternal = false;
};

struct AuditIssue {
  int64_t ID = 0;
  std::string CrawlID;
  std::string URL;
  std::string Category;
  std::string Severity;
  std::string RuleID;
  std::string Message;
  std::string Details;
  double ImpactScore = 0;
  core::Time CreatedAt;
};

struct CrawlSummary {
  std::string CrawlID;
  std::string SeedURL;
  int64_t TotalURLs = 0;
  int64_t Status2xxCount = 0;
  int64_t Status3xxCount = 0;
  int64_t Status4xxCount = 0;
  int64_t Status5xxCount = 0;
  int64_t TotalEdges = 0;
  int64_t InternalLinks = 0;
  int64_t ExternalLinks = 0;
  int64_t IndexableCount = 0;
  double AvgResponseMs = 0;
  int64_t TotalSizeBytes = 0;
  core::Time StartedAt;
  core::Time FinishedAt;
  double DurationSeconds = 0;
  // The figures above count the site's own URLs (see SiteScope); these are
  // the checks of external links made apart.
  int64_t ExternalChecks = 0;
  // Details of the crawl's kCrawlBudgetRule finding; empty when the crawl
  // stopped at no budget.
  std::string BudgetNote;
  // How the crawl went: "running", "completed", "stopped", "interrupted"
  // (it never recorded an end), or empty when nothing was recorded (crawls
  // stored before their states were).
  std::string EndState;
};

struct IssueStats {
  int64_t CriticalCount = 0;
  int64_t WarningCount = 0;
  int64_t InfoCount = 0;
  int64_t TotalIssues = 0;
};

struct IssueGroup {
  std::string RuleID;
  std::string Category;
  std::string Severity;
  std::string Message;
  std::string Details;
  int64_t Count = 0;
  double MaxImpact = 0;
  double TotalImpact = 0;
  std::optional<std::vector<std::string>> SampleURLs;  // null when never filled
};

struct NodeMetrics {
  double LinkScore = 0;
  int64_t InlinksCount = 0;
  int64_t OutlinksCount = 0;
};

struct NodeFilter {
  std::string CrawlID;
  int64_t StatusCode = 0;
  std::string SearchQuery;
  std::optional<bool> IsIndexable;
  int64_t Limit = 0;
  int64_t Offset = 0;
  // The URL table's further conditions and order. All empty: the plain
  // page in row order above.
  std::string IndexabilityReason;  // exactly this reason
  std::optional<bool> IsInternal;  // the site's own URLs (SiteScope) or the external checks
  std::string ContentType;         // media type, without its parameters; case-insensitive
  // A column of kNodeSortColumns; rows of equal value in row order.
  std::string SortBy;
  bool Descending = false;

  bool Refined() const {
    return !IndexabilityReason.empty() || IsInternal || !ContentType.empty() || !SortBy.empty();
  }
};

// The columns a node page can be ordered by (the stored columns' names, as
// in the nodes' JSON form). Texts sort without regard to ASCII case.
inline constexpr const char* kNodeSortColumns[] = {
    "url",        "status_code",    "title",          "meta_description", "h1",
    "canonical",  "content_type",   "link_score",     "inlinks_count",    "outlinks_count",
    "is_indexable", "indexability_reason", "depth",   "size_bytes",       "response_time_ms",
    "visible_word_count", "id",
};

// One distinct value of a node column with the count of the crawl's nodes
// that have it (filters offer them as choices).
struct ValueCount {
  std::string Value;
  int64_t Count = 0;
};
struct NodeFacets {
  std::vector<ValueCount> ContentTypes;         // media types, most common first
  std::vector<ValueCount> IndexabilityReasons;  // of non-indexable nodes, most common first
  int64_t Internal = 0;
  int64_t External = 0;
};

struct IssueFilter {
  std::string CrawlID;
  std::string Severity;
  std::string Category;
  std::string RuleID;
  std::string URL;  // the issue's URL exactly, when not empty
  double MinImpact = 0;
  int64_t Limit = 0;
  int64_t Offset = 0;
};

// JSON forms with the records' exact keys, in field order.
core::Json ToJson(const CrawlNode& n);
core::Json ToJson(const CrawlEdge& e);
core::Json ToJson(const AuditIssue& i);
core::Json ToJson(const CrawlSummary& s);
core::Json ToJson(const IssueStats& s);
core::Json ToJson(const NodeFacets& f);
core::Json ToJson(const IssueGroup& g);
core::Json ToJson(const NodeMetrics& m);

}  // namespace vantrel::db
