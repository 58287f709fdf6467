/*
 * Renders a self-contained HTML page comparing a primary site with a competitor.
 * GenerateCompetitorShowdownHTML escapes both domains and the agency name once and hands the
 * escaped forms to the helpers. The helpers append to one shared output string in page order:
 * header, the two score cards around a delta pill, six pillar cards, the crawl matrix, the sprint
 * plan, a call to action and a footer. advString and llmsAdv pick the leading site for each matrix
 * row from the raw domains, and the row escapes their text.
 */
#include "export/competitor_showdown.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/strings.h"
#include "export/html_page.h"

namespace vantrel::exports {

namespace {

using core::HTMLEscape;

// A pillar whose index lies past a site's Dimensions list is shown with this score, so a short
// scorecard still fills all six cards. The titles in kPillars are matched to Dimensions purely by
// position.
constexpr double kMissingPillar = 70;
constexpr const char* kPillars[] = {"Crawl & Indexability",     "Site Architecture",
                                    "On-Page & Metadata",       "Performance & Speed",
                                    "Schema & Structured Data", "AI Search (GEO) Readiness"};

// Reads the k-th dimension by position, with no check of its name against kPillars.
double Pillar(const ShowdownSite& s, size_t k) {
  return k < s.Scorecard.Dimensions.size() ? s.Scorecard.Dimensions[k].Score : kMissingPillar;
}

// The result is a percentage, for example 45 of 60 URLs gives 75.0. A zero or negative whole gives
// 0 instead of dividing by zero.
double Share(int64_t part, int64_t whole) { return whole > 0 ? double(part) / double(whole) * 100 : 0; }

// This is only the bar width. A score of 0 still draws a 4% sliver, and a score of 130 is capped
// at a full bar.
double Bar(double score) { return std::clamp(score, 4.0, 100.0); }

constexpr const char* kStyle = R"(<style>
*{box-sizing:border-box}
body{margin:0;font-family:"Inter",-apple-system,"Segoe UI",Roboto,Helvetica,Arial,sans-serif;background:#f8fafc;color:#0f172a;line-height:1.5}
.wrap{max-width:1040px;margin:0 auto;padding:32px 24px 48px}
header{display:flex;justify-content:space-between;align-items:flex-end;flex-wrap:wrap;gap:12px;margin-bottom:24px}
.eyebrow{display:inline-block;background:#ede9fe;color:#6d28d9;font-weight:700;font-size:12px;letter-spacing:.06em;text-transform:uppercase;padding:4px 12px;border-radius:999px}
header h1{margin:10px 0 0;font-size:28px}
.meta{text-align:right;color:#475569;font-size:14px}.meta strong{color:#0f172a;display:block;font-size:16px}
.versus{display:grid;grid-template-columns:1fr 180px 1fr;gap:16px;align-items:center}
.side{background:#fff;border-radius:16px;padding:24px;text-align:center;box-shadow:0 1px 3px rgba(15,23,42,.08)}
.side.you{border-top:5px solid #10b981}.side.them{border-top:5px solid #8b5cf6}
.side .role{font-size:12px;text-transform:uppercase;letter-spacing:.06em;color:#64748b}
.side .domain{font-weight:700;font-size:18px;word-break:break-all}
.side .score{font-size:48px;font-weight:800;line-height:1.1;margin-top:6px}
.side .grade{color:#475569;font-weight:600}
.vs{text-align:center}.vs .badge{display:inline-block;width:64px;height:64px;line-height:64px;border-radius:50%;background:#0f172a;color:#fff;font-weight:800;font-size:20px}
.delta{display:block;margin-top:10px;padding:6px 10px;border-radius:999px;font-size:13px;font-weight:700}
.delta-positive{background:#dcfce7;color:#15803d}.delta-negative{background:#fee2e2;color:#b91c1c}.delta-tied{background:#e2e8f0;color:#334155}
h2{font-size:20px;margin:36px 0 12px}
.legend{display:flex;gap:18px;font-size:13px;color:#475569;margin-bottom:12px}
.dot{display:inline-block;width:10px;height:10px;border-radius:50%;margin-right:6px}
.pillars{display:grid;grid-template-columns:repeat(3,1fr);gap:14px}
.pillar{background:#fff;border-radius:14px;padding:18px;box-shadow:0 1px 3px rgba(15,23,42,.08)}
.pillar h3{margin:0 0 12px;font-size:15px}
.row{display:grid;grid-template-columns:1fr auto;gap:4px 10px;align-items:center;font-size:13px;margin-bottom:10px}
.row .who{overflow:hidden;text-overflow:ellipsis;white-space:nowrap;color:#334155}
.row .val{font-weight:700}
.track{grid-column:1/3;height:8px;border-radius:999px;background:#e2e8f0;overflow:hidden}
.bar{height:100%;border-radius:999px}
.lead-you,.lead-them{margin-left:6px;padding:1px 8px;border-radius:999px;font-size:11px;font-weight:700}
.lead-you{background:#dcfce7;color:#15803d}.lead-them{background:#ede9fe;color:#6d28d9}
table{width:100%;border-collapse:collapse;background:#fff;border-radius:14px;overflow:hidden;box-shadow:0 1px 3px rgba(15,23,42,.08)}
th,td{text-align:left;padding:12px 14px;border-bottom:1px solid #e2e8f0;font-size:13px}
th{background:#f8fafc;color:#475569;font-size:12px;letter-spacing:.02em}
td.adv{font-weight:700}.sub{color:#64748b}
.ok{color:#15803d;font-weight:700}.missing{color:#b91c1c;font-weight:700}
.plan{display:grid;gap:12px}
.step{display:grid;grid-template-columns:56px 1fr auto;gap:14px;align-items:center;background:#fff;border-radius:14px;padding:16px 18px;box-shadow:0 1px 3px rgba(15,23,42,.08)}
.step .num{font-size:24px;font-weight:800;color:#8b5cf6}
.step h3{margin:0;font-size:15px}.step p{margin:4px 0 0;font-size:13px;color:#475569}
.step .lift{font-weight:700;color:#059669;font-size:13px;white-space:nowrap}
.cta{margin-top:36px;background:linear-gradient(135deg,#1e1b4b,#0f172a);color:#e2e8f0;border-radius:16px;padding:32px;text-align:center}
.cta h2{color:#fff;margin:0 0 8px}
.cta a{display:inline-block;margin-top:16px;background:#10b981;color:#fff;text-decoration:none;font-weight:700;padding:12px 24px;border-radius:10px}
footer{margin-top:28px;text-align:center;color:#64748b;font-size:13px}
@media (max-width:800px){.versus,.pillars{grid-template-columns:1fr}.step{grid-template-columns:1fr}}
</style>)";

// css picks the card's top border from kStyle: "you" is green and "them" is violet. Domain and
// grade are escaped here, and the score shows one decimal.
void Side(std::string& out, const char* css, const char* role, const ShowdownSite& s) {
  out += fmt::format(
      "<div class=\"side {}\"><div class=\"role\">{}</div><div class=\"domain\">{}</div><div class=\"score\">{:.1f}"
      "</div><div class=\"grade\">Grade {}</div></div>\n",
      css, role, HTMLEscape(s.Domain), s.Scorecard.OverallScore, HTMLEscape(s.Scorecard.OverallGrade));
}

// domain must arrive already escaped. The number shows the rounded score, while the bar uses the
// clamped width, so a score of 2 reads "2" beside a 4% bar. The Leads tag appears only when leads
// is true.
void PillarRow(std::string& out, const std::string& domain, double score, const char* colour, const char* lead_css,
               bool leads) {
  out += fmt::format(
      "<div class=\"row\"><span class=\"who\">{}{}</span><span class=\"val\">{:.0f}</span><div class=\"track\"><div "
      "class=\"bar\" style=\"width:{:.0f}%;background:{}\"></div></div></div>\n",
      domain, leads ? fmt::format("<span class=\"{}\">Leads</span>", lead_css) : "", score, Bar(score), colour);
}

// da and db are the escaped display forms. The raw a.Domain and b.Domain go to advString instead,
// because row escapes the advantage text itself.
void Matrix(std::string& out, const ShowdownSite& a, const ShowdownSite& b, const std::string& da,
            const std::string& db) {
  out += "<h2>Crawl Budget &amp; Technical Efficiency Matrix</h2>\n<table>\n";
  out += fmt::format("<thead><tr><th>Audit Metric</th><th>{} (You)</th><th>{} (Competitor)</th><th>Advantage</th>"
                     "</tr></thead>\n<tbody>\n",
                     da, db);
  // metric and both values are inserted unescaped. They are literals or are built from numbers and
  // fixed markup, and only adv can carry domain text.
  auto row = [&](std::string_view metric, const std::string& va, const std::string& vb, const std::string& adv) {
    out += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td class=\"adv\">{}</td></tr>\n", metric, va, vb,
                       HTMLEscape(adv));
  };
  // Both shares are taken against each site's own URL count, so sites of different size compare
  // fairly. For example, 180 of 200 (90.0%) beats 300 of 400 (75.0%).
  const double ok_a = Share(a.Status2xx, a.URLCount), ok_b = Share(b.Status2xx, b.URLCount);
  row("200 OK Direct Indexable Ratio", fmt::format("{:.1f}% <span class=\"sub\">({} / {})</span>", ok_a, a.Status2xx, a.URLCount),
      fmt::format("{:.1f}% <span class=\"sub\">({} / {})</span>", ok_b, b.Status2xx, b.URLCount),
      advString(a.Domain, b.Domain, true, ok_a, ok_b));
  // For redirects a lower share wins, hence higher_is_better is false.
  const double re_a = Share(a.Status3xx, a.URLCount), re_b = Share(b.Status3xx, b.URLCount);
  row("3xx Redirect Overhead (Dilution)", fmt::format("{:.1f}% <span class=\"sub\">({} hops)</span>", re_a, a.Status3xx),
      fmt::format("{:.1f}% <span class=\"sub\">({} hops)</span>", re_b, b.Status3xx),
      advString(a.Domain, b.Domain, false, re_a, re_b));
  // Broken pages are compared as raw counts, not shares, and fewer wins.
  row("Broken Dead Ends (4xx / 5xx)", fmt::format("{} broken links", a.StatusBroken),
      fmt::format("{} broken links", b.StatusBroken),
      advString(a.Domain, b.Domain, false, double(a.StatusBroken), double(b.StatusBroken)));
  row("Average Server Response Time (TTFB)", fmt::format("{:.0f} ms", a.AvgResponseMs),
      fmt::format("{:.0f} ms", b.AvgResponseMs), advString(a.Domain, b.Domain, false, a.AvgResponseMs, b.AvgResponseMs));
  // Returns fixed markup only, so the cell needs no escaping.
  auto llms = [](bool has) {
    return std::string(has ? "<span class=\"ok\">Active (200 OK)</span>" : "<span class=\"missing\">Missing</span>");
  };
  row("Root /llms.txt AI Search Grounding", llms(a.HasLLMsTxt), llms(b.HasLLMsTxt),
      llmsAdv(a.HasLLMsTxt, b.HasLLMsTxt, a.Domain, b.Domain));
  out += "</tbody>\n</table>\n";
}

// Only the primary site's quick wins feed the plan; the competitor appears only by name in titles.
void Plan(std::string& out, const ShowdownSite& a, const std::string& da, const std::string& db) {
  out += fmt::format("<h2>30-Day Sprint: How {} Can Out-Rank {}</h2>\n<div class=\"plan\">\n", da, db);
  // The step number is printed after a literal 0, so steps 1 to 3 read 01, 02 and 03.
  auto step = [&](int n, const std::string& title, const std::string& text, double lift) {
    out += fmt::format(
        "<div class=\"step\"><div class=\"num\">0{}</div><div><h3>{}</h3><p>{}</p></div><div class=\"lift\">+{:.1f} "
        "Points Projected Score Lift</div></div>\n",
        n, title, text, lift);
  };
  const auto& wins = a.Scorecard.QuickestWins;
  // The three fixed steps appear only when the scorecard has no quick wins. In that case the loop
  // below adds nothing.
  if (wins.empty()) {
    step(1, "Publish Root /llms.txt AI Search Manifest",
         fmt::format("Give AI answer engines a curated map of your key pages before {} does.", db), 12.0);
    step(2, "Eliminate Internal 3xx Redirect Chains",
         "Point every internal link straight at its final URL so crawl budget and link equity stop leaking.", 8.5);
    step(3, "Fix Missing Meta Descriptions and Canonical Loops",
         "Write a unique description for every template and make each canonical point at itself or its primary.", 6.0);
  }
  // Takes at most the first three wins in their stored order. Their texts come from the scorecard,
  // so they are escaped.
  for (size_t i = 0; i < wins.size() && i < 3; ++i) {
    step(int(i) + 1, HTMLEscape(wins[i].Description), HTMLEscape(wins[i].Remediation), wins[i].PotentialGain);
  }
  out += "</div>\n";
}

}  // namespace

// Equality is exact. An average response time of 120 against 340 with higher_is_better false gives
// domain_a.
std::string advString(std::string_view domain_a, std::string_view domain_b, bool higher_is_better, double a,
                      double b) {
  if (a == b) return "Tied";
  const bool a_leads = higher_is_better ? a > b : a < b;
  return fmt::format("{} leads", a_leads ? domain_a : domain_b);
}

std::string llmsAdv(bool a_has, bool b_has, std::string_view domain_a, std::string_view domain_b) {
  if (a_has && b_has) return "Both Active";
  if (!a_has && !b_has) return "Both Missing";
  return fmt::format("{} leads", a_has ? domain_a : domain_b);
}

std::string GenerateCompetitorShowdownHTML(const ShowdownSite& a, const ShowdownSite& b, const AgencyBrand& brand_in,
                                           const core::Time& now) {
  // Missing brand fields are filled with defaults keyed on the primary domain.
  const AgencyBrand brand = DefaultAgencyBrand(a.Domain, brand_in);
  const std::string da = HTMLEscape(a.Domain), db = HTMLEscape(b.Domain);
  const std::string agency = HTMLEscape(brand.AgencyName);
  // The value is positive when the primary leads. For example, 68.2 − 74.7 = −6.5 becomes the pill
  // "6.5 pts behind competitor".
  const double delta = a.Scorecard.OverallScore - b.Scorecard.OverallScore;

  std::string out;
  out.reserve(20 * 1024);
  // OpenHTMLPage supplies the opening of the document with the style block. The tags appended at
  // the end close the body and html it leaves open.
  out += OpenHTMLPage(fmt::format("Competitor Showdown — {} vs {}", da, db), kStyle);
  out += "<div class=\"wrap\">\n";
  out += fmt::format(
      "<header><div><span class=\"eyebrow\">Competitive Architecture Showdown</span><h1>Site Health &amp; AI "
      "Visibility Benchmark</h1></div><div class=\"meta\"><strong>{}</strong>Report Date: {}</div></header>\n",
      agency, ReportDate(now));

  out += "<section class=\"versus\">\n";
  Side(out, "you", "Target Domain (You)", a);
  std::string pill;
  // An exact float comparison picks the pill. A negative delta is printed as its magnitude with
  // "behind".
  if (delta > 0) {
    pill = fmt::format("<span class=\"delta delta-positive\">+{:.1f} pts ahead of competitor</span>", delta);
  } else if (delta == 0) {
    pill = "<span class=\"delta delta-tied\">Tied with competitor</span>";
  } else {
    pill = fmt::format("<span class=\"delta delta-negative\">{:.1f} pts behind competitor</span>", -delta);
  }
  out += fmt::format("<div class=\"vs\"><span class=\"badge\">VS</span>{}</div>\n", pill);
  Side(out, "them", "Competitor Benchmark", b);
  out += "</section>\n";

  out += "<h2>6-Pillar Technical Architecture Comparison</h2>\n";
  out += fmt::format(
      "<div class=\"legend\"><span><span class=\"dot\" style=\"background:#10b981\"></span>{}</span><span><span "
      "class=\"dot\" style=\"background:#8b5cf6\"></span>{}</span></div>\n<div class=\"pillars\">\n",
      da, db);
  // Each pillar compares strictly, so on a tie neither row gets the Leads tag.
  for (size_t k = 0; k < std::size(kPillars); ++k) {
    const double pa = Pillar(a, k), pb = Pillar(b, k);
    out += fmt::format("<div class=\"pillar\"><h3>{}</h3>\n", HTMLEscape(kPillars[k]));
    PillarRow(out, da, pa, "#10b981", "lead-you", pa > pb);
    PillarRow(out, db, pb, "#8b5cf6", "lead-them", pb > pa);
    out += "</div>\n";
  }
  out += "</div>\n";

  Matrix(out, a, b, da, db);
  Plan(out, a, da, db);

  // The gap is shown as an absolute value, so a primary that is ahead also reads a positive gap.
  out += fmt::format("<section class=\"cta\"><h2>Ready to close the {:.1f}-point gap and take the lead?</h2>\n",
                     std::fabs(delta));
  out += fmt::format("<p>{} turns this benchmark into a sprint plan your team can ship: fixes ranked by score lift, "
                     "ready files and developer tickets.</p>\n",
                     agency);
  // The booking URL is escaped because it lands inside an href attribute.
  out += fmt::format("<a href=\"{}\">Deploy Action Pack &rarr;</a></section>\n", HTMLEscape(brand.BookingURL));
  out += fmt::format("<footer>Generated by <strong>{}</strong> &bull; Powered by Vantrel High-Speed Architecture "
                     "Intelligence</footer>\n",
                     agency);
  out += "</div>\n</body>\n</html>\n";
  return out;
}

}  // namespace vantrel::exports
