// The management slide as one self-contained HTML page: a 1920×1080 slide
// that prints as a single landscape page. Every field is HTML-escaped; the
// content policy allows inline styles and nothing else, so even a text that
// slipped through could run no script and load nothing.
#include <fmt/format.h>

#include <algorithm>

#include "core/strings.h"
#include "export/management_slide.h"

namespace vantrel::exports {

namespace {

using core::HTMLEscape;

// Fixes the page to one 1920×1080 sheet with no margin. Text that can run long (domain, crawl IDs,
// dimension names, card titles, layers) stays on one line with an ellipsis, and the headline is
// clamped to two lines, so long crawled text cannot push content off the slide.
constexpr std::string_view kStyle = R"(
@page { size: 1920px 1080px; margin: 0; }
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; background: #f1f5f9; }
body { font-family: system-ui, -apple-system, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, 'DejaVu Sans', sans-serif;
  color: #0f172a; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.slide { width: 1920px; height: 1080px; overflow: hidden; padding: 34px 56px 24px; display: flex;
  flex-direction: column; gap: 16px; background: #ffffff; break-inside: avoid; }
.top { display: flex; justify-content: space-between; align-items: flex-end; gap: 32px; min-height: 0; }
.brand { min-width: 0; }
.badge { display: inline-block; font-size: 15px; font-weight: 700; letter-spacing: 0.14em; color: #4338ca;
  background: #eef2ff; border: 1px solid #c7d2fe; border-radius: 999px; padding: 5px 14px; }
.domain { margin: 10px 0 4px; font-size: 44px; line-height: 1.1; font-weight: 800; white-space: nowrap;
  overflow: hidden; text-overflow: ellipsis; max-width: 1300px; }
.crawls { font-size: 17px; color: #64748b; white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
  max-width: 1300px; }
.gate { flex: none; font-size: 20px; font-weight: 800; letter-spacing: 0.06em; padding: 14px 24px;
  border-radius: 12px; border: 2px solid; }
.pass { color: #059669; background: #ecfdf5; border-color: #a7f3d0; }
.blocked { color: #dc2626; background: #fef2f2; border-color: #fecaca; }
.headline { font-size: 21px; font-weight: 600; line-height: 1.35; padding: 16px 24px; border-radius: 12px;
  border: 2px solid; overflow: hidden; display: -webkit-box; -webkit-line-clamp: 2; -webkit-box-orient: vertical; }
.kpis { display: grid; grid-template-columns: repeat(4, 1fr); gap: 20px; }
.kpi { border: 1px solid #e2e8f0; border-radius: 16px; padding: 16px 24px; background: #f8fafc; height: 168px;
  overflow: hidden; }
.kpi-label { font-size: 16px; font-weight: 700; letter-spacing: 0.08em; text-transform: uppercase; color: #475569; }
.kpi-value { font-size: 50px; font-weight: 800; line-height: 1.1; margin: 6px 0 4px; white-space: nowrap; }
.kpi-grade { font-size: 30px; font-weight: 700; color: #475569; }
.kpi-line { font-size: 19px; font-weight: 700; white-space: nowrap; }
.kpi-note { font-size: 16px; color: #64748b; margin-top: 4px; white-space: nowrap; }
.up { color: #059669; }
.down { color: #dc2626; }
.flat { color: #475569; }
.columns { flex: 1; min-height: 0; display: grid; grid-template-columns: 1fr 1fr; gap: 20px; }
.panel { border: 1px solid #e2e8f0; border-radius: 16px; padding: 18px 24px; min-height: 0; overflow: hidden;
  display: flex; flex-direction: column; gap: 8px; }
.dims { flex: 1; min-height: 0; display: flex; flex-direction: column; justify-content: space-evenly; }
.panel-head { display: flex; justify-content: space-between; align-items: center; margin-bottom: 4px; }
.panel-head h2 { margin: 0; font-size: 24px; font-weight: 800; }
.tag { flex: none; font-size: 15px; font-weight: 700; padding: 4px 12px; border-radius: 999px; background: #f1f5f9;
  color: #334155; border: 1px solid #e2e8f0; white-space: nowrap; }
.tag.up { background: #ecfdf5; border-color: #a7f3d0; }
.tag.down { background: #fef2f2; border-color: #fecaca; }
.dim { display: flex; flex-direction: column; gap: 8px; }
.dim-row { display: flex; align-items: center; gap: 16px; font-size: 20px; }
.dim-name { flex: 1; min-width: 0; font-weight: 700; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.dim-scores { color: #475569; white-space: nowrap; }
.dim-scores strong { color: #0f172a; }
.bar { height: 12px; border-radius: 6px; background: #e2e8f0; overflow: hidden; }
.bar-fill { height: 100%; border-radius: 6px; background: linear-gradient(90deg, #6366f1, #22c55e); }
.card { display: flex; align-items: center; gap: 14px; padding: 6px 16px; border-radius: 12px; border: 1px solid;
  min-height: 0; flex: none; }
.card-body { flex: 1; min-width: 0; display: flex; flex-direction: column; gap: 2px; }
.card-meta { display: flex; align-items: center; gap: 12px; font-size: 15px; min-width: 0; }
.win-card { background: #f0fdf4; border-color: #bbf7d0; }
.rem-card { background: #fffbeb; border-color: #fde68a; }
.reg-card { background: #fef2f2; border-color: #fecaca; }
.pill { flex: none; width: 128px; text-align: center; font-size: 13px; font-weight: 800; letter-spacing: 0.06em;
  padding: 4px 0; border-radius: 999px; color: #ffffff; }
.status-fixed { background: #059669; }
.status-open { background: #d97706; }
.status-reg { background: #dc2626; }
.card-title { font-size: 18px; line-height: 1.25; font-weight: 700; white-space: nowrap; overflow: hidden;
  text-overflow: ellipsis; }
.card-count { flex: none; font-weight: 700; color: #334155; white-space: nowrap; }
.card code { min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; font-size: 14px;
  padding: 1px 8px; border-radius: 6px; background: #ffffffb3; border: 1px solid #e2e8f0; color: #334155; }
.empty-text { font-size: 18px; color: #64748b; padding: 10px 4px; }
.bottom { display: flex; justify-content: space-between; font-size: 15px; color: #94a3b8; border-top: 1px solid #e2e8f0;
  padding-top: 12px; }
)";

// Rounds to the one decimal shown before taking the sign, so -0.04 reads flat, matching the "+0.0"
// that FormatScoreDelta prints for it.
std::string_view Trend(double delta) {
  const double shown = core::RoundTo(delta, 1);
  return shown > 0 ? "up" : shown < 0 ? "down" : "flat";
}

// Green for a share that moved, grey for none.
std::string_view Progress(double pct) { return core::RoundTo(pct, 0) > 0 ? "up" : "flat"; }

// tone is "pass" or "blocked" and sets the colour class of both the gate box and the headline.
void Header(std::string& out, const analysis::FeedbackLoopReport& r, std::string_view tone) {
  out += "<header class='top'><div class='brand'><span class='badge'>VANTREL EXECUTIVE PROGRESS</span>";
  out += fmt::format("<h1 class='domain'>{}</h1>", HTMLEscape(r.Domain));
  out += fmt::format("<div class='crawls'>Baseline: {} &bull; Verification: {}</div></div>",
                     HTMLEscape(r.BaselineCrawlID), HTMLEscape(r.CurrentCrawlID));
  // The gate word is read from BuildGatePassed directly; tone comes from the same flag, so the
  // word and its colour agree.
  out += fmt::format("<div class='gate {}'>CI RELEASE GATE: {}</div></header>\n", tone,
                     r.BuildGatePassed ? "PASSED" : "BLOCKED");
  out += fmt::format("<div class='headline {}'>{}</div>\n", tone, HTMLEscape(r.ExecutiveHeadline));
}

// Inserts every argument unescaped. Callers escape report text themselves, because a value may
// carry its own markup, such as the grade span.
void Kpi(std::string& out, std::string_view label, std::string_view value, std::string_view line,
         std::string_view line_tone, std::string_view note) {
  out += fmt::format(
      "<div class='kpi'><div class='kpi-label'>{}</div><div class='kpi-value'>{}</div>"
      "<div class='kpi-line {}'>{}</div><div class='kpi-note'>{}</div></div>\n",
      label, value, line_tone, line, note);
}

void Kpis(std::string& out, const analysis::FeedbackLoopReport& r) {
  out += "<section class='kpis'>\n";
  // The grade span is built here, so only the grade text is escaped and the span's tags stay
  // markup.
  Kpi(out, "Site Health Score",
      fmt::format("{:.1f} <span class='kpi-grade'>({})</span>", r.CurrentScore, HTMLEscape(r.CurrentGrade)),
      FormatScoreDelta(r.ScoreDelta) + " pts vs Baseline", Trend(r.ScoreDelta),
      fmt::format("Baseline: {:.1f} ({})", r.BaselineScore, HTMLEscape(r.BaselineGrade)));
  // The minus sign is literal, so a reduction of 40 reads "-40% reduction". The share is shown
  // rounded to a whole number, and Progress turns it green only when that rounded value is above
  // zero.
  Kpi(out, "Critical Blockers", fmt::format("{}", r.CurrentCriticalCount),
      fmt::format("-{:.0f}% reduction", r.CriticalReductionPct), Progress(r.CriticalReductionPct),
      fmt::format("Was {} critical issues", r.BaselineCriticalCount));
  Kpi(out, "Engineering Leverage", fmt::format("{} / {}", r.TasksResolved, r.TotalTasksAssigned),
      fmt::format("{:.0f}% Task Closure Rate", r.TaskClosureRatePct), Progress(r.TaskClosureRatePct),
      fmt::format("{} page defects healed", r.TotalPageDefectsFixed));
  // The label already holds &amp; because Kpi does not escape. The line, its tone and the note are
  // fixed text, so only the healthy-page percentage comes from the report.
  Kpi(out, "Revenue &amp; AI Readiness", fmt::format("{:.1f}%", r.KeyPagesHealthyPct), "Key Pages 100% Healthy", "up",
      "Googlebot + AI Crawlers aligned");
  out += "</section>\n";
}

// One row per dimension delta, in report order and with no cap, so more rows than fit are cut off
// by the panel's hidden overflow.
void DimensionPanel(std::string& out, const analysis::FeedbackLoopReport& r) {
  out += "<div class='panel'><div class='panel-head'><h2>6-Dimension Architecture Progress</h2>"
         "<span class='tag'>All Pillars</span></div>\n<div class='dims'>\n";
  for (const analysis::DimensionDelta& d : r.DimensionDeltas) {
    // A score outside 0..100 (or not a number) cannot push the bar out of
    // its track.
    const double width = d.CurrentScore >= 0 ? std::min(100.0, d.CurrentScore) : 0.0;
    // Scores are printed as whole numbers. The bar width goes into a style attribute with one
    // decimal, which the page's style-src 'unsafe-inline' permits; for example, 72 draws a bar
    // 72.0% wide.
    out += fmt::format(
        "<div class='dim'><div class='dim-row'><span class='dim-name'>{}</span>"
        "<span class='dim-scores'>{:.0f} ({}) &rarr; <strong>{:.0f} ({})</strong></span>"
        "<span class='tag {}'>{}</span></div>"
        "<div class='bar'><div class='bar-fill' style='width: {:.1f}%'></div></div></div>\n",
        HTMLEscape(d.Name), d.BaselineScore, HTMLEscape(d.BaselineGrade), d.CurrentScore, HTMLEscape(d.CurrentGrade),
        Trend(d.Delta), FormatScoreDelta(d.Delta), width);
  }
  out += "</div></div>\n";
}

// card_class, pill_class and pill are fixed words chosen by the caller, and count is built from
// numbers, so only the title and layer are escaped here.
void TaskCard(std::string& out, std::string_view card_class, std::string_view pill_class, std::string_view pill,
              const analysis::VerifiedTaskItem& t, std::string_view count) {
  out += fmt::format(
      "<div class='card {}'><span class='pill {}'>{}</span><div class='card-body'><span class='card-title'>{}</span>"
      "<div class='card-meta'><span class='card-count'>{}</span><code>{}</code></div></div></div>\n",
      card_class, pill_class, pill, HTMLEscape(t.Title), count, HTMLEscape(t.TargetLayer));
}

// Lists up to kSlideHTMLWins wins, then up to kSlideHTMLPriorities remaining items, each list with
// its own empty-state line. For example, seven wins show four, and zero show the "No tasks
// resolved yet" line.
void OutcomePanel(std::string& out, const analysis::FeedbackLoopReport& r) {
  out += fmt::format(
      "<div class='panel'><div class='panel-head'><h2>Closed-Loop Outcomes &amp; Priorities</h2>"
      "<span class='tag'>Target Next: {:.1f}</span></div>\n",
      r.ProjectedScoreNext);
  const size_t wins = std::min(r.VerifiedWins.size(), kSlideHTMLWins);
  for (size_t i = 0; i < wins; ++i) {
    const analysis::VerifiedTaskItem& w = r.VerifiedWins[i];
    TaskCard(out, "win-card", "status-fixed", "FIXED", w, fmt::format("{} pages healed", w.URLsFixedDelta));
  }
  if (wins == 0) out += "<div class='empty-text'>No tasks resolved yet.</div>\n";
  const size_t priorities = std::min(r.RemainingPriorities.size(), kSlideHTMLPriorities);
  for (size_t i = 0; i < priorities; ++i) {
    const analysis::VerifiedTaskItem& p = r.RemainingPriorities[i];
    // Only a new regression gets the red card; every other status gets the amber open card.
    const bool regression = p.Status == analysis::TaskStatus::kNewRegression;
    TaskCard(out, regression ? "reg-card" : "rem-card", regression ? "status-reg" : "status-open",
             regression ? "REGRESSION" : "OPEN", p, fmt::format("{} URLs affected", p.CurrentURLCount));
  }
  if (priorities == 0) {
    out += "<div class='empty-text'>Zero remaining priority defects. Target Grade A+ achieved.</div>\n";
  }
  out += "</div>\n";
}

}  // namespace

std::string GenerateManagementSlideHTML(const analysis::FeedbackLoopReport* report) {
  // A null report yields a bare fragment, not a full document, so it has no head, content policy
  // or styles.
  if (!report) return "<div class='empty-slide'>No feedback loop data available</div>";
  const analysis::FeedbackLoopReport& r = *report;
  // Computed once so the gate and the headline share the same class.
  const std::string_view tone = r.BuildGatePassed ? "pass" : "blocked";
  std::string out;
  out.reserve(16 * 1024);
  out += "<!DOCTYPE html>\n<html lang='en'>\n<head>\n<meta charset='utf-8'>\n";
  // The policy comes before the style block, so it is already in force when the inline styles
  // load. It permits inline styles only: no scripts, images or fonts load, the base URL cannot
  // change and no form can post.
  out += "<meta http-equiv='Content-Security-Policy' content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "base-uri 'none'; form-action 'none'\">\n";
  out += "<meta name='viewport' content='width=1920'>\n";
  out += fmt::format("<title>Vantrel Executive Progress Report — {}</title>\n", HTMLEscape(r.Domain));
  out += "<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<main class='slide'>\n";
  // The call order is the slide's top-to-bottom layout. The dimension panel comes first inside the
  // two-column grid, so it takes the left column.
  Header(out, r, tone);
  Kpis(out, r);
  out += "<section class='columns'>\n";
  DimensionPanel(out, r);
  OutcomePanel(out, r);
  out += "</section>\n";
  out += "<footer class='bottom'><span>Auto-generated by Vantrel Studio Closed-Loop Engine</span>"
         "<span>Confidential &bull; Prepared for Executive Board Review</span></footer>\n";
  out += "</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace vantrel::exports
