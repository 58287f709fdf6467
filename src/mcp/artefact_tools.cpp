// Tools that build larger documents from a stored crawl: the fix pack, the
// AI grounding pack and the AI visibility probe.
#include <nlohmann/json.hpp>

#include "analysis/scorecard.h"
#include "audit/ai_grounding.h"
#include "audit/ai_visibility.h"
#include "export/llm_fix_pack.h"
#include "mcp/tools.h"
#include "service/crawl_loader.h"

namespace vantrel::mcp {

namespace {

// The most issues the visibility probe asks the store for; it is passed as the last argument of
// the probe's issues load.
constexpr int kProbeIssueLimit = 200;

// The site a crawl is about: its summary's seed URL, else its first node's
// URL, else the placeholder origin.
std::string SeedURLOf(const ToolEnv& env, const std::string& crawl_id, const std::vector<db::CrawlNode>& nodes) {
  // The summary is read from the store on each call; a failed read or an empty seed URL falls
  // through to the nodes.
  if (auto summary = env.store.GetSummary(env.ctx, crawl_id); summary && !summary->SeedURL.empty()) {
    return summary->SeedURL;
  }
  // The first node in the order the store returned them.
  if (!nodes.empty()) return nodes.front().URL;
  return std::string(kPlaceholderOrigin);
}

}  // namespace

// Loads the crawl with LoadCrawlData's default selection, scores it and builds the fix pack
// against the crawl's seed URL.
ToolResult GetLLMFixPack(const ToolEnv& env, const ToolArguments& args) {
  const std::string crawl_id = args.String("crawl_id");
  if (crawl_id.empty()) return core::Fail("crawl_id is required");
  // An unknown crawl fails before any data is loaded.
  if (auto known = service::RequireCrawl(env.ctx, env.store, crawl_id); !known) return core::Fail(known.error());
  auto data = service::LoadCrawlData(env.ctx, env.store, crawl_id);
  if (!data) return core::Fail(data.error());
  // The scorecard is computed here from the same loaded nodes, edges and issues that go into the
  // fix pack.
  const analysis::SiteScorecard card = analysis::ComputeSiteScorecard(crawl_id, data->nodes, data->edges, data->issues);
  const std::string seed_url = SeedURLOf(env, crawl_id, data->nodes);
  return EncodeToolResult(exports::ToJson(exports::BuildLLMFixPack(&card, data->nodes, data->edges, data->issues, seed_url)));
}

ToolResult GenerateAIGroundingPack(const ToolEnv& env, const ToolArguments& args) {
  const std::string crawl_id = args.String("crawl_id");
  if (crawl_id.empty()) return core::Fail("crawl_id is required");
  if (auto known = service::RequireCrawl(env.ctx, env.store, crawl_id); !known) return core::Fail(known.error());
  // Only the nodes are loaded; the grounding pack is built from them and the seed URL.
  auto data = service::LoadCrawlData(env.ctx, env.store, crawl_id, service::kNodes);
  if (!data) return core::Fail(data.error());
  return EncodeToolResult(ToJson(audit::GenerateAIGroundingPack(SeedURLOf(env, crawl_id, data->nodes), data->nodes)));
}

// The probe needs only the nodes and, if they load, up to kProbeIssueLimit issues.
ToolResult RunAIVisibilityProbe(const ToolEnv& env, const ToolArguments& args) {
  const std::string crawl_id = args.String("crawl_id");
  if (crawl_id.empty()) return core::Fail("crawl_id is required");
  if (auto known = service::RequireCrawl(env.ctx, env.store, crawl_id); !known) return core::Fail(known.error());
  auto data = service::LoadCrawlData(env.ctx, env.store, crawl_id, service::kNodes);
  if (!data) return core::Fail(data.error());
  // A failed issues load does not fail the tool; data keeps whatever issues the node load gave it.
  if (auto issues = service::LoadCrawlData(env.ctx, env.store, crawl_id, service::kIssues, "fetch", kProbeIssueLimit)) {
    data->issues = std::move(issues->issues);
  }
  // No gateway settings: the probe runs its simulation and calls nothing.
  audit::AIVisibilityProbeConfig settings{.BrandName = args.String("brand_name"),
                                          .Category = args.String("category"),
                                          .Competitor = args.String("competitor")};
  const std::string seed_url = SeedURLOf(env, crawl_id, data->nodes);
  return EncodeToolResult(
      ToJson(audit::RunAIVisibilityProbe(env.ctx, settings, seed_url, data->nodes, data->issues)));
}

}  // namespace vantrel::mcp
