/*
 * Turns the reports of the diagnostic services into the answer shown on a question page. Each
 * Answer function fills a QuestionAnswerResponse: one Verdict (status, badge, headline, summary),
 * a metrics list, and sometimes a table and a copyable code snippet; ToJson then serialises that
 * response for the route. The Answer functions read slug, target_url and domain from the response
 * they are given, so those must be set before the call. Status strings are "ok", "warn" and
 * "crit", plus "neutral" for some metrics. Table rows are appended, not assigned, except in
 * AnswerCompetitor, so the response should start with no rows.
 */
#include "web/question_engines.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "core/strings.h"
#include "core/url.h"

namespace vantrel::web {

namespace {

using core::HTMLEscape;

// Small helpers that turn a boolean into the fixed strings used in statuses and table cells.
const char* OkWarn(bool ok) { return ok ? "ok" : "warn"; }
const char* YesNo(bool yes) { return yes ? "Yes" : "No"; }
const char* TrueFalse(bool yes) { return yes ? "true" : "false"; }

// Sets all four verdict fields at once; every Answer function calls it exactly once, in whichever
// branch its checks select.
void Verdict(QuestionAnswerResponse& a, std::string status, std::string badge, std::string headline,
             std::string summary) {
  a.verdict_status = std::move(status);
  a.verdict_badge = std::move(badge);
  a.verdict_headline = std::move(headline);
  a.verdict_summary = std::move(summary);
}

// Counts UTF-8 code points by skipping continuation bytes (top bits 10), so "café" (5 bytes, é is
// two) gives 4; malformed UTF-8 is counted the same way, with no validation.
int CodePoints(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Case-insensitive substring test, ASCII letters only; an empty needle always matches because find
// of an empty string returns 0.
bool Contains(std::string_view haystack, std::string_view needle) {
  return core::ToLowerASCII(haystack).find(core::ToLowerASCII(needle)) != std::string::npos;
}

// A report without keyword alignment scores 0, which puts it in the "Low Alignment" branch below.
int AlignmentScore(const service::SinglePageSEOCheckReport& r) {
  return r.keyword_alignment ? static_cast<int>(r.keyword_alignment->OverallAlignmentScore) : 0;
}

// Exact, case-sensitive match on the bot names; any other name falls through to the generic label.
std::string RoleOf(std::string_view bot) {
  if (bot == "Googlebot") return "Google Search & AI Overviews";
  if (bot == "GPTBot") return "OpenAI Model & ChatGPT";
  if (bot == "OAI-SearchBot") return "ChatGPT Live Search Citations";
  if (bot == "ClaudeBot") return "Anthropic Claude Search";
  if (bot == "PerplexityBot") return "Perplexity Answer Engine";
  return "AI Search & Grounding";
}

// A bot fails when it is blocked, got a 4xx or 5xx, or got status 0 (no response at all); a 3xx
// counts as passing.
bool BotFailed(const service::AIBotCheckResult& b) { return b.is_blocked || b.status_code >= 400 || b.status_code == 0; }

}  // namespace

// "metrics" is always written, even as an empty array; table, code, report URL fields and a row's
// col4 are written only when non-empty, so the page must treat them as optional.
core::Json ToJson(const QuestionAnswerResponse& a) {
  core::Json j = core::Json::object();
  j["slug"] = a.slug;
  j["target_url"] = a.target_url;
  j["domain"] = a.domain;
  j["verdict_status"] = a.verdict_status;
  j["verdict_badge"] = a.verdict_badge;
  j["verdict_headline"] = a.verdict_headline;
  j["verdict_summary"] = a.verdict_summary;
  core::Json metrics = core::Json::array();
  for (const auto& m : a.metrics) metrics.push_back({{"label", m.label}, {"value", m.value}, {"status", m.status}});
  j["metrics"] = std::move(metrics);
  if (!a.table_headers.empty()) j["table_headers"] = a.table_headers;
  if (!a.table_rows.empty()) {
    core::Json rows = core::Json::array();
    for (const auto& r : a.table_rows) {
      core::Json row = {{"col1", r.col1}, {"col2", r.col2}, {"col3", r.col3}};
      if (!r.col4.empty()) row["col4"] = r.col4;
      row["status"] = r.status;
      rows.push_back(std::move(row));
    }
    j["table_rows"] = std::move(rows);
  }
  if (!a.code_title.empty()) j["code_title"] = a.code_title;
  if (!a.code_snippet.empty()) j["code_snippet"] = a.code_snippet;
  if (!a.report_url.empty()) j["report_url"] = a.report_url;
  return j;
}

// The slug picks which question the verdict answers, and any slug not matched below falls back to
// the indexability check; extra means a title to test, a target phrase, or nothing, depending on
// the slug.
void AnswerSEOCheck(QuestionAnswerResponse& a, const service::SinglePageSEOCheckReport& r, std::string_view extra) {
  const int alignment = AlignmentScore(r);
  if (a.slug == "does-my-website-have-json-ld-schema") {
    if (!r.schema_types.empty()) {
      Verdict(a, "ok", fmt::format("{} Schema Entity(s)", r.schema_types.size()),
              fmt::format("Yes — Detected {} JSON-LD structured data on {}.", fmt::join(r.schema_types, ", "), a.domain),
              "Search engines and AI agents can parse explicit schema.org entity definitions from your HTML.");
    } else {
      Verdict(a, "warn", "No JSON-LD Found",
              fmt::format("No — {} does not have embedded JSON-LD structured data.", a.target_url),
              "Adding WebSite and Organization JSON-LD in your <head> improves entity disambiguation in Google and AI "
              "Overviews.");
    }
  } else if (a.slug == "will-my-title-get-cut-off-in-google") {
    // Starts from the measured title, but a non-empty extra replaces it with an estimate of 8.5 px
    // per code point, truncated: 41 code points gives 348 px, 69 gives 586 px.
    int width = r.title_pixel_width;
    int length = r.title_length;
    if (!extra.empty()) {
      length = CodePoints(extra);
      width = static_cast<int>(8.5 * length);
    }
    // Three outcomes: at most 580 px and over 24 code points is ok; at most 580 px but 24 or fewer
    // is "Too Short"; over 580 px truncates whatever the length.
    if (width <= 580 && length > 24) {
      Verdict(a, "ok", fmt::format("Optimal ({} px)", width),
              fmt::format("No — Your title fits cleanly inside Google's SERP viewport ({} px / 580 px).", width),
              fmt::format("Title length is {} characters and meta description is {} characters ({} px).", length,
                          r.desc_length, r.desc_pixel_width));
    } else if (width <= 580) {
      Verdict(a, "warn", fmt::format("Too Short ({} px)", width),
              fmt::format("No truncation, but at {} chars this title is too short.", length),
              "Short titles under 30 characters miss valuable keyword coverage and often trigger Google title "
              "rewrites.");
    } else {
      Verdict(a, "warn", fmt::format("Truncates ({} px)", width),
              fmt::format("Yes — At {} px ({} chars), this title exceeds Google's ~580px desktop limit.", width, length),
              "Google will likely append an ellipsis (...) or rewrite the end of this title in search results.");
    }
  } else if (a.slug == "can-ai-crawlers-read-my-javascript-site") {
    // All three must hold for "ok": at least 120 words and a non-empty title and H1; 500 words
    // with no H1 still gives "crit".
    if (r.word_count >= 120 && !r.title.empty() && !r.h1.empty()) {
      Verdict(a, "ok", fmt::format("SSR Readable ({} words)", r.word_count),
              fmt::format("Yes — Non-JS AI crawlers can read {} visible words in your raw HTML.", r.word_count),
              "Your server delivers populated <title>, <h1>, and body copy without requiring client-side JavaScript "
              "execution.");
    } else {
      Verdict(a, "crit", fmt::format("Thin Raw HTML ({} words)", r.word_count),
              fmt::format("Risk Detected — Only {} visible words found in raw server HTML.", r.word_count),
              "AI crawlers like GPTBot, ClaudeBot, and PerplexityBot do not execute client-side SPA JavaScript. "
              "Enable SSR or SSG.");
    }
  } else if (a.slug == "are-my-keywords-aligned-with-title-and-h1") {
    // The target phrase is only reported in the summary; the verdict depends on the alignment
    // score alone.
    std::string summary = fmt::format("Scanned {} visible words on {}.", r.word_count, a.target_url);
    if (!extra.empty()) {
      summary += fmt::format(" Target phrase {}: in Title={}, in H1={}.", core::Quote(extra),
                             TrueFalse(Contains(r.title, extra)), TrueFalse(Contains(r.h1, extra)));
    }
    // Below 60 warns; e.g. a report without alignment data scores 0 and always lands here.
    if (alignment < 60) {
      Verdict(a, "warn", fmt::format("Low Alignment ({}/100)", alignment),
              fmt::format("Partial Alignment ({}/100) — High-frequency body phrases are missing from your Title or H1.",
                          alignment),
              std::move(summary));
    } else {
      Verdict(a, "ok", fmt::format("Aligned ({}/100)", alignment),
              fmt::format("Strong Alignment ({}/100) — Core body phrases appear in your Title and H1.", alignment),
              std::move(summary));
    }
  } else if (r.status_code == 200 && !Contains(r.robots_directives, "noindex")) {
    Verdict(a, "ok", fmt::format("Indexable · {}/100", r.score),
            fmt::format("Yes — {} returns 200 OK and is open for indexing.", a.target_url),
            fmt::format("Title: {} ({} chars) · H1: {} · Word Count: {} words.", core::Quote(r.title), r.title_length,
                        core::Quote(r.h1), r.word_count));
  } else {
    Verdict(a, "crit", "Indexability Blocked",
            fmt::format("Blocked — {} returned HTTP {} or a noindex directive.", a.target_url, r.status_code),
            "Verify your HTTP response status and meta robots directives.");
  }

  // Metric thresholds: score 80 or more, alignment 55 or more, 120 words or more; an alignment of
  // 57 therefore warns in the verdict (under 60) but shows an ok metric.
  a.metrics = {
      {"Page Score", fmt::format("{} / 100", r.score), r.score > 79 ? "ok" : "warn"},
      {"Title Width", fmt::format("{} px ({} chars)", r.title_pixel_width, r.title_length), OkWarn(r.title_valid)},
      {"Keyword Alignment", fmt::format("{} / 100", alignment), OkWarn(alignment > 54)},
      {"SSR Word Count", fmt::format("{} words", r.word_count), OkWarn(r.word_count > 119)},
  };

  // The phrase table appears only when alignment data exists and holds at least one bigram or
  // unigram.
  if (r.keyword_alignment &&
      (!r.keyword_alignment->TopBigrams.empty() || !r.keyword_alignment->TopUnigrams.empty())) {
    a.table_headers = {"Top Page Phrase", "Occurrences", "In <title>", "In <h1> / Meta"};
    // Fills bigrams first, then unigrams, stopping at six rows in total: 4 bigrams and 5 unigrams
    // give all 4 bigrams plus the first 2 unigrams. The stop checks for exactly six, so it relies
    // on the rows starting empty.
    auto add = [&](const std::vector<parser::KeywordTerm>& terms) {
      for (const auto& t : terms) {
        if (a.table_rows.size() == 6) return;
        a.table_rows.push_back({t.Term, fmt::format("{}x", t.Count), YesNo(t.InTitle),
                                fmt::format("H1: {} · Meta: {}", YesNo(t.InH1), YesNo(t.InMetaDesc)),
                                OkWarn(t.InTitle || t.InH1)});
      }
    };
    add(r.keyword_alignment->TopBigrams);
    add(r.keyword_alignment->TopUnigrams);
  }

  // Missing title or meta description is replaced by placeholder text built from the domain, so
  // the snippet never has empty tags.
  const std::string title = r.title.empty() ? a.domain + " — Official Site" : r.title;
  const std::string description =
      r.meta_description.empty()
          ? "Explore " + a.domain + " documentation, platform capabilities, and technical resources."
          : r.meta_description;
  a.code_title = "Recommended <head> Metadata & JSON-LD Snippet";
  a.code_snippet = fmt::format(
      "<title>{}</title>\n<meta name=\"description\" content=\"{}\">\n<link rel=\"canonical\" href=\"{}\">\n"
      "<script type=\"application/ld+json\">\n{{\n  \"@context\": \"https://schema.org\",\n  \"@type\": \"WebSite\",\n"
      "  \"name\": {},\n  \"url\": {}\n}}\n</script>",
      HTMLEscape(title), HTMLEscape(description), HTMLEscape(a.target_url),
      core::DumpJSON(core::Json(title), {.escape_html = true}),
      core::DumpJSON(core::Json("https://" + a.domain), {.escape_html = true}));
}

// Counts failed bots and picks the headline by precedence: any OpenAI bot failing wins, then
// Perplexity or Claude, else a generic count of failures.
void AnswerBotParity(QuestionAnswerResponse& a, const std::vector<service::AIBotCheckResult>& bots,
                     const std::optional<audit::LLMsTxtReport>& llms) {
  int failed = 0;
  bool openai = false, others = false;
  for (const auto& b : bots) {
    if (!BotFailed(b)) continue;
    ++failed;
    if (b.bot_name == "GPTBot" || b.bot_name == "OAI-SearchBot") openai = true;
    if (b.bot_name == "PerplexityBot" || b.bot_name == "ClaudeBot") others = true;
  }
  const std::string blocked_summary =
      "Your edge firewall (WAF/CDN) or server returned an error or block status to one or more AI search user-agents.";
  if (failed > 0) {
    std::string headline =
        openai   ? fmt::format("Blocked — OpenAI crawlers are restricted from accessing {}.", a.domain)
        : others ? fmt::format("Blocked — Perplexity or Claude crawlers are restricted on {}.", a.domain)
                 : fmt::format("Attention Needed — {} crawler user-agent(s) encountered errors on {}.", failed, a.domain);
    Verdict(a, "crit", fmt::format("{} Bot(s) Blocked", failed), std::move(headline), blocked_summary);
  } else {
    Verdict(a, "ok", "All AI Bots Allowed",
            fmt::format("Yes — AI search crawlers can access {} without firewall blocks.", a.domain),
            fmt::format("Googlebot, GPTBot, OAI-SearchBot, ClaudeBot, and PerplexityBot all received clean HTTP 200 "
                        "responses from {}.",
                        a.target_url));
  }
  // Checking llms first guards the dereference of llms->TotalLinks in the "found" metric.
  const bool found = llms && llms->Found;
  // The passed count is 5 minus the failures, so 2 failed bots reads "3 / 5 Passed"; the AI Bot
  // Access metric reuses the verdict status.
  a.metrics = {
      {"Bots Tested", "5 User-Agents", "neutral"},
      {"AI Bot Access", fmt::format("{} / 5 Passed", 5 - failed), a.verdict_status},
      found ? QuestionMetric{"/llms.txt Manifest", fmt::format("Found ({} links)", llms->TotalLinks), "ok"}
            : QuestionMetric{"/llms.txt Manifest", "Missing (/llms.txt 404)", "warn"},
  };
  a.table_headers = {"Crawler Agent", "Role", "HTTP Status", "Latency"};
  for (const auto& b : bots) {
    const bool bad = BotFailed(b);
    // Passing bots show their code with "OK", status 0 shows "Connection Failed", any other
    // failure shows its code with "Blocked", so a blocked bot that got 200 reads "200 Blocked".
    std::string status = !bad                 ? fmt::format("{} OK", b.status_code)
                         : b.status_code == 0 ? std::string("Connection Failed")
                                              : fmt::format("{} Blocked", b.status_code);
    a.table_rows.push_back({b.bot_name, RoleOf(b.bot_name), std::move(status), fmt::format("{} ms", b.latency_ms),
                            bad ? "crit" : "ok"});
  }
  a.code_title = fmt::format("Recommended AI-Ready robots.txt for {}", a.domain);
  // Positional {0} repeats the domain in every line of the robots.txt template.
  a.code_snippet = fmt::format(
      "# AI Search & Traditional Crawler Policy for {0}\nUser-agent: Googlebot\nUser-agent: OAI-SearchBot\n"
      "User-agent: GPTBot\nUser-agent: ClaudeBot\nUser-agent: PerplexityBot\nAllow: /\nDisallow: /admin/\n"
      "Disallow: /api/\n\nSitemap: https://{0}/sitemap.xml\n# AI Grounding Index: https://{0}/llms.txt",
      a.domain);
}

// A missing manifest scores 0; a found one starts at 100, loses 15 per lint error and 20 per
// broken link, and never drops below 20: 2 lint errors and 1 broken link give 50, while 6 lint
// errors give 10, raised to 20.
int LLMsReadinessScore(const audit::LLMsTxtReport& report) {
  if (!report.Found) return 0;
  const int score = 100 - 15 * static_cast<int>(report.LintErrors.size()) - 20 * report.BrokenLinks;
  return std::max(score, 20);
}

void AnswerLLMsCheck(QuestionAnswerResponse& a, const audit::LLMsTxtReport& report, std::string_view extra) {
  // Clamped at zero so a report with more broken than total links never shows a negative count.
  const int valid = std::max(report.TotalLinks - report.BrokenLinks, 0);
  const int score = LLMsReadinessScore(report);
  if (report.Found) {
    Verdict(a, "ok", fmt::format("Found · {}/100", score),
            fmt::format("Yes — {} serves a live /llms.txt manifest.", a.domain),
            fmt::format("Detected /llms.txt with {} valid links and {} broken links.", valid, report.BrokenLinks));
  } else {
    Verdict(a, "warn", "Missing (HTTP 404)", fmt::format("No — {} does not currently have an /llms.txt file.", a.domain),
            fmt::format("AI answer engines probing https://{}/llms.txt receive a 404 Not Found response. You can "
                        "generate a starter manifest below.",
                        a.domain));
  }
  // Manifest Status and the readiness score both take the verdict's status; broken links are
  // "crit" as soon as one exists.
  a.metrics = {
      {"Manifest Status", report.Found ? "Deployed (200 OK)" : "Missing (404)", a.verdict_status},
      {"GEO Readiness Score", fmt::format("{} / 100", score), a.verdict_status},
      {"Valid Cited Links", fmt::format("{} links", valid), "ok"},
      {"Broken Links", fmt::format("{} broken", report.BrokenLinks), report.BrokenLinks == 0 ? "ok" : "crit"},
  };
  // A non-empty extra becomes the blockquote description of the template, e.g. "example.com —
  // Cloud hosting."; otherwise a generic sentence is used.
  const std::string summary =
      extra.empty() ? fmt::format("Official documentation, product overview, and canonical resources for {}.", a.domain)
                    : fmt::format("{} — {}.", a.domain, extra);
  a.code_title = fmt::format("Starter /llms.txt Template for {}", a.domain);
  a.code_snippet = fmt::format(
      "# {0}\n\n> {1}\n\n## Core Pages\n- [Homepage](https://{0}/): Primary overview and value proposition\n"
      "- [Documentation](https://{0}/docs): Technical guides and reference\n\n## Machine-Readable Endpoints\n"
      "- [Full Knowledge Digest](https://{0}/llms-full.txt)\n- [XML Sitemap](https://{0}/sitemap.xml)",
      a.domain, summary);
}

// Always an "ok" verdict; the page count comes from the caller, and the snippet is the generated
// /llms.txt text as is, while /llms-full.txt is reported only by its size.
void AnswerGroundingPack(QuestionAnswerResponse& a, const audit::AIGroundingPack& pack, size_t pages) {
  Verdict(a, "ok", "3-File Pack Generated",
          fmt::format("Generated /llms.txt Grounding Pack for {} ({} pages indexed).", a.domain, pages),
          fmt::format("Copy the generated /llms.txt manifest below and place it at the root of your web server "
                      "(https://{}/llms.txt).",
                      a.domain));
  a.metrics = {
      {"Pages Synthesized", fmt::format("{} URLs", pages), "ok"},
      {"/llms.txt Size", fmt::format("{} bytes", pack.LLMsTxt.size()), "ok"},
      {"/llms-full.txt Size", fmt::format("{} bytes", pack.LLMsFullTxt.size()), "ok"},
      {"Entity HTML + JSON-LD", "Ready", "ok"},
  };
  a.code_title = fmt::format("Generated /llms.txt for {}", a.domain);
  a.code_snippet = pack.LLMsTxt;
}

// A loop outranks a chain; when neither is set the resolution is reported clean.
void AnswerRedirectTrace(QuestionAnswerResponse& a, const service::RedirectCheckReport& t) {
  if (t.has_loop) {
    Verdict(a, "crit", "Redirect Loop", fmt::format("Critical — Infinite redirect loop detected on {}.", a.target_url),
            "Crawlers and browsers cannot resolve this URL.");
  } else if (t.has_chain) {
    // The badge counts hop_count minus one while the headline prints hop_count as steps: hop_count
    // 3 reads "Chain (2 Hops)" and "3 steps".
    Verdict(a, "warn", fmt::format("Chain ({} Hops)", t.hop_count - 1),
            fmt::format("Multi-hop redirect chain detected ({} steps, {} ms total).", t.hop_count, t.total_latency_ms),
            fmt::format("Flatten {} so it points directly to {} in a single 301 hop.", t.initial_url, t.final_url));
  } else {
    Verdict(a, "ok", fmt::format("Clean ({} ms)", t.total_latency_ms),
            fmt::format("Clean resolution — {} resolves without multi-hop redirect chains.", a.target_url),
            fmt::format("Final destination: {} ({} total steps, {} ms).", t.final_url, t.hop_count, t.total_latency_ms));
  }
  a.metrics = {
      {"Total Steps", fmt::format("{}", t.hop_count), a.verdict_status},
      {"Total Latency", fmt::format("{} ms", t.total_latency_ms), "neutral"},
      {"Redirect Chain", t.has_chain ? "Yes (>1 Redirect)" : "None", a.verdict_status},
  };
  a.table_headers = {"Step", "URL", "HTTP Status", "Latency"};
  for (const auto& hop : t.hops) {
    const int s = hop.status_code;
    // Hop status 3xx warns, 1 to 299 is ok, and anything else, including 0 and every 4xx or 5xx,
    // is "crit".
    const char* status = s >= 300 && s <= 399 ? "warn" : (s >= 1 && s <= 299 ? "ok" : "crit");
    a.table_rows.push_back({fmt::format("#{}", hop.hop_index), hop.url, fmt::format("HTTP {}", s),
                            fmt::format("{} ms", hop.latency_ms), status});
  }
  // The redirect rules use the initial URL's path; an unparseable URL, an empty path or the root
  // "/" falls back to the "/old-path" placeholder.
  std::string path = "/old-path";
  if (auto parsed = core::ParseURL(t.initial_url); parsed && !parsed->path.empty() && parsed->path != "/") {
    path = parsed->path;
  }
  a.code_title = "Flattened 1-Hop 301 Redirect Rules (Nginx / Caddy / Apache)";
  a.code_snippet = fmt::format(
      "# Nginx\nrewrite ^{0}/?$ {1} permanent;\n\n# Caddyfile\nredir {0} {1} 301\n\n# Apache .htaccess\n"
      "Redirect 301 {0} {1}",
      path, t.final_url);
}

// Pairs each trace with the variant at the same index and stops at the shorter list, so extra
// traces or variants are ignored.
void AnswerCanonicalVariants(QuestionAnswerResponse& a, std::string_view host, const std::vector<std::string>& variants,
                             const std::vector<service::RedirectCheckReport>& traces) {
  std::set<std::string> destinations;
  bool all_clean = true;
  a.table_headers = {"Variant Tested", "Final Destination", "Hops", "Status"};
  for (size_t i = 0; i < traces.size() && i < variants.size(); ++i) {
    const auto& t = traces[i];
    // A trace with no hops counts as final status 0, which can never be clean.
    const int final_status = t.hops.empty() ? 0 : t.hops.back().status_code;
    if (!t.final_url.empty()) {
      std::string d = core::ToLowerASCII(t.final_url);
      if (d.ends_with('/')) d.pop_back();
      destinations.insert(std::move(d));
    }
    // Clean means no multi-hop chain and a final 200; a single 301 to a 200 is still clean.
    const bool clean = !t.has_chain && final_status == 200;
    all_clean = all_clean && clean;
    a.table_rows.push_back({variants[i], t.final_url, fmt::format("{} redirect(s)", t.hop_count - 1),
                            fmt::format("HTTP {} ({} ms)", final_status, t.total_latency_ms), OkWarn(clean)});
  }
  const int n = static_cast<int>(destinations.size());
  // Unified only when at most one distinct destination was seen and every variant was clean; two
  // destinations, or one variant ending in 404, warn.
  if (n <= 1 && all_clean) {
    Verdict(a, "ok", "Canonical Unified",
            fmt::format("Yes — All 4 protocol/subdomain variants of {} resolve cleanly to a single canonical HTTPS "
                        "origin.",
                        host),
            "No duplicate http:// or www/non-www split detected.");
  } else {
    Verdict(a, "warn", fmt::format("{} Canonical Targets", n),
            fmt::format("Attention Needed — Variants of {} resolve to {} destination(s) or multi-hop chains.", host, n),
            "Ensure http://, http://www, and https://www all 301 redirect in a single hop to your canonical HTTPS "
            "origin.");
  }
  a.metrics = {
      {"Variants Probed", "4 (http/https/www)", "neutral"},
      {"Unique Final Hosts", fmt::format("{}", n), a.verdict_status},
  };
}

// Both sides must carry a non-null seo report, since it is dereferenced with no check.
void AnswerCompetitor(QuestionAnswerResponse& a, const CompetitorSide& yours, const CompetitorSide& theirs) {
  const int y = yours.seo->score, t = theirs.seo->score;
  const int ya = AlignmentScore(*yours.seo), ta = AlignmentScore(*theirs.seo);
  const int ys = static_cast<int>(yours.seo->schema_types.size()), ts = static_cast<int>(theirs.seo->schema_types.size());
  const std::string summary = fmt::format(
      "Head-to-head on-page, keyword alignment, structured data, and /llms.txt comparison between {} and {}.",
      yours.domain, theirs.domain);
  // A tie goes to the visitor's side as "ok" with "+0 pts".
  if (y < t) {
    Verdict(a, "warn", fmt::format("{} Leads (+{} pts)", theirs.domain, t - y),
            fmt::format("{} trails {} ({}/100 vs. {}/100).", yours.domain, theirs.domain, y, t), summary);
  } else {
    Verdict(a, "ok", fmt::format("{} Leads (+{} pts)", yours.domain, y - t),
            fmt::format("{} scores {}/100 vs. {} at {}/100.", yours.domain, y, theirs.domain, t), summary);
  }
  a.metrics = {
      {yours.domain + " Score", fmt::format("{} / 100", y), "ok"},
      {theirs.domain + " Score", fmt::format("{} / 100", t), "neutral"},
      {"Keyword Alignment", fmt::format("{} vs {}", ya, ta), OkWarn(ya >= ta)},
  };
  a.table_headers = {"Signal", yours.domain, theirs.domain, "Advantage"};
  auto leader = [&](bool yours_ahead) { return yours_ahead ? yours.domain : theirs.domain; };
  // Each row credits the visitor's side on a tie (>=); for the manifest row the visitor leads
  // unless only the competitor has one, but the status is ok only when the visitor has it.
  a.table_rows = {
      {"On-Page Health Score", fmt::format("{} / 100", y), fmt::format("{} / 100", t), leader(y >= t), OkWarn(y >= t)},
      {"Semantic Keyword Alignment", fmt::format("{} / 100", ya), fmt::format("{} / 100", ta), leader(ya >= ta),
       OkWarn(ya >= ta)},
      {"JSON-LD Schema Entities", fmt::format("{} found", ys), fmt::format("{} found", ts), leader(ys >= ts),
       OkWarn(ys >= ts)},
      {"/llms.txt AI Manifest", yours.llms_found ? "Deployed" : "Missing", theirs.llms_found ? "Deployed" : "Missing",
       leader(yours.llms_found || !theirs.llms_found), OkWarn(yours.llms_found)},
  };
}

void AnswerSiteCrawl(QuestionAnswerResponse& a, const db::CrawlSummary& s, const analysis::SiteScorecard& card,
                     double geo_score) {
  const double score = card.OverallScore;
  // Overall status: 80 or more is ok, 60 to under 80 warns, below 60 is "crit".
  const std::string status = score >= 80 ? "ok" : (score >= 60 ? "warn" : "crit");
  // Errors are 4xx plus 5xx; 3xx are reported separately as redirects.
  const int64_t errors = s.Status4xxCount + s.Status5xxCount;
  Verdict(a, status, fmt::format("Grade {} · {:.1f}/100", card.OverallGrade, score),
          fmt::format("{} scored {:.1f}/100 (Grade {}) across 6 architecture pillars.", a.domain, score, card.OverallGrade),
          fmt::format("Audited {} URLs ({} healthy 2xx, {} redirects, {} errors).", s.TotalURLs, s.Status2xxCount,
                      s.Status3xxCount, errors));
  // The shown GEO score is truncated while its status uses the unrounded value: 69.9 displays as
  // 69 and warns, 70.0 is ok.
  const int geo = static_cast<int>(geo_score);
  a.metrics = {
      {"Overall Grade", fmt::format("{} ({:.1f})", card.OverallGrade, score), status},
      {"200 OK Pages", fmt::format("{} / {}", s.Status2xxCount, s.TotalURLs), "ok"},
      {"Broken Links (4xx/5xx)", fmt::format("{}", errors), errors == 0 ? "ok" : "crit"},
      {"AI Search Readiness", fmt::format("{} / 100", geo), OkWarn(geo_score >= 70)},
  };
  a.table_headers = {"Architecture Dimension", "Weight", "Grade", "Score"};
  for (const auto& d : card.Dimensions) {
    // Weights are fractions shown as percentages (0.25 becomes "25%"); a dimension scoring under
    // 65 is "crit", 65 to under 82 warns, 82 or more is ok.
    a.table_rows.push_back({d.Name, fmt::format("{:.0f}%", 100 * d.Weight), d.Grade, fmt::format("{:.1f} / 100", d.Score),
                            d.Score < 65 ? "crit" : (d.Score < 82 ? "warn" : "ok")});
  }
}

}  // namespace vantrel::web
