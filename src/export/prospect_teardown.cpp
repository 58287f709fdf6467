/*
 * Builds a standalone HTML teardown page for one domain from a crawl summary, a scorecard,
 * bot-parity and llms.txt reports, and a brand. GenerateProspectTeardownHTML resolves the brand
 * and the shared figures first. It then appends, in fixed order, the top bar, the hero with its
 * KPI pills and score box, three spotlight boxes, the dimension cards, the gains table and the
 * call to action. Each helper appends to the same string. The thresholds 65 and 85 pick colour
 * bands and pill classes the same way in every helper. Outside texts go through HTMLEscape, and a
 * null report pointer produces fallback content instead of an error.
 */
#include "export/prospect_teardown.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/strings.h"
#include "export/agency_figures.h"
#include "export/html_page.h"

namespace vantrel::exports {

namespace {

using core::HTMLEscape;

// Caps the gains table; any further ranked deductions are not shown.
constexpr size_t kGainRows = 6;

// Three colour strings whose roles depend on the function that fills them: background, border and
// accent for the score box, or badge background, badge text and bar for a dimension.
struct Band {
  const char* background;
  const char* border;
  const char* accent;
};

// The bands are below 65, from 65 to below 85, and 85 and above, so 64.9 takes the first band, 65
// the second and 85 the third.
Band ScoreBoxBand(double score) {
  if (score < 65) return {"#fef2f2", "#fecaca", "#dc2626"};
  if (score < 85) return {"#fffbeb", "#fde68a", "#d97706"};
  return {"#ecfdf5", "#a7f3d0", "#059669"};
}

// Badge background, badge text and bar colour of a dimension.
Band DimensionBand(double score) {
  if (score < 65) return {"#fee2e2", "#b91c1c", "#ef4444"};
  if (score < 85) return {"#fef3c7", "#b45309", "#f59e0b"};
  return {"#dcfce7", "#15803d", "#10b981"};
}

// Uses the same thresholds checked from the top, so exactly 85 is "pill-ok" and exactly 65 is
// "pill-warn".
const char* PillClass(double score) {
  if (score >= 85) return "pill-ok";
  if (score >= 65) return "pill-warn";
  return "pill-crit";
}

// Defines the classes the helpers emit; below 800px the hero, spotlight and dimension grids
// collapse to one column.
constexpr const char* kStyle = R"(<style>
*{box-sizing:border-box}
body{margin:0;font-family:"Inter",-apple-system,"Segoe UI",Roboto,Helvetica,Arial,sans-serif;background:#f1f5f9;color:#0f172a;line-height:1.5}
.topbar{display:flex;justify-content:space-between;flex-wrap:wrap;gap:8px;padding:14px 40px;background:#0f172a;color:#cbd5e1;font-size:14px}
.topbar strong{color:#fff}
.wrap{max-width:1040px;margin:0 auto;padding:32px 24px 48px}
.hero{background:#fff;border-radius:16px;padding:32px;box-shadow:0 1px 3px rgba(15,23,42,.08);display:grid;grid-template-columns:1fr 300px;gap:28px}
.hero h1{margin:0 0 8px;font-size:28px;line-height:1.25}
.sub{color:#475569;margin:0 0 20px}
.kpis{display:flex;flex-wrap:wrap;gap:8px}
.kpi{background:#f1f5f9;border-radius:999px;padding:6px 14px;font-size:13px;color:#334155}
.scorebox{border-radius:14px;border:1px solid;padding:20px;text-align:center}
.scorebox .label{font-size:12px;text-transform:uppercase;letter-spacing:.06em;color:#475569}
.scorebox .big{font-size:44px;font-weight:800;line-height:1.1}
.scorebox .grade{font-size:18px;font-weight:700}
.scorebox .proj{margin-top:14px;font-size:15px}
.scorebox .upside{display:inline-block;margin-top:8px;padding:4px 12px;border-radius:999px;color:#fff;font-weight:700;font-size:13px}
h2{font-size:20px;margin:36px 0 14px}
.spot{display:grid;grid-template-columns:repeat(3,1fr);gap:16px}
.box,.card{background:#fff;border-radius:14px;padding:20px;box-shadow:0 1px 3px rgba(15,23,42,.08)}
.box h3{margin:0 0 10px;font-size:15px}
.box p{margin:10px 0 0;font-size:13px;color:#475569}
.pill-ok,.pill-warn,.pill-crit{display:inline-block;padding:3px 10px;border-radius:999px;font-size:12px;font-weight:700}
.pill-ok{background:#dcfce7;color:#15803d}.pill-warn{background:#fef3c7;color:#b45309}.pill-crit{background:#fee2e2;color:#b91c1c}
.dims{display:grid;grid-template-columns:repeat(2,1fr);gap:16px}
.card .head{display:flex;justify-content:space-between;gap:8px;align-items:baseline}
.card .name{font-weight:700}.card .weight{color:#64748b;font-weight:400;font-size:13px}
.badge{padding:3px 10px;border-radius:999px;font-size:12px;font-weight:700;white-space:nowrap}
.track{height:8px;border-radius:999px;background:#e2e8f0;margin:12px 0 10px;overflow:hidden}
.bar{height:100%;border-radius:999px}
.note{font-size:13px;color:#475569;margin:0}
table{width:100%;border-collapse:collapse;background:#fff;border-radius:14px;overflow:hidden;box-shadow:0 1px 3px rgba(15,23,42,.08)}
th,td{text-align:left;padding:12px 14px;border-bottom:1px solid #e2e8f0;font-size:13px;vertical-align:top}
th{background:#f8fafc;color:#475569;text-transform:uppercase;font-size:11px;letter-spacing:.05em;white-space:nowrap}
td.scope{white-space:nowrap}
td.lift{font-weight:800;color:#059669;white-space:nowrap}
td .dim{color:#64748b;font-size:12px}
code{background:#f1f5f9;border-radius:4px;padding:1px 5px;font-size:12px}
.cta{margin-top:36px;background:#0f172a;color:#e2e8f0;border-radius:16px;padding:32px;text-align:center}
.cta h2{color:#fff;margin:0 0 8px}
.cta a{display:inline-block;margin-top:16px;background:#2563eb;color:#fff;text-decoration:none;font-weight:700;padding:12px 24px;border-radius:10px}
@media (max-width:800px){.hero,.spot,.dims{grid-template-columns:1fr}}
</style>)";

// Has three outcomes. A report that is found but has lint errors or broken links gets a warning
// pill counting both, e.g. 2 errors and 3 broken links show 5; its text is the first lint error,
// or the valid-manifest sentence when only links are broken. A clean report gets its link total. A
// null or not-found report is marked missing.
void LLMsTxtBox(std::string& out, const audit::LLMsTxtReport* llms) {
  out += "<div class=\"box\"><h3>/llms.txt Standard</h3>";
  if (llms != nullptr && llms->Found && (!llms->LintErrors.empty() || llms->BrokenLinks > 0)) {
    out += fmt::format("<span class=\"pill-warn\">Needs Fixes ({} warnings)</span>",
                       static_cast<int64_t>(llms->LintErrors.size()) + llms->BrokenLinks);
    out += llms->LintErrors.empty()
               ? "<p>Valid /llms.txt detected and accessible to AI answer engines.</p>"
               : "<p>" + HTMLEscape(llms->LintErrors.front()) + "</p>";
  } else if (llms != nullptr && llms->Found) {
    out += fmt::format("<span class=\"pill-ok\">Present ({} links)</span>", llms->TotalLinks);
    out += "<p>Valid /llms.txt detected and accessible to AI answer engines.</p>";
  } else {
    out += "<span class=\"pill-crit\">Missing /llms.txt</span>";
    out += "<p>AI answer engines (ChatGPT, Perplexity, Claude) look for a root <code>/llms.txt</code> manifest to "
           "index canonical product &amp; documentation context.</p>";
  }
  out += "</div>\n";
}

void ParityBox(std::string& out, const audit::BotParityReport* parity) {
  constexpr const char* kAligned =
      "Googlebot, GPTBot, ClaudeBot, and PerplexityBot receive consistent HTTP responses and content.";
  out += "<div class=\"box\"><h3>AI Crawler Parity</h3>";
  // A null parity report is shown as aligned.
  if (parity == nullptr || parity->IsAIFriendly) {
    out += fmt::format("<span class=\"pill-ok\">Aligned</span><p>{}</p>", kAligned);
  } else {
    out += "<span class=\"pill-crit\">Bot Discrepancy Detected</span><p>";
    // Shows only the first discrepancy, escaped, and falls back to the aligned sentence when the
    // list is empty.
    out += parity->Discrepancies.empty() ? std::string(kAligned) : HTMLEscape(parity->Discrepancies.front());
    out += "</p>";
  }
  out += "</div>\n";
}

// A null scorecard leaves the heading and an empty grid. Each card's note comes from the first top
// deduction, with its description escaped as the note is built; otherwise the all-passing sentence
// is used.
void DimensionCards(std::string& out, const analysis::SiteScorecard* scorecard) {
  out += "<h2>6-Dimension Site Health Breakdown</h2>\n<div class=\"dims\">\n";
  if (scorecard != nullptr) {
    for (const auto& dim : scorecard->Dimensions) {
      const Band band = DimensionBand(dim.Score);
      std::string note = "All checks passing in this dimension.";
      if (!dim.TopDeductions.empty()) {
        const auto& d = dim.TopDeductions.front();
        note = fmt::format("{} ({} URLs, -{:.1f} pts)", HTMLEscape(d.Description), d.AffectedCount, d.PointsLost);
      }
      out += fmt::format(
          "<div class=\"card\"><div class=\"head\"><span class=\"name\">{} <span class=\"weight\">({:.0f}%)</span>"
          "</span><span class=\"badge\" style=\"background:{};color:{}\">{:.0f}/100 &bull; {}</span></div>"
          "<div class=\"track\"><div class=\"bar\" style=\"width:{:.0f}%;background:{}\"></div></div>"
          "<p class=\"note\">{}</p></div>\n",
          HTMLEscape(dim.Name), dim.Weight * 100, band.background, band.border, dim.Score, HTMLEscape(dim.Grade),
          std::clamp(dim.Score, 4.0, 100.0), band.accent, note);
    }
  }
  out += "</div>\n";
}

void GainsTable(std::string& out, const analysis::SiteScorecard* scorecard) {
  out += "<h2>Highest-Leverage Score Gains</h2>\n<table>\n<thead><tr><th>Score Lift</th><th>Issue &amp; Dimension</th>"
         "<th>Scope</th><th>Recommended Fix</th></tr></thead>\n<tbody>\n";
  // The row order comes from DeductionsByGain. Each row holds a deduction pointer and its
  // dimension pointer; an empty result prints one row spanning all four columns.
  const std::vector<RankedDeduction> rows = DeductionsByGain(scorecard);
  if (rows.empty()) {
    out += "<tr><td colspan=\"4\">Zero technical or AI-search deductions detected across crawled pages.</td></tr>\n";
  }
  for (size_t i = 0; i < rows.size() && i < kGainRows; ++i) {
    const auto& [d, dim] = rows[i];
    out += fmt::format(
        "<tr><td class=\"lift\">+{:.1f} pts</td><td><strong>{}</strong><br><span class=\"dim\">{} &bull; "
        "<code>{}</code></span></td><td class=\"scope\">{} URLs</td><td>{}</td></tr>\n",
        d->PotentialGain, HTMLEscape(d->Description), HTMLEscape(dim->Name), HTMLEscape(d->RuleID), d->AffectedCount,
        HTMLEscape(d->Remediation));
  }
  out += "</tbody>\n</table>\n";
}

}  // namespace

std::string GenerateProspectTeardownHTML(std::string_view domain_view, const db::CrawlSummary* summary,
                                         const analysis::SiteScorecard* scorecard,
                                         const audit::BotParityReport* bot_parity,
                                         const audit::LLMsTxtReport* llms_txt, const AgencyBrand& brand_in,
                                         const core::Time& now) {
  // The brand is completed from the domain before use, and the domain and agency name are escaped
  // once and reused throughout.
  const AgencyBrand brand = DefaultAgencyBrand(domain_view, brand_in);
  const std::string domain = HTMLEscape(domain_view);
  const std::string agency = HTMLEscape(brand.AgencyName);
  const DeliverableFigures f = CommonFigures(summary, scorecard);
  const int64_t urls = f.URLCount;
  const double overall = f.Overall;
  const std::string grade = HTMLEscape(f.Grade);
  // When the scorecard lacks an indexability or GEO dimension, the overall score and grade stand
  // in for them.
  const double index_score = f.Indexability != nullptr ? f.Indexability->Score : overall;
  const double geo_score = f.GEO != nullptr ? f.GEO->Score : overall;
  const std::string geo_grade = f.GEO != nullptr ? HTMLEscape(f.GEO->Grade) : grade;
  const ProjectedScore& projected = f.Projected;
  const Band box = ScoreBoxBand(overall);

  std::string out;
  out.reserve(16 * 1024);
  out += OpenHTMLPage(fmt::format("Technical SEO &amp; AI Search Teardown — {} | {}", domain, agency), kStyle);
  out += fmt::format(
      "<div class=\"topbar\"><span>Prepared by {}</span><span>Prepared for <strong>{}</strong> &bull; {} &bull; {} "
      "URLs Audited ({:.0f}ms avg latency)</span></div>\n",
      agency, HTMLEscape(brand.ClientName), ReportDate(now), urls, summary != nullptr ? summary->AvgResponseMs : 0.0);
  out += "<div class=\"wrap\">\n<section class=\"hero\"><div>";
  out += fmt::format("<h1>Technical SEO &amp; AI Search Readiness Audit: {}</h1>\n", domain);
  out += "<p class=\"sub\">How Google and the AI answer engines crawl, index and cite this site today, and what "
         "fixing it is worth.</p>\n<div class=\"kpis\">";
  out += fmt::format("<span class=\"kpi\">Google Indexability: <strong>{:.0f}/100</strong></span>", index_score);
  out += fmt::format("<span class=\"kpi\">AI Search (GEO) Readiness: <strong>{:.0f}/100 ({})</strong></span>",
                     geo_score, geo_grade);
  out += fmt::format("<span class=\"kpi\">URLs Audited: <strong>{}</strong></span>", urls);
  out += fmt::format("<span class=\"kpi\">Detected Issues: <strong>{}</strong></span>",
                     scorecard != nullptr ? scorecard->TotalIssues : 0);
  out += "</div></div>\n";
  // Positional arguments let the accent colour serve the score, the grade and the upside pill. The
  // upside is floored at zero, so a projection below the overall score shows "+0.0"; for example,
  // an overall of 70.0 and a projection of 82.5 give +12.5.
  out += fmt::format(
      "<div class=\"scorebox\" style=\"background:{0};border-color:{1}\"><div class=\"label\">Overall Health "
      "Score</div><div class=\"big\" style=\"color:{2}\">{3:.1f}</div><div class=\"grade\" style=\"color:{2}\">{4}"
      "</div><div class=\"proj\"><span class=\"label\">Projected After Fixes</span><br><strong>{5:.1f} ({6})"
      "</strong></div><span class=\"upside\" style=\"background:{2}\">+{7:.1f} pts upside</span></div>\n",
      box.background, box.border, box.accent, overall, grade, projected.Score, projected.Grade,
      std::max(0.0, projected.Score - overall));
  out += "</section>\n";

  out += fmt::format("<h2>AI-Search Spotlight: {}</h2>\n<div class=\"spot\">\n", domain);
  out += fmt::format("<div class=\"box\"><h3>GEO Content Extractability</h3><span class=\"{}\">{:.0f}/100 ({})</span>"
                     "<p>How much of each page's text, headings and entities AI crawlers can lift without running "
                     "scripts.</p></div>\n",
                     PillClass(geo_score), geo_score, geo_grade);
  LLMsTxtBox(out, llms_txt);
  ParityBox(out, bot_parity);
  out += "</div>\n";

  DimensionCards(out, scorecard);
  GainsTable(out, scorecard);

  out += fmt::format("<section class=\"cta\"><h2>Ready-to-Deploy Remediation Pack Available for {}</h2>\n", domain);
  out += "<p>Every fix above comes as a ready file or developer ticket: the /llms.txt manifest, redirect rules and a "
         "step-by-step prompt for your coding assistant.</p>\n";
  // The booking URL is escaped because it goes into an href attribute.
  out += fmt::format("<a href=\"{}\">Request Full Fix Pack &rarr;</a></section>\n", HTMLEscape(brand.BookingURL));
  // Closes the wrap div opened in the hero step, then the body and the document.
  out += "</div>\n</body>\n</html>\n";
  return out;
}

}  // namespace vantrel::exports
