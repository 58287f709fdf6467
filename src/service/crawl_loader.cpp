/*
 * Reads stored crawl records: RequireCrawl is the existence check callers make before
 * LoadCrawlData, which reads only the parts selected by bit flags.
 */
#include "service/crawl_loader.h"

#include <fmt/format.h>

namespace vantrel::service {

core::Status RequireCrawl(const core::Context& ctx, db::Store& store, const std::string& crawl_id) {
  // An empty ID skips the store lookup and falls through to the not-found failure.
  if (!crawl_id.empty()) {
    auto found = store.HasCrawl(ctx, crawl_id);
    if (!found) return core::Fail(core::Wrap("look up crawl", found.error()));
    if (*found) return core::Ok();
  }
  return core::Fail(fmt::format("crawl not found: {}", crawl_id));
}

core::Result<CrawlData> LoadCrawlData(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                                      unsigned parts, std::string_view verb, int issue_limit) {
  CrawlData data;
  if (parts & kNodes) {
    auto nodes = store.GetAllNodes(ctx, crawl_id);
    // Each failure returns at once, so later parts are never read and parts already read are
    // discarded.
    if (!nodes) return core::Fail(core::Wrap(fmt::format("{} nodes", verb), nodes.error()));
    data.nodes = std::move(*nodes);
  }
  if (parts & kInternalEdges) {
    auto edges = store.GetAllInternalEdges(ctx, crawl_id);
    if (!edges) return core::Fail(core::Wrap(fmt::format("{} edges", verb), edges.error()));
    data.edges = std::move(*edges);
  }
  if (parts & kIssues) {
    // Only the first page of issues from offset 0 is read; with the default limit a crawl with
    // 12000 issues yields 10000.
    auto issues = store.QueryIssues(ctx, {.CrawlID = crawl_id, .Limit = issue_limit, .Offset = 0});
    if (!issues) return core::Fail(core::Wrap(fmt::format("{} issues", verb), issues.error()));
    data.issues = std::move(issues->items);
  }
  return data;
}

}  // namespace vantrel::service
