/*
 * Renders the lead-capture grader page for one domain as a single HTML string. The page has a
 * score circle with dimension bars, up to two finding cards, a blurred fix-pack preview under a
 * lead form, two offer cards and a footer, closed by a script. With a scorecard, the score, grade,
 * bars and findings come from it. Without one, a sample score, six sample bars and two sample
 * findings are shown. Outside text is HTML-escaped where it is placed, except in the JSON block,
 * which carries raw values. The script relies on the element IDs written below and on WEBHOOK_URL
 * and LEAD_META, which are declared just before it.
 */
#include "export/lead_widget.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "core/json.h"
#include "core/strings.h"
#include "export/agency_figures.h"
#include "export/html_page.h"

namespace vantrel::exports {

namespace {

using core::HTMLEscape;

// Teaser figures for a page built without a scorecard. A score of 72 falls in BandColour's second
// band.
constexpr double kSampleScore = 72;
constexpr const char* kSampleGrade = "C";

// One teaser bar. The name is unescaped until it is printed.
struct PillarFigure {
  std::string name;
  double score;
};

// Picks a band by score using strict upper bounds: below 60, then 60 to under 80, then 80 to under
// 90, then 90 and above. For example, 79.9 takes the second band and 80 takes the third.
const char* BandColour(double score) {
  if (score < 60) return "#ef4444";
  if (score < 80) return "#f59e0b";
  if (score < 90) return "#3b82f6";
  return "#10b981";
}

// One finding card. The title and text are either already HTML-escaped or fixed literals, and the
// card loop prints them as they stand.
struct LeakCard {
  std::string title;
  std::string text;
  double lift;
};

// The .preview.blurred rule blurs the preview and blocks selection and clicks until the script
// removes the class. The [hidden] rule makes the hidden attribute win over the display rules of
// .banner and .overlay.
constexpr const char* kStyle = R"(<style>
*{box-sizing:border-box}
body{margin:0;font-family:"Inter",-apple-system,"Segoe UI",Roboto,Helvetica,Arial,sans-serif;background:#0b1120;color:#e2e8f0;line-height:1.5}
a{color:#93c5fd}
.topline{display:flex;gap:18px;flex-wrap:wrap;padding:12px 32px;font-size:13px;border-bottom:1px solid #1e293b}
.topline a{text-decoration:none}.topline .home{margin-right:auto;font-weight:700}
.wrap{max-width:980px;margin:0 auto;padding:28px 24px 48px}
header h1{margin:0;font-size:26px;color:#fff}
header p{margin:6px 0 0;color:#94a3b8}
header .domain{color:#fff;font-weight:700}
.teaser{display:grid;grid-template-columns:240px 1fr;gap:24px;margin-top:24px;background:#111827;border:1px solid #1f2937;border-radius:16px;padding:24px}
.circle{width:190px;height:190px;border-radius:50%;border:10px solid;display:flex;flex-direction:column;align-items:center;justify-content:center;margin:0 auto}
.circle .score{font-size:54px;font-weight:800;line-height:1;color:#fff}
.circle .grade{font-weight:700;margin-top:4px}
.caption{text-align:center;color:#94a3b8;font-size:13px;margin-top:10px}
.pillar{display:grid;grid-template-columns:1fr auto;gap:4px 12px;font-size:14px;margin-bottom:12px}
.pillar .val{font-weight:700}
.track{grid-column:1/3;height:8px;border-radius:999px;background:#1f2937;overflow:hidden}
.bar{height:100%;border-radius:999px}
h2{font-size:19px;color:#fff;margin:32px 0 12px}
.leaks{display:grid;grid-template-columns:1fr 1fr;gap:14px}
.no-wins{grid-column:1/-1;margin:0}
.leak{background:#111827;border:1px solid #1f2937;border-left:4px solid #ef4444;border-radius:12px;padding:16px}
.leak .tag{font-size:11px;text-transform:uppercase;letter-spacing:.06em;color:#fca5a5;font-weight:700}
.leak h3{margin:6px 0;font-size:15px;color:#fff}.leak p{margin:0;font-size:13px;color:#94a3b8}
.leak .lift{margin-top:8px;color:#34d399;font-weight:700;font-size:13px}
.gate{position:relative;margin-top:32px;border-radius:16px;overflow:hidden;border:1px solid #1f2937}
.banner{background:#064e3b;color:#d1fae5;padding:14px 18px;font-weight:600}
.preview{display:grid;grid-template-columns:repeat(3,1fr);gap:12px;padding:18px;background:#0f172a;align-content:start}
.preview.blurred{filter:blur(6px);user-select:none;pointer-events:none;min-height:420px}
.preview pre{margin:0;background:#020617;border:1px solid #1e293b;border-radius:10px;padding:12px;font-size:11px;white-space:pre-wrap;overflow-wrap:anywhere;color:#a5b4fc}
.preview h4{margin:0 0 6px;font-size:12px;color:#cbd5e1}
.overlay{position:absolute;inset:0;display:flex;align-items:center;justify-content:center;padding:16px;background:rgba(2,6,23,.55)}
.overlay form{background:#fff;color:#0f172a;border-radius:14px;padding:24px;width:min(420px,92%);box-shadow:0 20px 50px rgba(0,0,0,.45)}
.overlay h3{margin:0 0 6px;font-size:18px}.overlay p{margin:0 0 14px;font-size:13px;color:#475569}
.overlay input{width:100%;padding:11px 12px;border:1px solid #cbd5e1;border-radius:8px;font-size:14px;margin-bottom:10px}
.overlay button{width:100%;padding:12px;border:0;border-radius:8px;background:#2563eb;color:#fff;font-weight:700;font-size:15px;cursor:pointer}
.overlay button:disabled{background:#64748b}
.overlay .fine{text-align:center;font-size:12px;margin:10px 0 0;color:#64748b}
.offers{display:grid;grid-template-columns:1fr 1fr;gap:16px}
.offer{background:#111827;border:1px solid #1f2937;border-radius:14px;padding:20px}
.offer .kicker{font-size:13px;letter-spacing:.02em;color:#93c5fd;font-weight:700}
.offer h3{margin:6px 0;color:#fff}.offer p{margin:0 0 14px;color:#94a3b8;font-size:14px}
.offer a.button{display:inline-block;background:#2563eb;color:#fff;text-decoration:none;font-weight:700;padding:10px 18px;border-radius:8px}
.offer.dfy a.button{background:#10b981}
footer{margin-top:32px;text-align:center;color:#64748b;font-size:13px}
[hidden]{display:none!important}
@media (max-width:760px){.teaser,.leaks,.offers,.preview{grid-template-columns:1fr}}
</style>)";

// The page's script: the lead form posts the visitor's details with the
// page's metadata to the webhook (when one is set) and unlocks the preview
// after 400 ms whatever the webhook answers.
constexpr const char* kScript = R"((function () {
  var form = document.getElementById('lead-form');
  form.addEventListener('submit', function (event) {
    event.preventDefault();
    var button = document.getElementById('lead-submit');
    button.disabled = true;
    button.textContent = 'Unlocking...';
    var payload = Object.assign({}, LEAD_META, {
      name: document.getElementById('lead-name').value.trim(),
      email: document.getElementById('lead-email').value.trim(),
      timestamp: new Date().toISOString()
    });
    if (WEBHOOK_URL.length > 5) {
      fetch(WEBHOOK_URL, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(payload)
      }).catch(function (err) { console.warn('Lead webhook failed:', err); });
    }
    setTimeout(function () {
      document.getElementById('lead-overlay').hidden = true;
      document.getElementById('fix-preview').classList.remove('blurred');
      document.getElementById('unlock-banner').hidden = false;
    }, 400);
  });
})();)";

}  // namespace

std::string GenerateLeadCaptureWidgetHTML(std::string_view domain_view, const db::CrawlSummary* summary,
                                          const analysis::SiteScorecard* scorecard, std::string_view webhook_in,
                                          const AgencyBrand& brand_in, const core::Time& now) {
  // DefaultAgencyBrand fills the brand from the domain and the given brand. Each brand field
  // printed below is escaped where it is used.
  const AgencyBrand brand = DefaultAgencyBrand(domain_view, brand_in);
  // The webhook is trimmed and kept only if SafeWebhookURL accepts it; otherwise it is empty. An
  // empty value fails the script's length check, so no POST is sent, but the preview still
  // unlocks.
  const std::string webhook = SafeWebhookURL(core::TrimSpace(webhook_in)) ? std::string(core::TrimSpace(webhook_in)) : "";
  const std::string domain = HTMLEscape(domain_view);
  const std::string agency = HTMLEscape(brand.AgencyName);
  // Without a scorecard, the sample score 72 and grade C are used.
  const double score = scorecard != nullptr ? scorecard->OverallScore : kSampleScore;
  const std::string grade = scorecard != nullptr ? scorecard->OverallGrade : kSampleGrade;
  // This count is printed in the header and in the form, and is also sent in the metadata.
  const int64_t urls = AuditedURLCount(summary, scorecard);
  const std::string date = ReportDate(now);

  std::vector<PillarFigure> pillars;
  if (scorecard != nullptr) {
    // One bar per scorecard dimension, in the scorecard's order.
    for (const auto& dim : scorecard->Dimensions) pillars.push_back({dim.Name, dim.Score});
  } else {
    pillars = {{"Crawl & Indexability", 85}, {"Site Architecture", 70},        {"On-Page & Metadata", 78},
               {"Performance & TTFB", 62},   {"Schema & Structured Data", 50}, {"AI Search (GEO) Readiness", 45}};
  }
  std::vector<LeakCard> leaks;
  if (scorecard != nullptr) {
    // Takes at most the first two quickest wins. They are escaped here because the card loop
    // prints title and text raw.
    for (size_t i = 0; i < scorecard->QuickestWins.size() && i < 2; ++i) {
      const auto& w = scorecard->QuickestWins[i];
      leaks.push_back({HTMLEscape(w.Description), HTMLEscape(w.Remediation), w.PotentialGain});
    }
  }
  // Sample findings only on the teaser without a crawl: a graded site is
  // shown what its crawl found and nothing else.
  if (scorecard == nullptr) {
    leaks = {{"Missing Root /llms.txt AI Search Manifest",
              "AI answer engines find no curated map of the site's key pages, so they guess from whatever they "
              "happen to crawl.",
              12.0},
             {"Internal Links Pointing to 3xx/4xx Redirect Chains",
              "Internal links send crawlers through redirects and dead ends, wasting crawl budget and link equity.",
              8.5}};
  }

  std::string out;
  // Only a capacity hint; the string grows past it if needed.
  out.reserve(24 * 1024);
  // The title is markup, so the ampersand is an entity and the domain used is the escaped copy.
  out += OpenHTMLPage(fmt::format("Website &amp; AI Search Grader — {}", domain), kStyle);
  out += "<nav class=\"topline\"><a class=\"home\" href=\"/\">&larr; Vantrel Grader</a><a href=\"/q\">20 Diagnostic "
         "Questions</a><a href=\"/tools\">Free Micro-Tools</a></nav>\n<div class=\"wrap\">\n";
  out += fmt::format("<header><h1>{} Website &amp; AI Search Grader</h1><p>Technical Audit: <span class=\"domain\">{}"
                     "</span> &bull; {} &bull; {} Pages Audited</p></header>\n",
                     agency, domain, date, urls);

  const char* colour = BandColour(score);
  // The circle shows the score rounded to a whole number, e.g. 72.6 prints 73. The band colour
  // uses the unrounded score.
  out += fmt::format(
      "<section class=\"teaser\"><div><div class=\"circle\" style=\"border-color:{0}\"><span class=\"score\">{1:.0f}"
      "</span><span class=\"grade\" style=\"color:{0}\">Grade {2}</span></div><div class=\"caption\">Overall Health "
      "Score</div></div>\n<div class=\"pillars\">\n",
      colour, score, HTMLEscape(grade));
  for (const auto& p : pillars) {
    const char* c = BandColour(p.score);
    // Bar width is clamped to 4–100 percent, so a zero score still shows a sliver and an
    // out-of-range score fills the track. A score of 2 draws a 4% bar while its label still reads
    // 2 / 100.
    out += fmt::format(
        "<div class=\"pillar\"><span>{}</span><span class=\"val\" style=\"color:{}\">{:.0f} / 100</span><div "
        "class=\"track\"><div class=\"bar\" style=\"width:{:.0f}%;background:{}\"></div></div></div>\n",
        HTMLEscape(p.name), c, p.score, std::clamp(p.score, 4.0, 100.0), c);
  }
  out += "</div></section>\n";

  out += "<h2>Top Architectural Revenue Leaks Detected</h2>\n<div class=\"leaks\">\n";
  // Reached only for a graded site whose scorecard lists no quickest wins, since the sample path
  // always fills two cards.
  if (leaks.empty()) out += fmt::format("<p class=\"no-wins\">{}</p>\n", kNoQuickWinText);
  for (size_t i = 0; i < leaks.size(); ++i) {
    // Cards are numbered from 1, and the lift keeps one decimal, e.g. 8.5 prints +8.5.
    out += fmt::format(
        "<div class=\"leak\"><span class=\"tag\">Priority Finding #{}</span><h3>{}</h3><p>{}</p><div class=\"lift\">"
        "+{:.1f} Points Projected Score Lift</div></div>\n",
        i + 1, leaks[i].title, leaks[i].text, leaks[i].lift);
  }
  out += "</div>\n";

  // Built from the raw domain and escaped where it is placed, as the address in the sample
  // manifest and the sitemap.
  const std::string root = "https://" + std::string(domain_view) + "/";
  // The banner starts hidden, and the script reveals it on unlock.
  out += "<section class=\"gate\">\n<div class=\"banner\" id=\"unlock-banner\" hidden>Full Fix Pack Unlocked. Your "
         "/llms.txt manifest, AI fix prompt and clean sitemap are ready below.</div>\n";
  out += "<div class=\"preview blurred\" id=\"fix-preview\">\n";
  // Fixed sample content built from the domain; nothing in this preview comes from the crawl.
  out += fmt::format("<div><h4>/llms.txt</h4><pre><code># {0}\n&gt; Canonical product and documentation context for "
                     "AI answer engines.\n\n## Key Pages\n- [Home]({1}): overview\n- [Docs]({1}docs): guides"
                     "</code></pre></div>\n",
                     domain, HTMLEscape(root));
  out += fmt::format("<div><h4>AI fix prompt</h4><pre><code>Fix these issues on {0}:\n1. Publish a root /llms.txt "
                     "manifest for {0}.\n2. Point internal links straight at their final URLs.</code></pre></div>\n",
                     domain);
  // Escaped twice because the block displays XML source. The first pass gives the text an XML file
  // would hold. The second pass lets the browser show that text literally, so a & in the address
  // appears as &amp; on screen.
  out += fmt::format("<div><h4>sitemap.xml</h4><pre><code>&lt;urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/"
                     "0.9\"&gt;\n  &lt;url&gt;&lt;loc&gt;{}&lt;/loc&gt;&lt;/url&gt;\n&lt;/urlset&gt;</code></pre></div>\n",
                     HTMLEscape(HTMLEscape(root)));
  out += "</div>\n";
  // The form and input IDs here, together with fix-preview and unlock-banner above, are the ones
  // the script looks up. Renaming any of them stops the unlock.
  out += fmt::format(
      "<div class=\"overlay\" id=\"lead-overlay\"><form id=\"lead-form\"><h3>Unlock Full Fix Pack &amp; URL "
      "Breakdown</h3><p>Get the fixes for all {} audited URLs, ready to hand to your developers.</p>"
      "<input id=\"lead-name\" name=\"name\" type=\"text\" required placeholder=\"Your name &amp; company\" "
      "aria-label=\"Name and company\">"
      "<input id=\"lead-email\" name=\"email\" type=\"email\" required placeholder=\"you@{}\" aria-label=\"Work "
      "e-mail\">"
      "<button id=\"lead-submit\" type=\"submit\">Unlock Full Fix Pack &rarr;</button><p class=\"fine\">Zero spam. "
      "Instant inline unlock.</p></form></div>\n</section>\n",
      urls, domain);

  // Price and URLs are escaped for their text and href positions. The price appears twice in the
  // self-serve card.
  const std::string price = HTMLEscape(brand.SelfServePrice);
  out += fmt::format("<h2>Remediation &amp; Continuous Monitoring Options &mdash; {}</h2>\n<div class=\"offers\">\n",
                     agency);
  out += fmt::format(
      "<div class=\"offer\"><span class=\"kicker\">Instant Self-Serve &bull; {0}</span><h3>50/50 Partner Split</h3>"
      "<p>3-File AI Grounding Pack + 24/7 Bot Watchdog</p><a class=\"button\" href=\"{1}\">Activate Self-Serve Pack "
      "({0}) &rarr;</a></div>\n",
      price, HTMLEscape(brand.CheckoutURL));
  out += fmt::format(
      "<div class=\"offer dfy\"><span class=\"kicker\">Done-For-You Engineering</span><h3>Direct Advisory</h3>"
      "<p>Turnkey Implementation by {}</p><a class=\"button\" href=\"{}\">{}</a></div>\n</div>\n",
      agency, HTMLEscape(brand.BookingURL), HTMLEscape(brand.BookingCTAText));

  // Slug and domain are query-escaped as parameters, and then the whole address is HTML-escaped
  // for the href.
  const std::string lookalike = std::string(kLookalikeDiscoveryURL) + "?by=" + core::QueryEscape(brand.Slug) +
                                "&seed=" + core::QueryEscape(domain_view);
  out += fmt::format("<footer>Audited &amp; Supported by <strong>{}</strong> ({}) &bull; <a href=\"{}\">Discover "
                     "lookalike competitors &rarr;</a></footer>\n</div>\n",
                     agency, HTMLEscape(brand.ContactEmail), HTMLEscape(lookalike));

  // Holds raw values, since the JSON dump quotes them. The script copies these keys into its
  // payload and then adds name, email and timestamp.
  core::Json meta = core::Json::object();
  meta["domain"] = std::string(domain_view);
  meta["score"] = score;
  meta["grade"] = grade;
  meta["total_urls"] = urls;
  meta["date"] = date;
  meta["agency_name"] = brand.AgencyName;
  // Compact output with escape_html set, used for both literals because they go straight into a
  // script element.
  const core::JsonStyle web{.indent = -1, .escape_html = true};
  std::string webhook_literal;
  core::AppendJSONString(webhook_literal, webhook, web);
  // Both variables are declared before kScript, which reads them. The script sits at the end of
  // the body, so every element it looks up already exists.
  out += "<script>\nvar WEBHOOK_URL = " + webhook_literal + ";\nvar LEAD_META = " + core::DumpJSON(meta, web) +
         ";\n" + kScript + "\n</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace vantrel::exports
