// Tools that analyse one or two whole stored crawls.
#include <nlohmann/json.hpp>

#include <utility>

#include "analysis/compare_crawls.h"
#include "analysis/feedback_loop.h"
#include "analysis/migration_mapper.h"
#include "analysis/scorecard.h"
#include "core/url.h"
#include "mcp/tools.h"
#include "service/crawl_grade.h"
#include "service/crawl_loader.h"

namespace vantrel::mcp {

namespace {

// Everything one side of VerifyFixesLoop needs: the summary (absent when it could not be read),
// the loaded crawl data and the scorecard computed from that data.
struct ScoredCrawl {
  std::optional<db::CrawlSummary> summary;
  service::CrawlData data;
  analysis::SiteScorecard scorecard;
};

// One side of the fix verification: the nodes and links must load, the
// summary and the issues only add to the result.
core::Result<ScoredCrawl> LoadScoredCrawl(const ToolEnv& env, const std::string& crawl_id, std::string_view verb) {
  // An unknown id fails here, before any load is tried.
  if (auto known = service::RequireCrawl(env.ctx, env.store, crawl_id); !known) return core::Fail(known.error());
  ScoredCrawl crawl;
  // A failed summary read is not an error; summary then stays empty and FeedbackHost falls back to
  // the other side or to the placeholder.
  if (auto summary = env.store.GetSummary(env.ctx, crawl_id)) crawl.summary = std::move(*summary);
  auto data = service::LoadCrawlData(env.ctx, env.store, crawl_id, service::kNodes | service::kInternalEdges, verb);
  if (!data) return core::Fail(data.error());
  crawl.data = std::move(*data);
  // A failed issues load is ignored as well: the scorecard below is then computed from whatever
  // issues the first load left in data.
  if (auto issues = service::LoadCrawlData(env.ctx, env.store, crawl_id, service::kIssues)) {
    crawl.data.issues = std::move(issues->issues);
  }
  crawl.scorecard = analysis::ComputeSiteScorecard(crawl_id, crawl.data.nodes, crawl.data.edges, crawl.data.issues);
  return crawl;
}

// The host (with any port) of the seed URL the report is about: the current
// crawl's, else the baseline's.
std::string FeedbackHost(const ScoredCrawl& baseline, const ScoredCrawl& current) {
  // The current summary wins only when it exists and has a non-empty seed URL; otherwise the
  // baseline's is taken as it is, and a missing summary, an unparsable seed or one without a host
  // gives the placeholder.
  const std::optional<db::CrawlSummary>& chosen =
      current.summary && !current.summary->SeedURL.empty() ? current.summary : baseline.summary;
  if (!chosen) return std::string(kPlaceholderHost);
  auto url = core::ParseURL(chosen->SeedURL);
  if (!url || url->host.empty()) return std::string(kPlaceholderHost);
  // A port is kept only when the parsed URL has one, joined to the host as host:port.
  return url->port.empty() ? url->host : url->host + ":" + url->port;
}

// The nodes of two crawls, each load failing with its own verb.
core::Result<std::pair<service::CrawlData, service::CrawlData>> LoadTwoNodeLists(
    const ToolEnv& env, const std::string& first_id, std::string_view first_verb, const std::string& second_id,
    std::string_view second_verb) {
  // Both ids are checked before either load, so an unknown second id fails without the first crawl
  // being loaded.
  for (const std::string* id : {&first_id, &second_id}) {
    if (auto known = service::RequireCrawl(env.ctx, env.store, *id); !known) return core::Fail(known.error());
  }
  auto first = service::LoadCrawlData(env.ctx, env.store, first_id, service::kNodes, first_verb);
  if (!first) return core::Fail(first.error());
  auto second = service::LoadCrawlData(env.ctx, env.store, second_id, service::kNodes, second_verb);
  if (!second) return core::Fail(second.error());
  return std::pair{std::move(*first), std::move(*second)};
}

}  // namespace

// Compares the node lists of two crawls; both ids are required, and a missing one fails before the
// store is touched.
ToolResult CompareCrawls(const ToolEnv& env, const ToolArguments& args) {
  const std::string baseline_id = args.String("baseline_crawl_id");
  const std::string current_id = args.String("current_crawl_id");
  if (baseline_id.empty() || current_id.empty()) {
    return core::Fail("baseline_crawl_id and current_crawl_id are required");
  }
  auto crawls = LoadTwoNodeLists(env, baseline_id, "load baseline", current_id, "load current");
  if (!crawls) return core::Fail(crawls.error());
  // References into crawls, which outlives the comparison below.
  const auto& [baseline, current] = *crawls;
  return EncodeToolResult(ToJson(analysis::CompareCrawls(baseline_id, current_id, baseline.nodes, current.nodes)));
}

// Each failure (missing id, unknown crawl or failed load) comes back as a tool error.
ToolResult GetSiteScorecard(const ToolEnv& env, const ToolArguments& args) {
  const std::string crawl_id = args.String("crawl_id");
  if (crawl_id.empty()) return core::Fail("crawl_id is required");
  if (auto known = service::RequireCrawl(env.ctx, env.store, crawl_id); !known) return core::Fail(known.error());
  // Loaded with LoadCrawlData's default selection, unlike the node-only loads of the two-crawl
  // tools.
  auto data = service::LoadCrawlData(env.ctx, env.store, crawl_id);
  if (!data) return core::Fail(data.error());
  return EncodeToolResult(service::ToJson(service::GradeCrawl(crawl_id, *data)));
}

// Both crawls are loaded and scored in turn, baseline first, so a baseline failure stops before
// the current crawl is read.
ToolResult VerifyFixesLoop(const ToolEnv& env, const ToolArguments& args) {
  const std::string baseline_id = args.String("baseline_crawl_id");
  const std::string current_id = args.String("current_crawl_id");
  if (baseline_id.empty() || current_id.empty()) {
    return core::Fail("baseline_crawl_id and current_crawl_id are required");
  }
  auto baseline = LoadScoredCrawl(env, baseline_id, "load baseline");
  if (!baseline) return core::Fail(baseline.error());
  auto current = LoadScoredCrawl(env, current_id, "load current");
  if (!current) return core::Fail(current.error());
  // The scorecards are passed by address; they live in baseline and current, which outlast this
  // call.
  auto report = analysis::EvaluateFeedbackLoop(
      FeedbackHost(*baseline, *current), &baseline->scorecard, &current->scorecard, baseline->data.nodes,
      current->data.nodes, baseline->data.edges, current->data.edges, baseline->data.issues, current->data.issues);
  return EncodeToolResult(ToJson(report));
}

// Runs analysis::MapMigrationRedirects over the node lists of the old and new crawls; both ids are
// required.
ToolResult MapMigrationRedirects(const ToolEnv& env, const ToolArguments& args) {
  const std::string old_id = args.String("old_crawl_id");
  const std::string new_id = args.String("new_crawl_id");
  if (old_id.empty() || new_id.empty()) return core::Fail("old_crawl_id and new_crawl_id are required");
  // Load failures name the side that failed through the verbs given here.
  auto crawls = LoadTwoNodeLists(env, old_id, "load old crawl", new_id, "load new crawl");
  if (!crawls) return core::Fail(crawls.error());
  const auto& [old_crawl, new_crawl] = *crawls;
  return EncodeToolResult(ToJson(analysis::MapMigrationRedirects(old_id, new_id, old_crawl.nodes, new_crawl.nodes)));
}

}  // namespace vantrel::mcp
