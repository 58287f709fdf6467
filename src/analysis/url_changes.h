// URL by URL differences of two crawls of one site: the URLs only the later
// crawl has (added), only the earlier one has (removed), and those whose
// status, title, meta description, H1, canonical or indexability changed,
// each with its values before and after.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "db/records.h"

namespace vantrel::analysis {

// The compared values of one URL in one crawl.
struct URLFacts {
  int64_t Status = 0;
  std::string Title;
  std::string MetaDescription;
  std::string H1;
  std::string Canonical;
  bool Indexable = false;
  std::string IndexabilityReason;
};

struct URLChange {
  std::string URL;   // as fetched: the later crawl's, for a removed URL the earlier one's
  std::string Kind;  // "added", "removed" or "changed"
  // For "changed": the fields that differ, in kURLChangeFields order.
  std::vector<std::string> Fields;
  std::optional<URLFacts> Before;  // empty for an added URL
  std::optional<URLFacts> After;   // empty for a removed URL
};

// Field names, in the order they are compared. Indexability changes when
// the flag or its reason does.
inline constexpr const char* kURLChangeFields[] = {"status", "title", "description", "h1", "canonical",
                                                   "indexability"};

// Nodes are matched by normalized URL (a later duplicate wins). Added and
// changed URLs come in the later crawl's order, then removed ones in the
// earlier crawl's; unchanged URLs are left out.
std::vector<URLChange> DiffCrawlURLs(const std::vector<db::CrawlNode>& before,
                                     const std::vector<db::CrawlNode>& after);

// Which changes a list shows: a kind ("" for all) and a field ("" for any;
// a field keeps only changed URLs whose field differs).
struct URLChangeFilter {
  std::string Kind;
  std::string Field;
};
// Fails with "unknown kind: <k>" or "unknown field: <f>".
core::Status CheckURLChangeFilter(const URLChangeFilter& filter);
bool Matches(const URLChange& change, const URLChangeFilter& filter);

// {"url", "kind", "fields", "before": {...} | null, "after": {...} | null}.
core::Json ToJson(const URLChange& change);

}  // namespace vantrel::analysis
