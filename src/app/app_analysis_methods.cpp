// The App's analyses computed on demand from a stored crawl: each loads
// what it needs through the service loader and hands it to its analysis.
#include <nlohmann/json.hpp>

#include "analysis/compare_crawls.h"
#include "analysis/crawl_budget.h"
#include "analysis/link_simulator.h"
#include "analysis/migration_mapper.h"
#include "analysis/pagerank.h"
#include "analysis/triage.h"
#include "app/application.h"
#include "audit/ai_grounding.h"
#include "audit/geo.h"
#include "export/llm_fix_pack.h"
#include "export/remediation.h"
#include "service/crawl_loader.h"
#include "service/site_url.h"

namespace vantrel::app {

namespace {

// A single background context, built on the first call (a function-local static) and shared by
// every store read in this file.
const core::Context& Bg() {
  static const core::Context ctx = core::Context::Background();
  return ctx;
}

// One PageRank run over the given nodes and edges with the fixed iteration count, damping and
// tolerance. Callers take either its summary or its per-node results.
analysis::PageRankResult LinkResults(const service::CrawlData& data) {
  return analysis::ComputePageRank(data.nodes, data.edges, analysis::kPageRankIterations, analysis::kPageRankDamping,
                                   analysis::kPageRankTolerance);
}

}  // namespace

// Reads nodes and internal edges straight from the store, and either read failing fails the call.
// Only the summary part of the ranking is returned.
core::Result<analysis::GraphSummary> App::GetGraphSummary(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  service::CrawlData data;
  auto nodes = (*store)->GetAllNodes(Bg(), crawlID);
  if (!nodes) return core::Fail(nodes.error());
  data.nodes = std::move(*nodes);
  auto edges = (*store)->GetAllInternalEdges(Bg(), crawlID);
  if (!edges) return core::Fail(edges.error());
  data.edges = std::move(*edges);
  return LinkResults(data).summary;
}

// Only the first kAnalysisIssueLimit issues, from offset 0, are triaged, and failing to read them
// fails the call.
core::Result<analysis::PrioritizedTriage> App::GetPrioritizedTriage(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto issues = (*store)->QueryIssues(Bg(), {.CrawlID = crawlID, .Limit = service::kAnalysisIssueLimit, .Offset = 0});
  if (!issues) return core::Fail(issues.error());
  service::CrawlData data;
  // Unlike GetGraphSummary, a failed node or edge read is ignored here: the ranking runs on
  // whatever loaded, possibly nothing, and triage still returns.
  if (auto nodes = (*store)->GetAllNodes(Bg(), crawlID)) data.nodes = std::move(*nodes);
  if (auto edges = (*store)->GetAllInternalEdges(Bg(), crawlID)) data.edges = std::move(*edges);
  return analysis::TriageIssues(issues->items, LinkResults(data).nodes).triage;
}

// Needs the nodes alone.
core::Result<analysis::CrawlBudgetReport> App::GetCrawlBudgetReport(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto data = service::LoadCrawlData(Bg(), **store, crawlID, service::kNodes);
  if (!data) return core::Fail(data.error());
  return analysis::AnalyzeCrawlBudget(data->nodes);
}

core::Result<audit::SiteGEOScore> App::GetGEOScore(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto data = service::LoadCrawlData(Bg(), **store, crawlID, service::kNodes);
  if (!data) return core::Fail(data.error());
  // The scorer returns a pair, and only its first member, the site score, is returned.
  return audit::ScoreSiteGEO(crawlID, data->nodes).first;
}

// The baseline ID is only checked to be known. Both crawls are then read through the store
// returned for currentID, and the labels make a failed load say which side it was.
core::Result<analysis::CrawlComparisonReport> App::CompareCrawls(const std::string& baselineID,
                                                                 const std::string& currentID) {
  if (auto known = requireCrawl(baselineID); !known) return core::Fail(known.error());
  auto store = requireCrawl(currentID);
  if (!store) return core::Fail(store.error());
  auto baseline = service::LoadCrawlData(Bg(), **store, baselineID, service::kNodes, "load baseline");
  if (!baseline) return core::Fail(baseline.error());
  auto current = service::LoadCrawlData(Bg(), **store, currentID, service::kNodes, "load current");
  if (!current) return core::Fail(current.error());
  return analysis::CompareCrawls(baselineID, currentID, baseline->nodes, current->nodes);
}

// Nodes and internal edges are loaded in one call, and the same data feeds both the ranking and
// the recommender; count is passed through unchanged.
core::Result<analysis::LinkSimulationReport> App::SimulateInternalLinks(const std::string& crawlID,
                                                                        const std::string& targetURL, int count) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto data = service::LoadCrawlData(Bg(), **store, crawlID, service::kNodes | service::kInternalEdges);
  if (!data) return core::Fail(data.error());
  return analysis::RecommendInternalLinks(targetURL, data->nodes, data->edges, LinkResults(*data).nodes, count);
}

// Built from the internal edges alone.
core::Result<exports::RemediationPackage> App::GetRedirectRemediations(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto data = service::LoadCrawlData(Bg(), **store, crawlID, service::kInternalEdges);
  if (!data) return core::Fail(data.error());
  return exports::GenerateAllRemediations(data->edges);
}

// This method reads store_ directly rather than the store returned by requireCrawl, so it checks
// store_ first. Both IDs must be known, and each failed read is wrapped with the crawl it was for.
core::Result<analysis::MigrationMapResult> App::GenerateMigrationRedirectMap(const std::string& oldCrawlID,
                                                                             const std::string& newCrawlID) {
  if (!store_) return core::Fail("store is not initialized");
  if (auto known = requireCrawl(oldCrawlID); !known) return core::Fail(known.error());
  if (auto known = requireCrawl(newCrawlID); !known) return core::Fail(known.error());
  auto old_nodes = store_->GetAllNodes(Bg(), oldCrawlID);
  if (!old_nodes) return core::Fail(core::Wrap("load old crawl", old_nodes.error()));
  auto new_nodes = store_->GetAllNodes(Bg(), newCrawlID);
  if (!new_nodes) return core::Fail(core::Wrap("load new crawl", new_nodes.error()));
  return analysis::MapMigrationRedirects(oldCrawlID, newCrawlID, *old_nodes, *new_nodes);
}

core::Result<audit::AIGroundingPack> App::GetAIGroundingPack(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto summary = (*store)->GetSummary(Bg(), crawlID);
  // The store's own error is dropped here and replaced with a fixed message.
  if (!summary) return core::Fail("crawl session not found");
  auto nodes = (*store)->GetAllNodes(Bg(), crawlID);
  if (!nodes) return core::Fail(nodes.error());
  return audit::GenerateAIGroundingPack(summary->SeedURL, *nodes);
}

// A missing summary does not fail the call; SiteURL then has only the nodes to work from. The
// default load brings in the nodes, edges and issues that the scorecard and pack both use.
core::Result<exports::LLMFixPack> App::GetLLMFixPack(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  std::optional<db::CrawlSummary> summary;
  if (auto got = (*store)->GetSummary(Bg(), crawlID)) summary = std::move(*got);
  auto data = service::LoadCrawlData(Bg(), **store, crawlID);
  if (!data) return core::Fail(data.error());
  // The scorecard is a local value, and the builder receives its address for the length of this
  // call.
  const analysis::SiteScorecard card = analysis::ComputeSiteScorecard(crawlID, data->nodes, data->edges, data->issues);
  return exports::BuildLLMFixPack(&card, data->nodes, data->edges, data->issues,
                                  service::SiteURL(summary, data->nodes));
}

}  // namespace vantrel::app
