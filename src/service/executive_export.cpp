/*
 * Builds the Markdown executive report of one stored crawl. It reads the summary, issue stats,
 * nodes, internal edges and issues from the store, ranks the pages with PageRank over the internal
 * links, and triages the issues against those ranks. It then runs a bot parity check and an
 * llms.txt check against one live URL at the same time. Pointers to every part go to the report
 * generator, and a null pointer marks a part that did not load or was not checked.
 */
#include "service/executive_export.h"

#include <future>
#include <optional>

#include "analysis/pagerank.h"
#include "analysis/triage.h"
#include "audit/llms_txt.h"
#include "service/crawl_loader.h"
#include "service/live_checks.h"
#include "service/site_url.h"

namespace vantrel::service {

// Every known bot profile is listed by name and user agent, including profiles the report has no
// response for. Responses stay keyed by the report's own names.
exports::ExecutiveBotParity ExecutiveParity(const audit::BotParityReport& report) {
  exports::ExecutiveBotParity out;
  out.TargetURL = report.TargetURL;
  for (const audit::BotProfile& p : audit::BotProfiles()) out.Profiles.push_back({p.Name, p.UserAgent});
  for (const auto& [name, r] : report.Responses) {
    out.Responses[name] = {r.BotName, r.StatusCode, r.ContentLength, r.XRobotsTag};
  }
  out.Discrepancies = report.Discrepancies;
  return out;
}

std::string BuildExecutiveReport(const core::Context& check_ctx, db::Store& store, const std::string& crawl_id,
                                 std::chrono::milliseconds check_timeout, core::Time now) {
  // The store is read with a background context, so when check_ctx ends only the live checks stop
  // and the loads still finish.
  const core::Context ctx = core::Context::Background();
  std::optional<db::CrawlSummary> summary;
  if (auto got = store.GetSummary(ctx, crawl_id)) summary = std::move(*got);
  std::optional<db::IssueStats> stats;
  if (auto got = store.GetIssueStats(ctx, crawl_id)) stats = std::move(*got);
  CrawlData data;
  // Each kind of record is loaded on its own, so one failed load leaves only its vector empty.
  // PageRank and triage then run on whatever did load.
  if (auto got = LoadCrawlData(ctx, store, crawl_id, kNodes)) data.nodes = std::move(got->nodes);
  if (auto got = LoadCrawlData(ctx, store, crawl_id, kInternalEdges)) data.edges = std::move(got->edges);
  if (auto got = LoadCrawlData(ctx, store, crawl_id, kIssues)) data.issues = std::move(got->issues);

  const analysis::PageRankResult links =
      analysis::ComputePageRank(data.nodes, data.edges, analysis::kPageRankIterations, analysis::kPageRankDamping,
                                analysis::kPageRankTolerance);
  // Triage takes the per-node link scores, so the order of the issues depends on the PageRank
  // result above.
  const analysis::PrioritizedTriage triage = analysis::TriageIssues(data.issues, links.nodes).triage;

  std::string probe_url;
  if (!data.nodes.empty()) probe_url = data.nodes.front().URL;
  else if (summary) probe_url = std::string(kPlaceholderSiteURL);

  std::optional<exports::ExecutiveBotParity> parity;
  std::optional<audit::LLMsTxtReport> llms;
  if (!probe_url.empty()) {
    // Both checks at once: the export waits for the slower, not the sum.
    auto parity_check = std::async(std::launch::async, [&] {
      return ExecutiveParity(audit::NewBotParityAuditor(check_timeout).AuditURL(check_ctx, probe_url, crawl_id));
    });
    auto auditor = audit::NewLLMsTxtAuditor(check_timeout);
    if (auto report = auditor.Audit(check_ctx, probe_url, crawl_id)) llms = std::move(*report);
    // The call waits here, after the llms.txt audit has run on this thread, so the two checks
    // overlap.
    parity = parity_check.get();
  }

  exports::ExecutiveReportInput in;
  in.GeneratedAt = now;
  // These point at locals that live until GenerateExecutiveMarkdownReport returns.
  in.Summary = summary ? &*summary : nullptr;
  in.Stats = stats ? &*stats : nullptr;
  in.Triage = &triage;
  in.Graph = &links.summary;
  in.BotParity = parity ? &*parity : nullptr;
  in.LLMsTxt = llms ? &*llms : nullptr;
  return exports::GenerateExecutiveMarkdownReport(in);
}

}  // namespace vantrel::service
