/*
 * Renders the results of a crawl as a Markdown report. The report has a header with the score, a
 * summary of crawl, status, GEO and issue figures, then the dimension scorecard and the ranked
 * quick wins. An unreachable site gets the header and summary only.
 */
#include "export/ci_report.h"

#include <fmt/format.h>

namespace vantrel::exports {

std::string FormatCIReport(const CIReportInput& in) {
  const db::CrawlSummary& s = in.summary;
  std::string out;
  // Each call ends one line; text that itself ends in '\n' leaves a blank line after it, which
  // separates the sections.
  auto line = [&out](std::string text) {
    out += text;
    out += '\n';
  };

  line(fmt::format("\n# Vantrel Technical & AI Search Audit: `{}`", in.url));
  // With no page fetched there is no score to show, so the header says "not graded" and the next
  // line gives the reason.
  if (in.unreachable) {
    line(fmt::format("**Crawl ID:** `{}` | **Overall Score:** `not graded` | **Duration:** `{:.1f}s`\n", in.crawl_id,
                     s.DurationSeconds));
    line(fmt::format("> **The site could not be reached:** no page was fetched ({}).\n", *in.unreachable));
  } else {
    line(fmt::format("**Crawl ID:** `{}` | **Overall Score:** `{:.1f} / 100 ({})` | **Duration:** `{:.1f}s`\n",
                     in.crawl_id, in.scorecard.OverallScore, in.scorecard.OverallGrade, s.DurationSeconds));
  }
  // A crawl cut short by its budget saw part of the site: said before any figure.
  if (!s.BudgetNote.empty()) line(fmt::format("> **Partial crawl:** {}\n", s.BudgetNote));
  line("### 1. Crawl & HTTP Status Summary");
  line(fmt::format("- **Total URLs Crawled:** `{}` (`{}` Indexable HTML Pages)", s.TotalURLs, s.IndexableCount));
  line(fmt::format("- **Status Breakdown:** `2xx: {}` | `3xx: {}` | `4xx: {}` | `5xx: {}`", s.Status2xxCount,
                   s.Status3xxCount, s.Status4xxCount, s.Status5xxCount));
  line(fmt::format("- **Avg Response Latency:** `{:.0f} ms` | **Crawl Efficiency:** `{:.1f}%`", s.AvgResponseMs,
                   in.budget.CrawlEfficiencyScore));
  // Shown only when external links were checked.
  if (s.ExternalChecks > 0) {
    line(fmt::format("- **External Link Checks:** `{}` (made apart: the figures above count the site's own URLs only)",
                     s.ExternalChecks));
  }
  // Shown only when an llms.txt result is present.
  if (in.llms_txt) {
    line(fmt::format("- **`/llms.txt` Present:** `{}` (Links: `{}`)", in.llms_txt->found, in.llms_txt->total_links));
  }
  line(fmt::format(
      "- **GEO / SSR Content Score:** `{:.1f} / 100` (Healthy SSR: `{}`, Thin SSR: `{}`, Empty CSR Shells: `{}`)",
      in.geo.OverallScore, in.geo.HealthyPages, in.geo.ThinSSRPages, in.geo.EmptyShellPages));
  line(fmt::format("- **Issues Detected:** `Critical: {}` | `Warnings: {}` | `Info: {}`\n", in.issue_stats.CriticalCount,
                   in.issue_stats.WarningCount, in.issue_stats.InfoCount));

  // For an unreachable site the scorecard and quick-win sections are left out.
  if (in.unreachable) return out;

  line("### 2. 6-Dimension Health Scorecard");
  line("| Dimension | Weight | Score | Grade | Top Deduction |");
  line("| :--- | :--- | :--- | :--- | :--- |");
  for (const analysis::DimensionScore& d : in.scorecard.Dimensions) {
    std::string top = "All checks passing";
    // The first of the dimension's top deductions is quoted; a dimension without any shows that
    // all checks pass.
    if (!d.TopDeductions.empty()) {
      const analysis::ScoreDeduction& x = d.TopDeductions.front();
      top = fmt::format("`{}`: {} ({} URLs, -{:.1f} pts)", x.RuleID, x.Description, x.AffectedCount, x.PointsLost);
    }
    // Weight is a fraction shown as a percentage: 0.25 prints as 25%.
    line(fmt::format("| **{}** | `{:.0f}%` | `{:.1f}` | **{}** | {} |", d.Name, d.Weight * 100, d.Score, d.Grade, top));
  }
  line("");

  const auto& wins = in.scorecard.QuickestWins;
  if (!wins.empty()) {
    line("### 3. Highest-Leverage Quick Wins (Ranked by Score Lift)");
    // At most kCIReportQuickWins wins are listed, numbered from 1; the whole section is left out
    // when there are none.
    for (size_t i = 0; i < wins.size() && i < kCIReportQuickWins; ++i) {
      const analysis::ScoreDeduction& w = wins[i];
      line(fmt::format("{}. **`+{:.1f} pts` — `{}` ({}):** {} URLs affected. *Fix: {}*", i + 1, w.PotentialGain,
                       w.RuleID, w.Description, w.AffectedCount, w.Remediation));
    }
    line("");
  }
  return out;
}

}  // namespace vantrel::exports
