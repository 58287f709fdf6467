/*
 * Turns stored crawls into the inputs of the two agency page builders. LoadAgencySite reads the
 * summary and all three record lists through LoadCrawlData, scores them and picks a display host.
 * The showdown loads two crawls this way and reduces each to status counts with ShowdownFigures,
 * while the lead widget passes one site's domain, summary and scorecard straight on. Both builders
 * check the store pointer before any read.
 */
#include "service/agency_pages.h"

#include <fmt/format.h>

#include "core/url.h"
#include "export/competitor_showdown.h"
#include "export/lead_widget.h"
#include "service/crawl_loader.h"

namespace vantrel::service {

namespace {

constexpr const char* kNoStore = "store not initialized";

// Returns an empty string for a URL that does not parse, so callers fall through to the next
// source of the host.
std::string HostOf(std::string_view url) {
  auto parsed = core::ParseURL(url);
  if (!parsed) return "";
  return std::string(parsed->Hostname());
}

// Takes the site by value and moves its domain and scorecard out; the nodes stay and are counted.
// Status codes below 200, including 0 for transport failures, fall in no bucket: 10 nodes of which
// 2 failed to connect give URLCount 10 but status counts summing to 8.
exports::ShowdownSite ShowdownFigures(AgencySite site) {
  exports::ShowdownSite s;
  s.Domain = std::move(site.domain);
  s.Scorecard = std::move(site.scorecard);
  s.URLCount = static_cast<int64_t>(site.nodes.size());
  for (const auto& n : site.nodes) {
    if (n.StatusCode >= 200 && n.StatusCode < 300) ++s.Status2xx;
    else if (n.StatusCode >= 300 && n.StatusCode < 400) ++s.Status3xx;
    else if (n.StatusCode >= 400) ++s.StatusBroken;
  }
  // A site without a summary reports 0 ms.
  s.AvgResponseMs = site.summary ? site.summary->AvgResponseMs : 0;
  s.HasLLMsTxt = false;
  return s;
}

}  // namespace

core::Result<AgencySite> LoadAgencySite(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                                        std::string_view verb) {
  AgencySite site;
  // A missing summary is not an error; the site keeps an empty optional and the domain falls back
  // to the nodes below.
  if (auto summary = store.GetSummary(ctx, crawl_id)) site.summary = std::move(*summary);
  auto data = LoadCrawlData(ctx, store, crawl_id, kAllCrawlParts, verb);
  if (!data) return core::Fail(data.error());
  site.nodes = std::move(data->nodes);
  site.scorecard = analysis::ComputeSiteScorecard(crawl_id, site.nodes, data->edges, data->issues);
  if (site.summary) site.domain = HostOf(site.summary->SeedURL);
  if (site.domain.empty() && !site.nodes.empty()) site.domain = HostOf(site.nodes.front().URL);
  if (site.domain.empty()) site.domain = kUnknownSiteDomain;
  return site;
}

core::Result<std::string> GenerateCompetitorShowdownHTMLFromStore(const core::Context& ctx, db::Store* store,
                                                                  const std::string& crawl_id,
                                                                  const std::string& competitor_crawl_id,
                                                                  const exports::AgencyBrand& brand) {
  if (store == nullptr) return core::Fail(kNoStore);
  std::vector<exports::ShowdownSite> sites;
  // Order matters: sites[0] is the agency's crawl and sites[1] the competitor's, as handed to the
  // builder.
  for (const std::string& id : {crawl_id, competitor_crawl_id}) {
    auto site = LoadAgencySite(ctx, *store, id, "load");
    if (!site) {
      // "load nodes: cause" becomes "load nodes for <id>: cause".
      const core::Error& err = site.error();
      // An error without a cause cannot be split into own text and cause, so it is passed on
      // unchanged, without the crawl ID.
      if (err.Cause() == nullptr) return core::Fail(err);
      return core::Fail(core::Wrap(fmt::format("{} for {}", err.OwnText(), id), *err.Cause()));
    }
    sites.push_back(ShowdownFigures(std::move(*site)));
  }
  return exports::GenerateCompetitorShowdownHTML(sites[0], sites[1], brand);
}

core::Result<std::string> GenerateLeadCaptureWidgetHTMLFromStore(const core::Context& ctx, db::Store* store,
                                                                 const std::string& crawl_id,
                                                                 std::string_view webhook_url,
                                                                 const exports::AgencyBrand& brand) {
  if (store == nullptr) return core::Fail(kNoStore);
  auto site = LoadAgencySite(ctx, *store, crawl_id, "fetch");
  if (!site) return core::Fail(site.error());
  // The summary goes as a pointer that is null when absent; both pointers point into `site`, which
  // lives until the builder returns.
  return exports::GenerateLeadCaptureWidgetHTML(site->domain, site->summary ? &*site->summary : nullptr,
                                                &site->scorecard, webhook_url, brand);
}

}  // namespace vantrel::service
