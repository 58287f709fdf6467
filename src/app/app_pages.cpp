// The App's paged reads behind the URL table, the link lists and the
// issue lists: every list the front end shows is one page of the store's
// rows with the count of all of them.
#include "app/application.h"
#include <nlohmann/json.hpp>

#include <algorithm>

#include "db/records.h"

namespace vantrel::app {

namespace {

// A page size the front end may ask for: 1 to 1,000 (100 when below 1).
int PageLimit(int limit) { return limit < 1 ? 100 : std::min(limit, 1000); }

}  // namespace

core::Result<QueryResult> App::QueryNodePage(const std::string& crawlID, int statusCode,
                                             const std::string& searchQuery, const std::string& indexable,
                                             const std::string& reason, const std::string& scope,
                                             const std::string& contentType, const std::string& sortBy,
                                             bool descending, int limit, int offset) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  db::NodeFilter f{.CrawlID = crawlID,
                   .StatusCode = statusCode,
                   .SearchQuery = searchQuery,
                   .Limit = PageLimit(limit),
                   .Offset = offset,
                   .IndexabilityReason = reason,
                   .ContentType = contentType,
                   .SortBy = sortBy.empty() ? "id" : sortBy,
                   .Descending = descending};
  if (indexable == "yes" || indexable == "no") f.IsIndexable = indexable == "yes";
  if (scope == "internal" || scope == "external") {
    f.IsInternal = scope == "internal";
  } else if (!scope.empty()) {
    return core::Fail(core::Error("unknown scope: " + scope));
  }
  auto page = (*store)->QueryNodes(core::Context::Background(), f);
  if (!page) return core::Fail(page.error());
  return QueryResult{std::move(page->items), page->total};
}

core::Result<db::NodeFacets> App::GetNodeFacets(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  return (*store)->GetNodeFacets(core::Context::Background(), crawlID);
}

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
