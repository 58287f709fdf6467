#include "service/ci_audit.h"

#include <chrono>

#include "analysis/analysis.h"
#include "audit/audit.h"
#include "service/crawl_grade.h"
#include "service/crawl_loader.h"
#include "service/live_checks.h"

namespace vantrel::service {

namespace {
constexpr auto kLLMsTxtTimeout = std::chrono::milliseconds(3000);
}  // namespace

exports::CIReportInput BuildCIAudit(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                                    const std::string& site_url) {
  exports::CIReportInput report;
  report.url = site_url;
  report.crawl_id = crawl_id;
  if (auto summary = store.GetSummary(ctx, crawl_id)) {
    report.summary = std::move(*summary);
  } else {
    report.summary.CrawlID = crawl_id;
    report.summary.SeedURL = site_url;
  }
  // Nodes and issues are read apart so that one failing read keeps the other.
  std::vector<db::CrawlNode> nodes;
  if (auto got = LoadCrawlData(ctx, store, crawl_id, kNodes)) nodes = std::move(got->nodes);
  std::vector<db::AuditIssue> issues;
  if (auto got = LoadCrawlData(ctx, store, crawl_id, kIssues)) issues = std::move(got->issues);
  if (auto stats = store.GetIssueStats(ctx, crawl_id)) report.issue_stats = *stats;

  // A site that answered nothing at all is not graded.
  report.unreachable = UnreachableReason(nodes);
  // No scorecard figure depends on the link list, so it is not loaded.
  report.scorecard = analysis::ComputeSiteScorecard(crawl_id, nodes, {}, issues);
  report.geo = audit::ScoreSiteGEO(crawl_id, nodes).first;
  report.budget = analysis::AnalyzeCrawlBudget(nodes);
  if (auto llms = CheckLLMsTxt(site_url, crawl_id, kLLMsTxtTimeout)) {
    report.llms_txt = exports::LLMsTxtPresence{llms->Found, llms->TotalLinks};
  }
  return report;
}

}  // namespace vantrel::service
