// The management slide as Markdown, and the signed score delta both forms
// print.
#include <fmt/format.h>

#include <algorithm>

#include "core/markdown.h"
#include "core/strings.h"
#include "export/management_slide.h"

namespace vantrel::exports {

namespace {

using core::MarkdownCode;
using core::MarkdownInline;

// Table cells take kCell so that MarkdownCode treats the value as sitting in a pipe-table cell;
// kLine is for running text on one line.
constexpr core::MarkdownPlace kCell = core::MarkdownPlace::kTableCell;
constexpr core::MarkdownPlace kLine = core::MarkdownPlace::kLine;

// Every section writes through this helper, so each heading, row and bullet ends with its own line
// break.
void Line(std::string& out, std::string_view text) {
  out += text;
  out += '\n';
}

// Formats a score to one decimal with its grade, e.g. 72.46 and "C" give "72.5 (C)".
std::string ScoreAndGrade(double score, std::string_view grade) { return fmt::format("{:.1f} ({})", score, grade); }

// Builds a fixed four-row metrics table; score cells go through MarkdownCode with kCell, while
// counts and percentages are formatted straight from their numbers.
void Metrics(std::string& out, const analysis::FeedbackLoopReport& r) {
  Line(out, "## Key Engineering & Architecture Metrics");
  out += '\n';
  Line(out, "| Core Metric | Baseline | Verification | Net Progress / Leverage |");
  Line(out, "| :--- | :--- | :--- | :--- |");
  Line(out, fmt::format("| **Overall Site Health Score** | {} | **{}** | **`{} pts`** |",
                        MarkdownCode(ScoreAndGrade(r.BaselineScore, r.BaselineGrade), kCell),
                        MarkdownCode(ScoreAndGrade(r.CurrentScore, r.CurrentGrade), kCell),
                        FormatScoreDelta(r.ScoreDelta)));
  // The minus sign is literal text, so CriticalReductionPct is printed as a reduction: 40.0 reads
  // "-40%".
  Line(out, fmt::format("| **Critical SEO Blockers** | `{} issues` | **`{} issues`** | **`-{:.0f}%` burn-down** |",
                        r.BaselineCriticalCount, r.CurrentCriticalCount, r.CriticalReductionPct));
  // TotalTasksAssigned fills both the baseline cell and the denominator of the closed count; the
  // rate is rounded to a whole percent.
  Line(out, fmt::format("| **Engineering Task Closure** | `{} open tasks` | **`{} / {} closed`** | **`{:.0f}% closure` "
                        "(`{}` page defects fixed)** |",
                        r.TotalTasksAssigned, r.TasksResolved, r.TotalTasksAssigned, r.TaskClosureRatePct,
                        r.TotalPageDefectsFixed));
  // The baseline cell is a fixed dash; only the verification column carries a figure.
  Line(out, fmt::format("| **Revenue & AI Readiness** | `—` | **`{:.1f}%`** | High-Authority Pages 100% Healthy |",
                        r.KeyPagesHealthyPct));
  out += '\n';
}

// Writes one row per entry of DimensionDeltas, in the order given. Weight is a fraction that is
// scaled to a percent, e.g. 0.25 prints "25%".
void Dimensions(std::string& out, const analysis::FeedbackLoopReport& r) {
  Line(out, "## 6-Dimension Score Progression");
  out += '\n';
  Line(out, "| Dimension Pillar | Weight | Baseline | Verification | Score Delta |");
  Line(out, "| :--- | :--- | :--- | :--- | :--- |");
  for (const analysis::DimensionDelta& d : r.DimensionDeltas) {
    Line(out, fmt::format("| **{}** | `{:.0f}%` | {} | {} | `{} pts` |", MarkdownInline(d.Name), d.Weight * 100,
                          MarkdownCode(ScoreAndGrade(d.BaselineScore, d.BaselineGrade), kCell),
                          MarkdownCode(ScoreAndGrade(d.CurrentScore, d.CurrentGrade), kCell),
                          FormatScoreDelta(d.Delta)));
  }
  out += '\n';
}

// Lists at most kSlideMarkdownWins wins. shown is also 0 when the list is empty, and that case
// prints the placeholder bullet instead.
void Wins(std::string& out, const analysis::FeedbackLoopReport& r) {
  Line(out, "## Verified Engineering Wins (Closed-Loop)");
  out += '\n';
  const size_t shown = std::min(r.VerifiedWins.size(), kSlideMarkdownWins);
  for (size_t i = 0; i < shown; ++i) {
    const analysis::VerifiedTaskItem& w = r.VerifiedWins[i];
    Line(out, fmt::format("- **{}:** Resolved in {} component &rarr; **{} pages healed sitewide**",
                          MarkdownInline(w.Title), MarkdownCode(w.TargetLayer, kLine), w.URLsFixedDelta));
  }
  if (shown == 0) Line(out, "- Zero tasks resolved in this cycle.");
  out += '\n';
}

// Capped at kSlideMarkdownPriorities. Only kNewRegression gets its own label; every other status
// prints "[Open]". No blank line follows this section, because the caller adds one.
void Priorities(std::string& out, const analysis::FeedbackLoopReport& r) {
  Line(out, fmt::format("## Next Sprint Priorities (Projected Score: `{:.1f}`)", r.ProjectedScoreNext));
  out += '\n';
  const size_t shown = std::min(r.RemainingPriorities.size(), kSlideMarkdownPriorities);
  for (size_t i = 0; i < shown; ++i) {
    const analysis::VerifiedTaskItem& p = r.RemainingPriorities[i];
    Line(out, fmt::format("- {} **{}:** `{} URLs affected` in {}",
                          p.Status == analysis::TaskStatus::kNewRegression ? "[New Regression]" : "[Open]",
                          MarkdownInline(p.Title), p.CurrentURLCount, MarkdownCode(p.TargetLayer, kLine)));
  }
  if (shown == 0) Line(out, "- All priority defects resolved. Website architecture meets Grade A+ enterprise standards.");
}

}  // namespace

// Rounds to one decimal before testing the sign, so a delta such as -0.04 rounds to zero and
// prints "+0.0" rather than "-0.0". Positive values get a '+', and negative ones keep their own
// '-', e.g. 3.14 gives "+3.1" and -1.26 gives "-1.3".
std::string FormatScoreDelta(double delta) {
  const double shown = core::RoundTo(delta, 1);
  if (shown == 0) return "+0.0";
  return fmt::format("{}{:.1f}", shown > 0 ? "+" : "", shown);
}

std::string GenerateManagementSlideMarkdown(const analysis::FeedbackLoopReport* report) {
  std::string out;
  // A null report still yields a valid document: a title and one line saying there is no data.
  if (!report) {
    Line(out, "# Vantrel Executive Report");
    out += '\n';
    Line(out, "No feedback loop data available.");
    return out;
  }
  const analysis::FeedbackLoopReport& r = *report;
  Line(out, "# Vantrel Executive Progress Report: " + MarkdownInline(r.Domain));
  out += '\n';
  Line(out, fmt::format("**Baseline:** {} &rarr; **Verification:** {} | {}", MarkdownCode(r.BaselineCrawlID, kLine),
                        MarkdownCode(r.CurrentCrawlID, kLine),
                        r.BuildGatePassed ? "**CI RELEASE GATE: PASSED**" : "**CI RELEASE GATE: ACTION REQUIRED**"));
  out += '\n';
  Line(out, "> **Executive Summary:** " + MarkdownInline(r.ExecutiveHeadline));
  out += '\n';
  // The sections are appended in slide order; each helper ends with its own blank line except
  // Priorities.
  Metrics(out, r);
  Dimensions(out, r);
  Wins(out, r);
  Priorities(out, r);
  out += '\n';
  Line(out, "---");
  Line(out, "*Report generated by Vantrel Studio — High-Performance Site Crawler & Architecture Intelligence.*");
  return out;
}

}  // namespace vantrel::exports
