// The App's paged reads behind the URL table, the link lists and the
// issue lists: every list the front end shows is one page of the store's
// rows with the count of all of them.
#include "app/application.h"
#include <nlohmann/json.hpp>

#include <algorithm>

#include <fmt/format.h>

#include "core/csv.h"
#include "db/records.h"
#include "service/dataset_export.h"

namespace vantrel::app {

namespace {

// A page size the front end may ask for: 1 to 1,000 (100 when below 1).
int PageLimit(int limit) { return limit < 1 ? 100 : std::min(limit, 1000); }

}  // namespace

namespace {

// The node filter of the URL table's arguments, without its page.
core::Result<db::NodeFilter> TableFilter(const std::string& crawlID, int statusCode, const std::string& searchQuery,
                                         const std::string& indexable, const std::string& reason,
                                         const std::string& scope, const std::string& contentType,
                                         const std::string& sortBy, bool descending) {
  // Limit and Offset are left unset here so each caller sets its own: one page for the table, or
  // 1,000-row steps for the CSV. An empty sortBy falls back to "id".
  db::NodeFilter f{.CrawlID = crawlID,
                   .StatusCode = statusCode,
                   .SearchQuery = searchQuery,
                   .IndexabilityReason = reason,
                   .ContentType = contentType,
                   .SortBy = sortBy.empty() ? "id" : sortBy,
                   .Descending = descending};
  // Any other indexable value, including empty, leaves IsIndexable unset and puts no condition on
  // it. Unlike scope, an unknown value is not an error.
  if (indexable == "yes" || indexable == "no") f.IsIndexable = indexable == "yes";
  // Scope is strict. Empty means no condition, while "internal" and "external" set IsInternal.
  // Anything else fails the request, so "all" returns "unknown scope: all".
  if (scope == "internal" || scope == "external") {
    f.IsInternal = scope == "internal";
  } else if (!scope.empty()) {
    return core::Fail(core::Error("unknown scope: " + scope));
  }
  return f;
}

// The exported columns: the table's, in its order.
constexpr const char* kCSVHeader[] = {"url", "status_code", "link_score", "inlinks_count", "outlinks_count",
                                      "is_indexable", "indexability_reason", "title", "meta_description", "h1",
                                      "canonical", "content_type", "depth", "visible_word_count", "size_bytes",
                                      "response_time_ms"};
// The number of rows per store query while streaming, and also the test that finds the last page.
constexpr int64_t kCSVPage = 1000;

}  // namespace

// Checks that the crawl is known, builds the filter and clamps the page size: limit 0 gives 100
// rows and limit 5,000 gives 1,000. The offset passes through as given. The result pairs the
// page's rows with the total of all matching rows.
core::Result<QueryResult> App::QueryNodePage(const std::string& crawlID, int statusCode,
                                             const std::string& searchQuery, const std::string& indexable,
                                             const std::string& reason, const std::string& scope,
                                             const std::string& contentType, const std::string& sortBy,
                                             bool descending, int limit, int offset) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto f = TableFilter(crawlID, statusCode, searchQuery, indexable, reason, scope, contentType, sortBy, descending);
  if (!f) return core::Fail(f.error());
  f->Limit = PageLimit(limit);
  f->Offset = offset;
  auto page = (*store)->QueryNodes(core::Context::Background(), *f);
  if (!page) return core::Fail(page.error());
  return QueryResult{std::move(page->items), page->total};
}

