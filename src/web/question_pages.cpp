/*
 * Builds the HTML for the questions hub and the single-question pages as plain strings, and serves
 * them along with a JSON list of every question. Each page is put together in order: Head (inline
 * CSS plus optional structured data), an optional partner banner, the shared header, the page
 * body, Footer, and a closing script element. In that script, the globals PARTNER (and SLUG on a
 * question page) are declared first, then kLinkScript, then the page script, because the page
 * scripts call rebuildLinks and read those globals. The question page script posts to
 * /api/q/answer and fills the hidden result elements from the JSON reply, whose field names are
 * the members of QuestionAnswerResponse. The Serve functions read the "url" and "by" query values,
 * resolve the partner, and write the rendered page.
 */
#include "web/question_pages.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json.h"
#include "core/strings.h"
#include "web/responses.h"

namespace vantrel::web {

namespace {

using core::HTMLEscape;

// Inlined into every page by Head. The ok, warn, crit and neutral modifiers on .verdict,
// .verdict-badge, .metric-value and evidence rows are the status strings the question script
// passes through, and .hidden is the class its show() helper toggles.
constexpr std::string_view kStyle = R"CSS(
*{box-sizing:border-box;margin:0;padding:0}
html{-webkit-text-size-adjust:100%}
body{font-family:-apple-system,BlinkMacSystemFont,"SF Pro Text","Helvetica Neue",Helvetica,Arial,sans-serif;background:#fbfbfd;color:#1d1d1f;line-height:1.5;font-size:17px;-webkit-font-smoothing:antialiased}
a{color:#0066cc;text-decoration:none}
a:hover{text-decoration:underline}
.wrap{max-width:1080px;margin:0 auto;padding:0 22px}
.partner-banner{background:#f5f5f7;text-align:center;font-size:12px;color:#1d1d1f;padding:7px 16px;border-bottom:1px solid #e5e5ea}
.partner-banner a{margin-left:4px}
.site-header{position:sticky;top:0;z-index:10;background:rgba(251,251,253,.86);backdrop-filter:saturate(180%) blur(20px);-webkit-backdrop-filter:saturate(180%) blur(20px);border-bottom:1px solid #e5e5ea}
.site-header nav{max-width:1080px;margin:0 auto;padding:0 22px;height:52px;display:flex;align-items:center;gap:22px}
.brand{display:flex;align-items:center;gap:8px;color:#1d1d1f;font-weight:600;font-size:17px}
.brand:hover{text-decoration:none}
.brand svg{width:20px;height:20px}
.nav-links{display:flex;gap:18px;flex:1}
.nav-links a,.nav-right a{color:#424245;font-size:13px}
.nav-links a.active{color:#1d1d1f;font-weight:600}
.nav-right{display:flex;align-items:center;gap:16px}
.pill-btn{display:inline-block;background:#0071e3;color:#fff!important;border-radius:980px;padding:6px 14px;font-size:13px;font-weight:500}
.pill-btn:hover{background:#0077ed;text-decoration:none}
.hero{text-align:center;padding-top:72px;padding-bottom:40px}
.eyebrow{display:inline-block;font-size:13px;font-weight:600;letter-spacing:.02em;color:#0071e3;text-transform:uppercase;margin-bottom:12px}
.hero h1{font-size:52px;line-height:1.08;letter-spacing:-.02em;font-weight:700;margin-bottom:16px}
.hero .lead{font-size:20px;color:#6e6e73;max-width:720px;margin:0 auto 28px}
.domain-capsule{display:flex;align-items:center;gap:10px;max-width:620px;margin:0 auto;background:#fff;border:1px solid #d2d2d7;border-radius:980px;padding:6px 6px 6px 18px;box-shadow:0 4px 18px rgba(0,0,0,.05)}
.domain-capsule svg{width:18px;height:18px;color:#6e6e73;flex:none}
.domain-capsule input{flex:1;border:0;outline:0;font-size:16px;background:transparent;color:#1d1d1f;min-width:0}
.btn{display:inline-block;border:0;cursor:pointer;background:#0071e3;color:#fff;border-radius:980px;padding:10px 20px;font-size:15px;font-weight:500;font-family:inherit}
.btn:hover{background:#0077ed;text-decoration:none}
.btn:disabled{opacity:.55;cursor:default}
.btn-dark{background:#1d1d1f}
.btn-dark:hover{background:#000}
.btn-light{background:#fff;color:#0071e3;border:1px solid #d2d2d7}
.category{padding-top:28px;padding-bottom:8px}
.category h2{font-size:28px;letter-spacing:-.01em;margin-bottom:16px}
.q-grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(240px,1fr));gap:16px}
.q-card{display:flex;flex-direction:column;gap:10px;background:#fff;border:1px solid #e5e5ea;border-radius:20px;padding:20px;color:#1d1d1f;transition:box-shadow .2s,transform .2s}
.q-card:hover{text-decoration:none;box-shadow:0 10px 30px rgba(0,0,0,.08);transform:translateY(-2px)}
.q-pill{display:inline-flex;align-items:center;gap:6px;align-self:flex-start;background:#f5f5f7;color:#0066cc;border-radius:980px;padding:4px 10px;font-size:12px;font-weight:600}
.q-pill svg{width:12px;height:12px}
.q-title{font-size:17px;font-weight:600;line-height:1.3}
.q-text{font-size:14px;color:#6e6e73}
.alt{background:#f5f5f7}
.breadcrumb{font-size:13px;color:#6e6e73;margin-bottom:14px}
.breadcrumb span{margin:0 6px}
.q-hero{text-align:left;padding-top:48px;padding-bottom:24px}
.q-hero h1{font-size:40px;line-height:1.12;letter-spacing:-.015em;margin-bottom:14px}
.q-hero .lead{font-size:19px;color:#424245;margin:0;max-width:860px}
.answer-card{background:#fff;border:1px solid #e5e5ea;border-radius:20px;padding:28px;box-shadow:0 6px 24px rgba(0,0,0,.05);margin:12px 0 40px}
.badge-row{display:flex;align-items:center;gap:12px;margin-bottom:18px;font-size:13px;color:#6e6e73}
.live-badge{display:inline-flex;align-items:center;gap:8px;background:#e8f2fd;color:#0066cc;border-radius:980px;padding:4px 12px;font-weight:600;font-size:12px}
.dot{width:8px;height:8px;border-radius:50%;background:#0071e3;animation:pulse 1.6s infinite}
@keyframes pulse{0%{box-shadow:0 0 0 0 rgba(0,113,227,.5)}70%{box-shadow:0 0 0 8px rgba(0,113,227,0)}100%{box-shadow:0 0 0 0 rgba(0,113,227,0)}}
.field{display:flex;flex-direction:column;gap:6px;margin-bottom:14px}
.field label{font-size:13px;font-weight:600;color:#424245}
.field input{border:1px solid #d2d2d7;border-radius:12px;padding:12px 14px;font-size:16px;font-family:inherit;color:#1d1d1f;background:#fff}
.field input:focus{outline:none;border-color:#0071e3;box-shadow:0 0 0 3px rgba(0,113,227,.15)}
.loading{display:flex;align-items:center;gap:10px;margin-top:16px;color:#6e6e73;font-size:15px}
.spinner{width:18px;height:18px;border:2px solid #d2d2d7;border-top-color:#0071e3;border-radius:50%;animation:spin .8s linear infinite}
@keyframes spin{to{transform:rotate(360deg)}}
.error-box{margin-top:16px;background:#fff2f2;border:1px solid #ffc9c9;color:#b3261e;border-radius:12px;padding:12px 14px;font-size:15px}
.hidden{display:none!important}
.result{margin-top:22px}
.verdict{border-radius:16px;padding:18px 20px;border:1px solid #e5e5ea;background:#f5f5f7}
.verdict.ok{background:#effaf2;border-color:#bfe8cb}
.verdict.warn{background:#fff8eb;border-color:#f5d9a3}
.verdict.crit{background:#fff1f0;border-color:#f7c4bf}
.verdict-top{display:flex;flex-wrap:wrap;align-items:center;gap:12px;margin-bottom:10px}
.verdict-badge{display:inline-block;border-radius:980px;padding:4px 12px;font-size:13px;font-weight:700;background:#6e6e73;color:#fff}
.verdict-badge.ok{background:#1e8e3e}
.verdict-badge.warn{background:#b26a00}
.verdict-badge.crit{background:#c5221f}
.verdict-links{margin-left:auto;display:flex;gap:14px;font-size:14px}
.verdict h3{font-size:21px;line-height:1.3;margin-bottom:6px}
.verdict p{color:#424245;font-size:15px}
.metrics{display:grid;grid-template-columns:repeat(auto-fit,minmax(170px,1fr));gap:12px;margin-top:16px}
.metric{background:#f5f5f7;border-radius:14px;padding:14px 16px}
.metric-label{font-size:12px;color:#6e6e73;font-weight:600;text-transform:uppercase;letter-spacing:.02em}
.metric-value{font-size:19px;font-weight:700;margin-top:4px;word-break:break-word}
.metric-value.ok{color:#1e8e3e}
.metric-value.warn{color:#b26a00}
.metric-value.crit{color:#c5221f}
.metric-value.neutral{color:#1d1d1f}
.evidence{width:100%;border-collapse:collapse;margin-top:18px;font-size:14px}
.evidence th{text-align:left;font-size:12px;color:#6e6e73;text-transform:uppercase;letter-spacing:.02em;padding:8px 10px;border-bottom:1px solid #d2d2d7}
.evidence td{padding:10px;border-bottom:1px solid #e5e5ea;word-break:break-word}
.evidence tr.ok td:first-child{box-shadow:inset 3px 0 0 #1e8e3e}
.evidence tr.warn td:first-child{box-shadow:inset 3px 0 0 #b26a00}
.evidence tr.crit td:first-child{box-shadow:inset 3px 0 0 #c5221f}
.code-block{margin-top:18px;background:#1d1d1f;border-radius:16px;overflow:hidden}
.code-head{display:flex;align-items:center;justify-content:space-between;padding:10px 14px;color:#f5f5f7;font-size:13px;font-weight:600;border-bottom:1px solid #333}
.code-head button{background:#333;color:#f5f5f7;border:0;border-radius:980px;padding:5px 12px;font-size:12px;cursor:pointer;font-family:inherit}
.code-block pre{margin:0;padding:16px;color:#e8e8ed;font:13px/1.55 "SF Mono",Menlo,Consolas,monospace;overflow-x:auto;white-space:pre}
.section{padding-top:40px;padding-bottom:40px}
.section-head{display:flex;align-items:flex-end;justify-content:space-between;gap:16px;margin-bottom:18px}
.section-head h2{font-size:28px}
.section-head .for{color:#6e6e73;font-weight:500;font-size:20px;margin-left:8px}
.guides{display:grid;grid-template-columns:repeat(auto-fit,minmax(300px,1fr));gap:16px;padding-bottom:32px}
.guide{background:#fff;border:1px solid #e5e5ea;border-radius:20px;padding:24px}
.guide h2{font-size:21px;margin-bottom:10px}
.guide p{color:#424245;font-size:16px}
.cta{background:#fff;border:1px solid #e5e5ea;border-radius:20px;padding:36px;text-align:center;margin-bottom:56px}
.cta h2{font-size:30px;margin:8px 0 10px;letter-spacing:-.01em}
.cta p{color:#6e6e73;max-width:680px;margin:0 auto 20px}
.cta .buttons{display:flex;justify-content:center;gap:12px;flex-wrap:wrap}
.site-footer{background:#f5f5f7;border-top:1px solid #e5e5ea;font-size:13px;color:#6e6e73;padding:40px 0 24px}
.footer-grid{max-width:1080px;margin:0 auto;padding:0 22px;display:grid;grid-template-columns:2fr 1fr 1fr 1fr;gap:24px}
.footer-grid h2{font-size:13px;color:#1d1d1f;margin-bottom:10px}
.footer-grid ul{list-style:none}
.footer-grid li{margin-bottom:8px}
.footer-grid a{color:#424245}
.footer-note{margin-top:10px;max-width:320px}
.footer-bottom{max-width:1080px;margin:28px auto 0;padding:16px 22px 0;border-top:1px solid #d2d2d7;display:flex;justify-content:space-between;gap:16px;flex-wrap:wrap}
@media (max-width:760px){.nav-links{display:none}.hero h1{font-size:36px}.q-hero h1{font-size:30px}.footer-grid{grid-template-columns:1fr 1fr}.verdict-links{margin-left:0}}
)CSS";

// Inline icons: the bolt is the brand mark in both the header and the footer, the arrow sits in
// each card's pill, and the globe sits in the hub's domain capsule.
constexpr std::string_view kBoltSVG =
    R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linejoin="round" aria-hidden="true"><path d="M13 2 4 14h7l-1 8 9-12h-7l1-8z"/></svg>)";
constexpr std::string_view kArrowSVG =
    R"(<svg viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" aria-hidden="true"><path d="M3 8h10M9 4l4 4-4 4"/></svg>)";
constexpr std::string_view kGlobeSVG =
    R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true"><circle cx="12" cy="12" r="10"/><path d="M2 12h20M12 2a15 15 0 0 1 0 20M12 2a15 15 0 0 0 0 20"/></svg>)";

// An empty slug and the default slug both mean "no partner". This keeps the banner off the page
// and the "by" parameter out of every link.
bool IsDefaultPartner(std::string_view slug) { return slug.empty() || slug == kDefaultCarrierSlug; }

// A value for a page script: a JSON string, with <, > and & escaped so no
// text can close the script element.
std::string ScriptLiteral(std::string_view text) {
  // The dumped value includes its own quotes, so callers can place it straight after "var NAME = "
  // in a script.
  return core::DumpJSON(core::Json(std::string(text)), {.escape_html = true});
}

// title_html is inserted as given, so callers must escape it themselves. The description and
// canonical URL are escaped here. extra is inserted raw, which is how the single-question page
// injects its JSON-LD script.
std::string Head(std::string_view title_html, std::string_view description, std::string_view canonical,
                 std::string_view extra) {
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>{}</title>\n<meta name=\"description\" content=\"{}\">\n"
      "<link rel=\"canonical\" href=\"{}\">\n<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">\n"
      "{}<style>{}</style>\n</head>\n",
      title_html, HTMLEscape(description), HTMLEscape(canonical), extra, kStyle);
}

// Returns an empty string for the default partner. lead is inserted unescaped, so only literal,
// markup-safe text should be passed.
std::string PartnerBanner(const CarrierConfig& partner, std::string_view lead) {
  if (IsDefaultPartner(partner.Slug)) return "";
  return fmt::format(
      "<div class=\"partner-banner\">{} <strong>{}</strong> ({}) &middot; <a href=\"{}\">{} &rarr;</a></div>\n", lead,
      HTMLEscape(partner.Name), HTMLEscape(partner.Tagline), HTMLEscape(partner.BookingURL),
      HTMLEscape(partner.BookingCTAText));
}

// The Top Questions links index QuestionTable by fixed row numbers, so the table must have at
// least 13 rows. Only the slug comes from each row; the label is fixed, so reordering the table
// changes where a label points.
std::string Footer() {
  std::string top;
  const auto& table = QuestionTable();
  const std::pair<int, const char*> picks[] = {
      {0, "Is ChatGPT Blocked?"}, {4, "Validate /llms.txt"}, {9, "Keyword Alignment"}, {12, "Redirect Chain Tracer"}};
  for (const auto& [row, label] : picks) {
    top += fmt::format("<li><a href=\"/q/{}\">{}</a></li>", table[row].Slug, HTMLEscape(label));
  }
  return fmt::format(
      "<footer class=\"site-footer\">\n<div class=\"footer-grid\">\n"
      "<div><a class=\"brand\" href=\"/\">{}<span>Vantrel</span></a><p class=\"footer-note\">High-speed Technical SEO and "
      "AI Search (GEO) crawler for macOS, Windows, Linux, and the web.</p></div>\n"
      "<div><h2>Top Questions</h2><ul>{}</ul></div>\n"
      "<div><h2>Platform</h2><ul><li><a href=\"/\">Instant Web Grader</a></li><li><a href=\"/q\">20 SEO &amp; AI "
      "Questions</a></li><li><a href=\"/tools\">Free Micro-Tools</a></li><li><a href=\"/carriers\">Agency Partner "
      "Portal</a></li></ul></div>\n"
      "<div><h2>Machine Grounding</h2><ul><li><a href=\"/llms.txt\">/llms.txt Manifest</a></li><li><a "
      "href=\"/llms-full.txt\">/llms-full.txt Digest</a></li><li><a href=\"/sitemap.xml\">XML Sitemap</a></li><li><a "
      "href=\"/api/mcp\">MCP Server Endpoint</a></li></ul></div>\n</div>\n"
      "<div class=\"footer-bottom\"><span>&copy; Vantrel. Live diagnostics fetch only the public pages you name.</span>"
      "<span>Designed with precision for Technical SEO &amp; AI Search teams.</span></div>\n</footer>\n",
      kBoltSVG, top);
}

// data-slug is what rebuildLinks reads to rebuild the href in the browser. The related flag adds
// the related-q-link class, which the question page script uses to rewrite only the related cards
// and leave other links alone. The server-side href comes from QuestionLink, so it matches what
// qLink would produce.
std::string Card(const QuestionSpec& q, std::string_view url, std::string_view partner_slug, bool related) {
  return fmt::format(
      "<a class=\"q-card{}\" data-slug=\"{}\" href=\"{}\"><span class=\"q-pill\">{}{}</span><span "
      "class=\"q-title\">{}</span><span class=\"q-text\">{}</span></a>\n",
      related ? " related-q-link" : "", HTMLEscape(q.Slug), HTMLEscape(QuestionLink(q.Slug, url, partner_slug)),
      HTMLEscape(q.ShortTitle), kArrowSVG, HTMLEscape(q.Question), HTMLEscape(q.MetaDescription));
}

// Rebuilds every card link of `selector` for a domain text; shared by both
// page scripts.
constexpr std::string_view kLinkScript = R"JS(
function qLink(slug, url, by) {
  var params = [];
  if (url) params.push("url=" + encodeURIComponent(url));
  if (by && by !== "default") params.push("by=" + encodeURIComponent(by));
  return "/q/" + slug + (params.length ? "?" + params.join("&") : "");
}
function rebuildLinks(selector, url, by) {
  document.querySelectorAll(selector).forEach(function (card) {
    card.setAttribute("href", qLink(card.getAttribute("data-slug"), url, by));
  });
}
)JS";

// Rewrites every .q-card link when the input changes, Enter is pressed or the button is clicked.
// It runs even for an empty value, so clearing the domain restores bare links, but the "Domain
// Applied" label only appears for a non-empty value. Clearing the pending timer first means
// repeated applies keep the label for a full 1400 ms after the last one.
constexpr std::string_view kHubScript = R"JS(
(function () {
  var input = document.getElementById("global-domain-input");
  var button = document.getElementById("apply-domain-btn");
  var timer = null;
  function apply() {
    var url = input.value.trim();
    rebuildLinks(".q-card", url, PARTNER);
    if (!url) return;
    button.textContent = "Domain Applied";
    clearTimeout(timer);
    timer = setTimeout(function () { button.textContent = "Set Domain"; }, 1400);
  }
  input.addEventListener("change", apply);
  input.addEventListener("keydown", function (e) { if (e.key === "Enter") { e.preventDefault(); apply(); } });
  button.addEventListener("click", apply);
})();
)JS";

constexpr std::string_view kQuestionScript = R"JS(
(function () {
  var urlInput = document.getElementById("q-url-input");
  var ctxInput = document.getElementById("q-context-input");
  var button = document.getElementById("run-answer-btn");
  var loading = document.getElementById("q-loading");
  var loadingTarget = document.getElementById("q-loading-target");
  var errorBox = document.getElementById("q-error");
  var result = document.getElementById("q-result");
  var relatedLabel = document.getElementById("related-for");
  function show(el, on) { el.classList.toggle("hidden", !on); }
  function hostOf(text) {
    return text.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").split(/[\/?#]/)[0];
  }
  function related(text) {
    rebuildLinks(".related-q-link", text, PARTNER);
    relatedLabel.textContent = text ? "for " + hostOf(text) : "";
  }
  function status(s, fallback) {
    return s === "ok" || s === "warn" || s === "crit" || s === "neutral" ? s : fallback;
  }
  function cell(tr, text) {
    var td = document.createElement("td");
    td.textContent = text == null ? "" : String(text);
    tr.appendChild(td);
  }
  function render(a) {
    related(a.domain || a.target_url || "");
    var verdict = status(a.verdict_status, "ok");
    document.getElementById("q-verdict").className = "verdict " + verdict;
    var badge = document.getElementById("q-badge");
    badge.className = "verdict-badge " + verdict;
    badge.textContent = a.verdict_badge || "";
    var report = document.getElementById("q-report-link");
    if (a.report_url) {
      report.setAttribute("href", a.report_url + (PARTNER && PARTNER !== "default" ? "?by=" + encodeURIComponent(PARTNER) : ""));
      show(report, true);
    } else {
      show(report, false);
    }
    document.getElementById("q-headline").textContent = a.verdict_headline || "";
    document.getElementById("q-summary").textContent = a.verdict_summary || "";
    var metrics = document.getElementById("q-metrics");
    metrics.textContent = "";
    (a.metrics || []).forEach(function (m) {
      var tile = document.createElement("div");
      tile.className = "metric";
      var label = document.createElement("div");
      label.className = "metric-label";
      label.textContent = m.label || "";
      var value = document.createElement("div");
      value.className = "metric-value " + status(m.status, "neutral");
      value.textContent = m.value || "";
      tile.appendChild(label);
      tile.appendChild(value);
      metrics.appendChild(tile);
    });
    var table = document.getElementById("q-table");
    var headers = a.table_headers || [], rows = a.table_rows || [];
    table.textContent = "";
    if (headers.length && rows.length) {
      var head = document.createElement("tr");
      headers.forEach(function (h) {
        var th = document.createElement("th");
        th.textContent = h;
        head.appendChild(th);
      });
      var thead = document.createElement("thead");
      thead.appendChild(head);
      table.appendChild(thead);
      var tbody = document.createElement("tbody");
      rows.forEach(function (r) {
        var tr = document.createElement("tr");
        tr.className = status(r.status, "ok");
        cell(tr, r.col1); cell(tr, r.col2); cell(tr, r.col3);
        if (headers.length > 3) cell(tr, r.col4);
        tbody.appendChild(tr);
      });
      table.appendChild(tbody);
      show(table, true);
    } else {
      show(table, false);
    }
    var code = document.getElementById("q-code");
    if (a.code_snippet) {
      document.getElementById("q-code-title").textContent = a.code_title || "Recommended Configuration";
      document.getElementById("q-code-text").textContent = a.code_snippet;
      show(code, true);
    } else {
      show(code, false);
    }
    show(result, true);
  }
  function run() {
    var url = urlInput.value.trim();
    if (!url) { urlInput.focus(); return; }
    related(url);
    button.disabled = true;
    show(errorBox, false);
    show(result, false);
    loadingTarget.textContent = url;
    show(loading, true);
    var body = JSON.stringify({slug: SLUG, url: url, context: ctxInput ? ctxInput.value.trim() : ""});
    fetch("/api/q/answer", {method: "POST", headers: {"Content-Type": "application/json"}, body: body})
      .then(function (res) {
        if (!res.ok) {
          return res.text().then(function (t) {
            errorBox.textContent = t.trim() || "Failed to run diagnostic";
            show(errorBox, true);
          });
        }
        return res.json().then(render);
      })
      .catch(function (e) {
        errorBox.textContent = (e && e.message) || "Unable to reach target domain.";
        show(errorBox, true);
      })
      .then(function () {
        show(loading, false);
        button.disabled = false;
      });
  }
  button.addEventListener("click", run);
  [urlInput, ctxInput].forEach(function (el) {
    if (el) el.addEventListener("keydown", function (e) { if (e.key === "Enter") { e.preventDefault(); run(); } });
  });
  var copy = document.getElementById("q-copy-btn");
  copy.addEventListener("click", function () {
    var text = document.getElementById("q-code-text").textContent;
    var done = function () {
      copy.textContent = "Copied";
      setTimeout(function () { copy.textContent = "Copy Snippet"; }, 1800);
    };
    if (navigator.clipboard) navigator.clipboard.writeText(text).then(done, done); else done();
  });
  if (urlInput.value.trim()) run();
})();
)JS";

// Used for both server links and the PARTNER script global, so a default partner puts "by" in
// neither.
std::string PartnerSlugOf(const CarrierConfig& partner) {
  return IsDefaultPartner(partner.Slug) ? "" : partner.Slug;
}

}  // namespace

// active is matched against the section keys "home", "questions" and "tools", and the matching
// link gets the active class. The hrefs and labels are literals, so they are not escaped.
std::string appleHeaderHTML(std::string_view active) {
  auto link = [&](std::string_view href, std::string_view label, std::string_view section) {
    return fmt::format("<a href=\"{}\"{}>{}</a>", href, active == section ? " class=\"active\"" : "", label);
  };
  return fmt::format(
      "<header class=\"site-header\"><nav aria-label=\"Main\"><a class=\"brand\" href=\"/\">{}<span>Vantrel</span></a>"
      "<div class=\"nav-links\">{}{}{}<a href=\"/#studio\">Studio Desktop</a><a href=\"/#pricing\">Pricing</a></div>"
      "<div class=\"nav-right\"><a href=\"/tools\">Micro-Tools</a><a class=\"pill-btn\" href=\"/#download\">Download "
      "Studio</a></div></nav></header>\n",
      kBoltSVG, link("/#grader", "Instant Grader", "home"), link("/q", "Questions Hub", "questions"),
      link("/tools", "Free Tools", "tools"));
}

// Mirrors qLink in kLinkScript, so server-rendered and script-rebuilt links agree. Example: slug
// "s", an empty url and a default partner give "/q/s". Adding a url and partner slug "p" gives
// "/q/s?url=" followed by the escaped url, then "&by=" followed by the escaped "p".
std::string QuestionLink(std::string_view slug, std::string_view url, std::string_view partner_slug) {
  std::string link = "/q/" + std::string(slug);
  std::string params;
  if (!url.empty()) params = "url=" + core::QueryEscape(url);
  if (!IsDefaultPartner(partner_slug)) {
    if (!params.empty()) params += "&";
    params += "by=" + core::QueryEscape(partner_slug);
  }
  if (!params.empty()) link += "?" + params;
  return link;
}

// url pre-fills both the capsule input and every card link. The script can later rewrite those
// links from the input without reloading the page.
std::string RenderQuestionHubHTMLWithCarrier(std::string_view url, const CarrierConfig& partner,
                                             std::string_view base_url) {
  const std::string by = PartnerSlugOf(partner);
  std::string page = Head("Technical SEO &amp; AI Search Questions — Live Diagnostic Hub | Vantrel",
                          "Ask any Technical SEO or AI Search (GEO) question and get an instant, live diagnostic answer "
                          "for your domain. Check GPTBot access, /llms.txt, keyword alignment, and redirects.",
                          std::string(base_url) + "/q", "");
  page += "<body>\n";
  page += PartnerBanner(partner, "Diagnostic Portal Curated by");
  page += appleHeaderHTML("questions");
  page += fmt::format(
      "<main>\n<section class=\"hero wrap\"><span class=\"eyebrow\">Interactive Diagnostic Knowledge Base</span>"
      "<h1>Every question about your site.<br>Answered live.</h1><p class=\"lead\">Enter your domain once, then select "
      "any question below to run a real-time Technical SEO or AI Search diagnostic on your site.</p>"
      "<div class=\"domain-capsule\">{}<input id=\"global-domain-input\" type=\"text\" aria-label=\"Your domain\" "
      "value=\"{}\" placeholder=\"Enter your domain (e.g. example.com) to pre-fill all questions\" "
      "autocomplete=\"url\"><button class=\"btn\" id=\"apply-domain-btn\" type=\"button\">Set Domain</button></div>"
      "</section>\n",
      kGlobeSVG, HTMLEscape(url));
  // Cards are grouped by the order of QuestionCategories and keep table order within each group. A
  // question whose Category is not in that list gets no card here.
  for (const std::string& category : QuestionCategories()) {
    page += fmt::format("<section class=\"category wrap\"><h2>{}</h2><div class=\"q-grid\">\n", HTMLEscape(category));
    for (const QuestionSpec& q : QuestionTable()) {
      if (q.Category == category) page += Card(q, url, by, false);
    }
    page += "</div></section>\n";
  }
  page += "</main>\n";
  page += Footer();
  // PARTNER must be declared before the two scripts, which share one element and read it as a
  // global.
  page += fmt::format("<script>\nvar PARTNER = {};\n{}{}</script>\n</body>\n</html>\n", ScriptLiteral(by), kLinkScript,
                      kHubScript);
  return page;
}

// Lays out the hero, the answer card with its empty result elements, the related cards, and the
// guide and call-to-action sections. The page script then fills the result elements.
std::string RenderSingleQuestionHTMLWithCarrier(const QuestionSpec& q, std::string_view url,
                                                const CarrierConfig& partner, std::string_view base_url) {
  const std::string by = PartnerSlugOf(partner);
  // Schema.org FAQPage data with a single question, whose accepted answer is DirectAnswer followed
  // by a space and HowToFix. It is dumped with HTML escaping so its text cannot close the script
  // element.
  core::Json faq = {{"@context", "https://schema.org"},
                    {"@type", "FAQPage"},
                    {"mainEntity",
                     core::Json::array({{{"@type", "Question"},
                                         {"name", q.Question},
                                         {"acceptedAnswer", {{"@type", "Answer"}, {"text", q.DirectAnswer + " " + q.HowToFix}}}}})}};
  const std::string structured =
      "<script type=\"application/ld+json\">" + core::DumpJSON(faq, {.escape_html = true}) + "</script>\n";
  // Escaped here because Head inserts the title without escaping it.
  std::string page = Head(HTMLEscape(q.Question) + " — Live Checker &amp; Guide | Vantrel", q.MetaDescription,
                          std::string(base_url) + "/q/" + q.Slug, structured);
  page += "<body>\n";
  page += PartnerBanner(partner, "Diagnostic Curated by");
  page += appleHeaderHTML("questions");
  page += fmt::format(
      "<main>\n<section class=\"q-hero wrap\"><nav class=\"breadcrumb\" aria-label=\"Breadcrumb\"><a href=\"/q\">Questions "
      "Hub</a><span>/</span>{}</nav><h1>{}</h1><p class=\"lead\">{}</p></section>\n",
      HTMLEscape(q.Category), HTMLEscape(q.Question), HTMLEscape(q.DirectAnswer));

  // The context input exists only when the question has a ContextLabel, and it caps input at 500
  // characters. The script checks for its absence before reading it.
  std::string context_field;
  if (!q.ContextLabel.empty()) {
    context_field = fmt::format(
        "<div class=\"field\"><label for=\"q-context-input\">{}</label><input id=\"q-context-input\" type=\"text\" "
        "maxlength=\"{}\" placeholder=\"{}\"></div>",
        HTMLEscape(q.ContextLabel), 500, HTMLEscape(q.ContextPlaceholder));
  }
  // Every id here is looked up by kQuestionScript, and the loading, error, result, report link,
  // table and code elements all start hidden. The badge row names the partner, and the partner's
  // booking link sits beside the report link in the verdict.
  page += fmt::format(
      "<section class=\"wrap\"><div class=\"answer-card\">"
      "<div class=\"badge-row\"><span class=\"live-badge\"><span class=\"dot\"></span>Live Domain Diagnostic</span>"
      "<span>{}</span></div>"
      "<div class=\"field\"><label for=\"q-url-input\">Your Domain or Page URL</label><input id=\"q-url-input\" "
      "type=\"text\" autocomplete=\"url\" value=\"{}\" placeholder=\"{}\"></div>{}"
      "<button class=\"btn\" id=\"run-answer-btn\" type=\"button\">Get Instant Answer</button>"
      "<div class=\"loading hidden\" id=\"q-loading\"><span class=\"spinner\"></span><span>Running live inspection on "
      "<strong id=\"q-loading-target\"></strong></span></div>"
      "<div class=\"error-box hidden\" id=\"q-error\" role=\"alert\"></div>"
      "<div class=\"result hidden\" id=\"q-result\"><div class=\"verdict\" id=\"q-verdict\"><div class=\"verdict-top\">"
      "<span class=\"verdict-badge\" id=\"q-badge\"></span><span class=\"verdict-links\"><a class=\"hidden\" "
      "id=\"q-report-link\" href=\"#\">Open Full Shareable Report &rarr;</a><a href=\"{}\">{}</a></span></div>"
      "<h3 id=\"q-headline\"></h3><p id=\"q-summary\"></p></div>"
      "<div class=\"metrics\" id=\"q-metrics\"></div><table class=\"evidence hidden\" id=\"q-table\"></table>"
      "<div class=\"code-block hidden\" id=\"q-code\"><div class=\"code-head\"><span id=\"q-code-title\">Recommended "
      "Fix</span><button type=\"button\" id=\"q-copy-btn\">Copy Snippet</button></div><pre><code "
      "id=\"q-code-text\"></code></pre></div></div>"
      "</div></section>\n",
      HTMLEscape(partner.Name), HTMLEscape(url), HTMLEscape(q.PrimaryPlaceholder), context_field,
      HTMLEscape(partner.BookingURL), HTMLEscape(partner.BookingCTAText));

  page += "<section class=\"section alt\"><div class=\"wrap\"><div class=\"section-head\"><div><span "
          "class=\"eyebrow\">Continue Auditing</span><h2>Related Questions<span class=\"for\" "
          "id=\"related-for\"></span></h2></div><a href=\"/q\">View all 20 questions &rarr;</a></div><div "
          "class=\"q-grid\">\n";
  // A related slug gets a card only if the lookup succeeds and returns a question with that exact
  // slug; otherwise it is skipped without notice.
  for (const std::string& slug : q.RelatedSlugs) {
    if (auto other = GetQuestionBySlug(slug); other && other->Slug == slug) page += Card(*other, url, by, true);
  }
  page += "</div></div></section>\n";
  page += fmt::format(
      "<section class=\"section wrap\"><div class=\"guides\"><div class=\"guide\"><h2>Why This Matters for Search &amp; "
      "AI Visibility</h2><p>{}</p></div><div class=\"guide\"><h2>How to Fix It Permanently</h2><p>{}</p></div></div>"
      "<div class=\"cta\"><span class=\"eyebrow\">{} &middot; Vantrel Studio</span><h2>Need full-site implementation "
      "or 10,000+ URL auditing?</h2><p>Download Vantrel Studio for macOS, Windows, and Linux to crawl your entire site "
      "at 1,000+ URLs/sec, or book our engineering advisory team for turnkey implementation.</p><div "
      "class=\"buttons\"><a class=\"btn\" href=\"/#download\">Download Studio Free</a><a class=\"btn btn-dark\" "
      "href=\"{}\">{}</a></div></div></section>\n</main>\n",
      HTMLEscape(q.WhyItMatters), HTMLEscape(q.HowToFix), HTMLEscape(partner.Name), HTMLEscape(partner.BookingURL),
      HTMLEscape(partner.BookingCTAText));
  page += Footer();
  // SLUG and PARTNER are declared first because kQuestionScript reads both as globals when it
  // runs.
  page += fmt::format("<script>\nvar SLUG = {};\nvar PARTNER = {};\n{}{}</script>\n</body>\n</html>\n",
                      ScriptLiteral(q.Slug), ScriptLiteral(by), kLinkScript, kQuestionScript);
  return page;
}

namespace {

// Every rendered page goes out with status 200 and an HTML content type.
void WriteHTML(WebResponse& w, std::string page) {
  w.status = 200;
  w.Set("Content-Type", "text/html; charset=utf-8");
  w.body = std::move(page);
}

// A missing parameter gives an empty string, and a present one is trimmed of surrounding
// whitespace.
std::string TrimmedQuery(const WebRequest& r, std::string_view name) {
  auto value = r.QueryValue(name);
  return value ? std::string(core::TrimSpace(*value)) : std::string();
}

// A request without "by" passes an empty slug to the lookup.
CarrierConfig PartnerOf(const PartnersEnv& env, const WebRequest& r) {
  auto by = r.QueryValue("by");
  return GetCarrierBySlug(env.dir, by.value_or(""), env.settings);
}

}  // namespace

// The url query value only pre-fills the page; nothing is fetched on the server here.
void ServeQuestionHub(const PartnersEnv& env, const WebRequest& r, WebResponse& w) {
  WriteHTML(w, RenderQuestionHubHTMLWithCarrier(TrimmedQuery(r, "url"), PartnerOf(env, r), env.settings.base_url));
}

// Strips "/q/" and then any slashes at either end, so "/q/foo/" becomes "foo". A path without the
// "/q/" prefix is only slash-trimmed, so "/q" is looked up as "q". An empty rest serves the hub,
// and an unknown slug gets a 302 to /q with no body.
void ServeQuestionPage(const PartnersEnv& env, const WebRequest& r, WebResponse& w) {
  std::string_view rest = r.path;
  if (rest.starts_with("/q/")) rest.remove_prefix(3);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return ServeQuestionHub(env, r, w);
  auto question = GetQuestionBySlug(rest);
  if (!question) {
    w.status = 302;
    w.Set("Location", "/q");
    return;
  }
  WriteHTML(w, RenderSingleQuestionHTMLWithCarrier(*question, TrimmedQuery(r, "url"), PartnerOf(env, r),
                                                   env.settings.base_url));
}

// Lists every question in table order as a JSON array; the request itself is not read.
void ServeQuestionsAPI(const WebRequest&, WebResponse& w) {
  core::Json list = core::Json::array();
  for (const QuestionSpec& q : QuestionTable()) list.push_back(ToJson(q));
  WriteJSON(w, list);
}

}  // namespace vantrel::web
