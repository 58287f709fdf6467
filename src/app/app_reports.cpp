// The site reports of a whole crawl, computed here and paged: the front end
// never builds them from the rows it happens to have loaded.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "analysis/canonical_targets.h"
#include "analysis/duplicate_groups.h"
#include "analysis/redirect_chains.h"
#include "app/application.h"
#include "service/crawl_loader.h"

namespace vantrel::app {

namespace {

// The page [offset, offset + limit) of `n` items: limit 100 when 0 or less,
// at most 1,000; a negative offset is 0.
std::pair<size_t, size_t> PageBounds(size_t n, int limit, int offset) {
  // Example: with n = 250, limit 100 and offset 200, the page is [200, 250). Offset 300 gives
  // [250, 250), an empty page, and offset -5 gives [0, 100).
  limit = limit < 1 ? 100 : std::min(limit, 1000);
  const size_t from = std::min(n, static_cast<size_t>(std::max(offset, 0)));
  return {from, std::min(n, from + static_cast<size_t>(limit))};
}

}  // namespace

// Loads every node and internal edge of the crawl and rebuilds all chains on each call. Only the
// requested slice is sent, while total, loops, multi_hop and max_redirects describe every chain.
core::Result<core::Json> App::GetRedirectChains(const std::string& crawlID, int limit, int offset) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto data = service::LoadCrawlData(core::Context::Background(), **store, crawlID,
                                     service::kNodes | service::kInternalEdges);
  if (!data) return core::Fail(data.error());
  const auto summary = analysis::BuildRedirectChains(data->nodes, data->edges);
  const auto [from, to] = PageBounds(summary.Chains.size(), limit, offset);
  core::Json chains = core::Json::array();
  for (size_t i = from; i < to; ++i) chains.push_back(analysis::ToJson(summary.Chains[i]));
  // offset returns the clamped start, so a negative or oversized request shows where the page
  // really began.
  return core::Json{{"chains", std::move(chains)},   {"total", summary.Chains.size()},
                    {"offset", from},                {"loops", summary.Loops},
                    {"multi_hop", summary.MultiHop}, {"max_redirects", summary.MaxRedirects}};
}

// Needs only the nodes. with_problem counts over every canonicalised page, not just the slice
// sent.
core::Result<core::Json> App::GetCanonicalisedPages(const std::string& crawlID, int limit, int offset) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto data = service::LoadCrawlData(core::Context::Background(), **store, crawlID, service::kNodes);
  if (!data) return core::Fail(data.error());
  const auto summary = analysis::FindCanonicalisedPages(data->nodes);
  const auto [from, to] = PageBounds(summary.Pages.size(), limit, offset);
  core::Json pages = core::Json::array();
  for (size_t i = from; i < to; ++i) pages.push_back(analysis::ToJson(summary.Pages[i]));
  return core::Json{{"pages", std::move(pages)},
                    {"total", summary.Pages.size()},
                    {"offset", from},
                    {"with_problem", summary.WithProblem}};
}

// The group and page counts cover the whole crawl, while groups holds only the requested slice,
// ordered as FindDuplicateGroups returns them.
core::Result<core::Json> App::GetDuplicateGroups(const std::string& crawlID, int limit, int offset) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto data = service::LoadCrawlData(core::Context::Background(), **store, crawlID, service::kNodes);
  if (!data) return core::Fail(data.error());
  const auto summary = analysis::FindDuplicateGroups(data->nodes);
  const auto [from, to] = PageBounds(summary.Groups.size(), limit, offset);
  core::Json groups = core::Json::array();
  for (size_t i = from; i < to; ++i) groups.push_back(analysis::ToJson(summary.Groups[i]));
  return core::Json{{"groups", std::move(groups)},         {"total", summary.Groups.size()},
                    {"offset", from},                      {"exact_groups", summary.ExactGroups},
                    {"near_groups", summary.NearGroups},   {"exact_pages", summary.ExactPages},
                    {"near_pages", summary.NearPages}};
}

}  // namespace vantrel::app
