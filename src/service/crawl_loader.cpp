#include "service/crawl_loader.h"

#include <fmt/format.h>

namespace vantrel::service {

core::Result<CrawlData> LoadCrawlData(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                                      unsigned parts, std::string_view verb, int issue_limit) {
  CrawlData data;
  if (parts & kNodes) {
    auto nodes = store.GetAllNodes(ctx, crawl_id);
    if (!nodes) return core::Fail(core::Wrap(fmt::format("{} nodes", verb), nodes.error()));
    data.nodes = std::move(*nodes);
  }
  if (parts & kInternalEdges) {
    auto edges = store.GetAllInternalEdges(ctx, crawl_id);
    if (!edges) return core::Fail(core::Wrap(fmt::format("{} edges", verb), edges.error()));
    data.edges = std::move(*edges);
  }
  if (parts & kIssues) {
    auto issues = store.QueryIssues(ctx, {.CrawlID = crawl_id, .Limit = issue_limit, .Offset = 0});
    if (!issues) return core::Fail(core::Wrap(fmt::format("{} issues", verb), issues.error()));
    data.issues = std::move(issues->items);
  }
  return data;
}

}  // namespace vantrel::service
