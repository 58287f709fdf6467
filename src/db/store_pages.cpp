// The Store's paged reads for stores without faster ones of their own:
// they are built on the whole-list reads.
#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

#include "db/site_scope.h"
#include "db/store.h"

namespace vantrel::db {

namespace {

// Keeps only the lower-case media type: "Text/HTML; charset=utf-8" becomes "text/html". An empty
// or all-blank value becomes "", which is counted as a type of its own.
std::string MediaType(const std::string& content_type) {
  std::string t = content_type.substr(0, content_type.find(';'));
  t.erase(0, t.find_first_not_of(" \t"));
  t.erase(t.find_last_not_of(" \t") + 1);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

// Most frequent first. The map yields its keys in order and the sort is stable, so ties stay
// alphabetical: {a:2, b:5, c:2} gives b, a, c.
std::vector<ValueCount> ByCount(const std::map<std::string, int64_t>& counts) {
  std::vector<ValueCount> out;
  for (const auto& [value, n] : counts) out.push_back({value, n});
  std::stable_sort(out.begin(), out.end(), [](const ValueCount& a, const ValueCount& b) { return a.Count > b.Count; });
  return out;
}

}  // namespace

core::Result<NodeFacets> Store::GetNodeFacets(const core::Context& ctx, const std::string& crawl_id) {
  auto nodes = GetAllNodes(ctx, crawl_id);
  if (!nodes) return core::Fail(nodes.error());
  SiteScope scope(*nodes);
  std::map<std::string, int64_t> types, reasons;
  NodeFacets out;
  for (const CrawlNode& n : *nodes) {
    ++types[MediaType(n.ContentType)];
    // Only non-indexable nodes feed the reasons. Each node counts once among the types and once as
    // either internal or external.
    if (!n.IsIndexable) ++reasons[n.IndexabilityReason];
    ++(scope.Contains(n) ? out.Internal : out.External);
  }
  out.ContentTypes = ByCount(types);
  out.IndexabilityReasons = ByCount(reasons);
  return out;
}

core::Result<PageOf<CrawlEdge>> Store::GetLinkPage(const core::Context& ctx, const std::string& crawl_id,
                                                   const std::string& url, bool inbound, int64_t limit,
                                                   int64_t offset) {
  // Passing the int32 maximum as the limit fetches every link, and the page is cut out below.
  constexpr int64_t kAll = std::numeric_limits<int32_t>::max();
  auto links = inbound ? GetInlinks(ctx, crawl_id, url, kAll) : GetOutlinks(ctx, crawl_id, url, kAll);
  if (!links) return core::Fail(links.error());
  auto& all = *links;
  // Links are sorted by their far end (the source for inlinks, the target for outlinks), then
  // anchor, position and ID. This gives one fixed order, so pages read one after another follow
  // the same sequence.
  std::sort(all.begin(), all.end(), [inbound](const CrawlEdge& a, const CrawlEdge& b) {
    const auto& ea = inbound ? a.SourceURL : a.TargetURL;
    const auto& eb = inbound ? b.SourceURL : b.TargetURL;
    return std::tie(ea, a.AnchorText, a.Position, a.ID) < std::tie(eb, b.AnchorText, b.Position, b.ID);
  });
  PageOf<CrawlEdge> page;
  page.total = static_cast<int64_t>(all.size());
  // A limit below 1 becomes 100 and a negative offset becomes 0. With 250 links, limit 100 and
  // offset 200, items 200 to 249 are returned; an offset past the end returns no items but still
  // the full total.
  if (limit < 1) limit = 100;
  if (offset < 0) offset = 0;
  for (int64_t i = offset; i < page.total && i < offset + limit; ++i) page.items.push_back(std::move(all[i]));
  return page;
}

}  // namespace vantrel::db