// Writes the header, then reads the same filter 1,000 rows at a time from offset 0. Each page's
// CSV text goes to sink and the buffer is cleared, so memory holds about one page. The loop stops
// on a page shorter than 1,000 rows. When the total is a multiple of 1,000, one extra empty query
// ends it.
core::Status App::StreamNodesCSV(const std::string& crawlID, int statusCode, const std::string& searchQuery,
                                 const std::string& indexable, const std::string& reason, const std::string& scope,
                                 const std::string& contentType, const std::string& sortBy, bool descending,
                                 const service::ByteSink& sink) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto f = TableFilter(crawlID, statusCode, searchQuery, indexable, reason, scope, contentType, sortBy, descending);
  if (!f) return core::Fail(f.error());
  // Numbers are written here, so the formula guard leaves their columns be.
  const core::CSVOptions options{.guard_formulas = true, .literal_columns = {1, 2, 3, 4, 5, 12, 13, 14, 15}};
  std::string out;
  core::CSVWriter w(out, options);
  // The header goes into the buffer before any query, so a filter that matches nothing still sends
  // one header line.
  if (auto st = w.Write(std::vector<std::string>(std::begin(kCSVHeader), std::end(kCSVHeader))); !st) return st;
  f->Limit = kCSVPage;
  for (f->Offset = 0;; f->Offset += kCSVPage) {
    auto page = (*store)->QueryNodes(core::Context::Background(), *f);
    if (!page) return core::Fail(page.error());
    for (const auto& n : page->items) {
      // The fields must follow kCSVHeader's order. The link score is rounded to two decimals, so
      // 0.4567 becomes "0.46", and indexability is written as "true" or "false".
      auto st = w.Write({n.URL, std::to_string(n.StatusCode), fmt::format("{:.2f}", n.LinkScore),
                         std::to_string(n.InlinksCount), std::to_string(n.OutlinksCount),
                         n.IsIndexable ? "true" : "false", n.IndexabilityReason, n.Title, n.MetaDescription, n.H1,
                         n.Canonical, n.ContentType, std::to_string(n.Depth), std::to_string(n.VisibleWordCount),
                         std::to_string(n.SizeBytes), std::to_string(n.ResponseTimeMs)});
      if (!st) return st;
    }
    // A false return from sink means the receiver stopped taking data, so the export fails instead
    // of querying further pages. The first flush also carries the header.
    if (!out.empty() && !sink(out)) return core::Fail(core::Error("download ended"));
    out.clear();
    if (static_cast<int64_t>(page->items.size()) < kCSVPage) return core::Ok();
  }
}

// Collects the streamed CSV into one string, with the same filters, columns and guard as the
// download. The whole file is held in memory.
core::Result<std::string> App::ExportNodesCSV(const std::string& crawlID, int statusCode,
                                              const std::string& searchQuery, const std::string& indexable,
                                              const std::string& reason, const std::string& scope,
                                              const std::string& contentType, const std::string& sortBy,
                                              bool descending) {
  std::string text;
  if (auto st = StreamNodesCSV(crawlID, statusCode, searchQuery, indexable, reason, scope, contentType, sortBy,
                               descending, service::StringSink(text));
      !st)
    return core::Fail(st.error());
  return text;
}

core::Result<db::NodeFacets> App::GetNodeFacets(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  return (*store)->GetNodeFacets(core::Context::Background(), crawlID);
}

// The direction is checked before the store, so a bad value fails even for an unknown crawl. The
// page size is clamped like the URL table's.
core::Result<core::Json> App::GetLinkPage(const std::string& crawlID, const std::string& url,
                                          const std::string& direction, int limit, int offset) {
  if (direction != "in" && direction != "out") return core::Fail(core::Error("unknown direction: " + direction));
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  const bool inbound = direction == "in";
  auto page = (*store)->GetLinkPage(core::Context::Background(), crawlID, url, inbound, PageLimit(limit), offset);
  if (page && page->total == 0 && url.size() > 1 && url.ends_with('/')) {
    page = (*store)->GetLinkPage(core::Context::Background(), crawlID, url.substr(0, url.size() - 1), inbound,
                                 PageLimit(limit), offset);
  }
  if (!page) return core::Fail(page.error());
  core::Json links = core::Json::array();
  for (const auto& e : page->items) links.push_back(db::ToJson(e));
  return core::Json{{"links", std::move(links)}, {"total", page->total}};
}

// Unlike QueryIssuesByRule, this clamps the limit with PageLimit and honours the offset, so the
// front end can walk every issue of a rule.
core::Result<IssueResult> App::QueryIssuesByRulePage(const std::string& crawlID, const std::string& ruleID,
                                                     int limit, int offset) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto page = (*store)->QueryIssues(core::Context::Background(),
                                    {.CrawlID = crawlID, .RuleID = ruleID, .Limit = PageLimit(limit), .Offset = offset});
  if (!page) return core::Fail(page.error());
  return IssueResult{std::move(page->items), page->total};
}

}  // namespace vantrel::app
