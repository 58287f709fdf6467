/*
 * Assembles an AgencyPitch from one stored crawl: the summary if any, the nodes as the only
 * required read, edges and issues read best-effort, and the scorecard over those lists. The site
 * URL and domain are then derived from the summary and nodes, and the live llms.txt check runs
 * last on that URL, so its timeout bounds the only network call.
 */
#include "service/agency_pitch.h"

#include "service/live_checks.h"
#include "service/site_url.h"

namespace vantrel::service {

core::Result<AgencyPitch> LoadAgencyPitch(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                                          std::chrono::milliseconds llms_timeout) {
  AgencyPitch pitch;
  if (auto summary = store.GetSummary(ctx, crawl_id)) pitch.summary = std::move(*summary);
  auto nodes = LoadCrawlData(ctx, store, crawl_id, kNodes);
  if (!nodes) return core::Fail(nodes.error());
  pitch.data.nodes = std::move(nodes->nodes);
  if (auto edges = store.GetAllInternalEdges(ctx, crawl_id)) pitch.data.edges = std::move(*edges);
  if (auto issues = LoadCrawlData(ctx, store, crawl_id, kIssues)) pitch.data.issues = std::move(issues->issues);
  pitch.scorecard =
      analysis::ComputeSiteScorecard(crawl_id, pitch.data.nodes, pitch.data.edges, pitch.data.issues);
  pitch.site_url = SiteURL(pitch.summary, pitch.data.nodes);
  pitch.domain = SiteDomain(pitch.site_url);
  pitch.llms_txt = CheckLLMsTxt(pitch.site_url, crawl_id, llms_timeout);
  return pitch;
}

}  // namespace vantrel::service
