// The agency deliverables: brand defaults and link checks, the projected
// score, the prospect teardown, the outreach playbook, the competitor
// showdown and the lead-capture page, with hostile texts kept inert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings.h"
#include "export/agency_brand.h"
#include "export/agency_figures.h"
#include "export/cold_outreach.h"
#include "export/competitor_showdown.h"
#include "export/lead_widget.h"
#include "export/prospect_teardown.h"

namespace vantrel::exports {
namespace {

// 2026-03-01 12:00 UTC: Mar 1 in every zone from UTC-11 to UTC+11.
const core::Time kDate = core::Time::FromUnix(1772366400);
// Carries a script element, an event-handler attribute, a single quote and an ampersand; the
// hostile-text test feeds it into every text field and checks that none of it survives as live
// markup.
const std::string kHostile = "<script>window.pwned=1</script><img src=x onerror=\"window.pwned=1\">'&";

// Counts non-overlapping matches, because each search restarts just past the end of the last
// match: "aaaa" holds "aa" twice, not three times.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Asserts that the texts appear in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  // Each search starts right after the previous match, so a part that appears only before an
  // earlier part counts as missing. A failed ASSERT returns from this helper and skips the later
  // parts, while the calling test goes on.
  size_t at = 0;
  for (const auto& p : parts) {
    size_t found = text.find(p, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << p;
    at = found + p.size();
  }
}

// Points lost are four times the gain, so a gain of 2.25 is printed as -9.0 pts in the teardown.
// The remediation is "Fix " plus the description, which the showdown and widget tests look for.
// Three affected URLs is the default.
analysis::ScoreDeduction Deduction(std::string rule, std::string description, double gain, int64_t affected = 3) {
  std::string remediation = "Fix " + description;
  return {.RuleID = std::move(rule), .Description = std::move(description), .AffectedCount = affected,
          .PointsLost = gain * 4, .PotentialGain = gain, .Remediation = std::move(remediation)};
}

// Six dimensions in the scorecard's order with the given scores.
analysis::SiteScorecard Scorecard(double overall, std::vector<double> scores = {90, 80, 70, 60, 50, 40}) {
  // Overall score and grade are set directly, not derived from the dimensions, so each test can
  // pick them on their own. The six weights sum to 1.0, and every dimension gets grade B.
  analysis::SiteScorecard s;
  s.CrawlID = "c1";
  s.OverallScore = overall;
  s.OverallGrade = "C";
  s.TotalURLs = 12;
  s.TotalIssues = 34;
  const char* ids[] = {"indexability", "architecture", "metadata", "performance", "schema", "geo_ai"};
  const char* names[] = {"Indexability & Crawl Health", "Internal Link Architecture & Crawl Budget",
                         "On-Page Metadata & Content Uniqueness", "Server Speed & Payload Efficiency",
                         "Structured Data & Rich Results", "AI Search (GEO) & Bot Extractability"};
  const double weights[] = {0.25, 0.20, 0.20, 0.15, 0.10, 0.10};
  // Index 0 is indexability and index 5 is GEO. With the default scores, the pages are expected to
  // show 90/100 for indexability and 40/100 for GEO.
  for (size_t i = 0; i < 6; ++i) {
    s.Dimensions.push_back({.ID = ids[i], .Name = names[i], .Weight = weights[i], .Score = scores[i],
                            .Grade = "B"});
  }
  return s;
}

TEST(AgencyBrandTest, BlankFieldsTakeTheirDefaultsInOrder) {
  // Whitespace-only agency name and e-mail count as blank. The client name falls back to the
  // domain as given. The report path lower-cases the domain and turns dots into dashes, and the
  // booking subject percent-encodes spaces as %20 and the ampersand as %26.
  const AgencyBrand b = DefaultAgencyBrand("Shop.Example.com", {.AgencyName = "  ", .ContactEmail = "\t"});
  EXPECT_EQ(b.Slug, "deduvede-roz");
  EXPECT_EQ(b.AgencyName, "AI Search & Technical SEO Advisory");
  EXPECT_EQ(b.ClientName, "Shop.Example.com");
  EXPECT_EQ(b.ContactEmail, kDefaultAgencyEmail);
  EXPECT_EQ(b.BookingURL, std::string("mailto:") + std::string(kDefaultAgencyEmail) +
                              "?subject=Shop.Example.com%20AI%20Search%20%26%20SEO%20Remediation%20Pack");
  EXPECT_EQ(b.BookingCTAText, "Book AI Search & Technical SEO Advisory to Implement All Fixes");
  EXPECT_EQ(b.SelfServePrice, "$49/mo");
  EXPECT_EQ(b.CheckoutURL, "/carriers?unlock=deduvede-roz&domain=Shop.Example.com");
  EXPECT_EQ(b.WebhookURL, "");
  EXPECT_EQ(b.ReportURL, std::string(kDefaultReportHost) + "/shop-example-com");

  // Later defaults use the given slug, name and address.
  const AgencyBrand given = DefaultAgencyBrand(
      "a.io", {.Slug = " acme ", .AgencyName = "Acme", .ContactEmail = "hi@acme.io", .WebhookURL = " https://h.io/x "});
  // The given slug and webhook are trimmed. The booking link, call-to-action and checkout link are
  // then built from the resolved slug, name and address rather than from defaults.
  EXPECT_EQ(given.Slug, "acme");
  EXPECT_EQ(given.BookingURL, "mailto:hi@acme.io?subject=a.io%20AI%20Search%20%26%20SEO%20Remediation%20Pack");
  EXPECT_EQ(given.BookingCTAText, "Book Acme to Implement All Fixes");
  EXPECT_EQ(given.CheckoutURL, "/carriers?unlock=acme&domain=a.io");
  EXPECT_EQ(given.WebhookURL, "https://h.io/x");
}

TEST(AgencyBrandTest, LinksThatCouldRunScriptAreReplacedByDefaults) {
  // Upper-case schemes and a site-relative path pass. A leading space or mixed case does not hide
  // javascript:, and a protocol-relative link, a newline inside a URL, a scheme with no host and
  // the empty string all fail.
  struct Case {
    std::string link;
    bool safe;
  } cases[] = {
      {"https://cal.example/book", true}, {"HTTP://cal.example", true},   {"/carriers?x=1", true},
      {"mailto:a@b.c", true},             {"javascript:alert(1)", false}, {" JavaScript:alert(1)", false},
      {"data:text/html,<b>", false},      {"//evil.example/", false},     {"vbscript:x", false},
      {"https://a.b/\nx", false},         {"http://", false},             {"", false},
  };
  // A safe link is kept in trimmed form, and an unsafe one is replaced by a default that itself
  // passes the check. The webhook has no default and never keeps mailto, so it ends up as either
  // the trimmed safe link or empty.
  for (const auto& c : cases) {
    EXPECT_EQ(SafeLinkURL(c.link), c.safe) << c.link;
    const AgencyBrand b = DefaultAgencyBrand("d.io", {.BookingURL = c.link, .CheckoutURL = c.link,
                                                      .WebhookURL = c.link, .ReportURL = c.link});
    const std::string trimmed(core::TrimSpace(c.link));
    EXPECT_EQ(b.BookingURL == trimmed, c.safe) << c.link;
    EXPECT_EQ(b.CheckoutURL == trimmed, c.safe) << c.link;
    EXPECT_EQ(b.ReportURL == trimmed, c.safe) << c.link;
    EXPECT_TRUE(SafeLinkURL(b.BookingURL) && SafeLinkURL(b.CheckoutURL) && SafeLinkURL(b.ReportURL)) << c.link;
    const bool webhook_ok = c.safe && !c.link.starts_with("mailto:");
    EXPECT_EQ(b.WebhookURL, webhook_ok ? trimmed : "") << c.link;
  }
}

TEST(AgencyBrandTest, OnlyPlainColoursPass) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"#2563eb", "#2563eb"}, {"#FFF", "#FFF"},     {"#11223344", "#11223344"},
               {"rebeccapurple", "rebeccapurple"},           {"#12345", "#000"},
               {"red;background:url(x)", "#000"},            {"expression(alert(1))", "#000"},
               {"", "#000"},           {"#ggg", "#000"}};
  // Hex colours of three, six or eight digits and a bare colour name pass unchanged. Five digits,
  // non-hex digits, empty input, and text with a semicolon or parentheses all yield the given
  // fallback.
  for (const auto& c : cases) EXPECT_EQ(SafeCSSColor(c.in, "#000"), c.out) << c.in;
}

// The cases fit min(100, max(overall + gains, 100 - (100 - overall) / 4)), where gains are the
// quickest wins or, when there are none, every dimension deduction. For example, 60 with 5 + 3
// gives max(68, 90) = 90; 40 with 30 + 20 gives max(90, 85) = 90; and 10 alone gives 100 - 22.5 =
// 77.5.
TEST(AgencyFiguresTest, ProjectedScore) {
  struct Case {
    const char* name;
    double overall;
    std::vector<double> quick_gains;
    std::vector<double> deduction_gains;  // in the first dimension
    double score;
    const char* grade;
  } cases[] = {
      {"quarter of the gap beats small gains", 60, {5, 3}, {}, 90, "A"},
      {"capped at 100", 98, {5}, {}, 100, "A+"},
      {"large gains beat the gap", 40, {30, 20}, {}, 90, "A"},
      {"no quickest wins: every deduction counts", 50, {}, {25, 20}, 95, "A+"},
      {"nothing to gain", 80, {}, {}, 95, "A+"},
      {"low", 10, {}, {}, 77.5, "C"},
  };
  for (const auto& c : cases) {
    analysis::SiteScorecard s = Scorecard(c.overall);
    for (double g : c.quick_gains) s.QuickestWins.push_back(Deduction("R", "d", g));
    for (double g : c.deduction_gains) s.Dimensions[0].TopDeductions.push_back(Deduction("R", "d", g));
    const ProjectedScore p = computeProjectedScore(&s);
    EXPECT_DOUBLE_EQ(p.Score, c.score) << c.name;
    EXPECT_EQ(p.Grade, c.grade) << c.name;
  }
  // With no scorecard the projection is a perfect 100 and A+, matching the 100.0 (A+) that the
  // scorecard-less teardown prints below.
  const ProjectedScore none = computeProjectedScore(nullptr);
  EXPECT_EQ(none.Grade, "A+");
  EXPECT_EQ(none.Score, 100);
}

TEST(ProspectTeardownTest, SectionsInOrderWithTheirFigures) {
  // Quick wins of 5 + 3 lift 60 only to 68, so the quarter-gap rule gives 90.0 (A) and +30.0
  // upside. The one dimension deduction, gain 2.25 on seven URLs, yields both "-9.0 pts" and the
  // single gain row.
  analysis::SiteScorecard s = Scorecard(60);
  s.OverallGrade = "D";
  s.QuickestWins = {Deduction("A", "a", 5), Deduction("B", "b", 3)};
  s.Dimensions[1].TopDeductions = {Deduction("LINK_X", "Broken <links>", 2.25, 7)};
  // The 41 URLs and the 123 ms latency (rounded down from 123.4) come from the summary, while the
  // 34 detected issues come from the scorecard's TotalIssues.
  db::CrawlSummary sum{.TotalURLs = 41, .AvgResponseMs = 123.4};
  audit::LLMsTxtReport llms{.Found = true, .TotalLinks = 9};
  const std::string html = GenerateProspectTeardownHTML("shop.io", &sum, &s, nullptr, &llms,
                                                        {.AgencyName = "Acme", .ClientName = "Shop Inc"}, kDate);
  ExpectInOrder(html, {
                          "<title>Technical SEO &amp; AI Search Teardown — shop.io | Acme</title>",
                          "Prepared by Acme",
                          "Prepared for <strong>Shop Inc</strong> &bull; Mar 1, 2026 &bull; 41 URLs Audited (123ms avg "
                          "latency)",
                          "Technical SEO &amp; AI Search Readiness Audit: shop.io",
                          "Google Indexability: <strong>90/100</strong>",
                          "AI Search (GEO) Readiness: <strong>40/100 (B)</strong>",
                          "URLs Audited: <strong>41</strong>",
                          "Detected Issues: <strong>34</strong>",
                          "background:#fef2f2;border-color:#fecaca",
                          "Overall Health Score",
                          "60.0",
                          "Projected After Fixes",
                          "90.0 (A)",
                          "+30.0 pts upside",
                          "GEO Content Extractability",
                          "<span class=\"pill-crit\">40/100 (B)</span>",
                          "<span class=\"pill-ok\">Present (9 links)</span>",
                          "<span class=\"pill-ok\">Aligned</span>",
                          "6-Dimension Site Health Breakdown",
                          "Indexability &amp; Crawl Health <span class=\"weight\">(25%)</span>",
                          "background:#dcfce7;color:#15803d\">90/100 &bull; B",
                          "All checks passing in this dimension.",
                          "Broken &lt;links&gt; (7 URLs, -9.0 pts)",
                          "Highest-Leverage Score Gains",
                          "+2.2 pts",  // 2.25 as %.1f
                          "<strong>Broken &lt;links&gt;</strong>",
                          "<code>LINK_X</code>",
                          "7 URLs",
                          "Ready-to-Deploy Remediation Pack Available for shop.io",
                          "href=\"mailto:audits@example.com?subject=shop.io%20AI%20Search%20%26%20SEO%20Remediation%"
                          "20Pack\">Request Full Fix Pack &rarr;</a>",
                      });
  // The raw description with its angle brackets must never appear; only the escaped form listed
  // above may.
  EXPECT_EQ(html.find("Broken <links>"), std::string::npos);
}

TEST(ProspectTeardownTest, GainTableAndSpotlightStates) {
  // Nine deductions: six rows, highest gain first.
  analysis::SiteScorecard s = Scorecard(90);
  // i % 6 spreads gains 1 to 9 over dimensions 1, 2, 3, 4, 5, 0, 1, 2, 3. The table must therefore
  // gather deductions from every dimension, sort them by gain and keep six: 9 down to 4, with 3
  // dropped.
  for (int i = 1; i <= 9; ++i) s.Dimensions[i % 6].TopDeductions.push_back(Deduction("R" + std::to_string(i), "d", i));
  std::string html = GenerateProspectTeardownHTML("x.io", nullptr, &s, nullptr, nullptr, {}, kDate);
  EXPECT_EQ(Count(html, "<td class=\"lift\">"), 6u);
  ExpectInOrder(html, {"+9.0 pts", "+8.0 pts", "+7.0 pts", "+6.0 pts", "+5.0 pts", "+4.0 pts"});
  EXPECT_EQ(html.find("+3.0 pts"), std::string::npos);
  // An overall of 90 gets a different verdict box colour from the one printed for the overall of
  // 60 above.
  EXPECT_NE(html.find("background:#ecfdf5;border-color:#a7f3d0"), std::string::npos);

  // No deductions, no scorecard at all: one spanning row, zero scores, N/A.
  html = GenerateProspectTeardownHTML("x.io", nullptr, nullptr, nullptr, nullptr, {}, kDate);
  EXPECT_NE(html.find("<td colspan=\"4\">Zero technical or AI-search deductions detected across crawled pages.</td>"),
            std::string::npos);
  // A missing scorecard shows N/A, a missing llms report gets the critical pill, and the
  // projection falls back to 100.0 (A+).
  EXPECT_NE(html.find("N/A"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"pill-crit\">Missing /llms.txt</span>"), std::string::npos);
  EXPECT_NE(html.find("100.0 (A+)"), std::string::npos);

  // The warning count adds lint errors to broken links, so 2 + 2 = 4 in the first case and 1 in
  // the second. Lint and discrepancy texts come out escaped. With no discrepancy text, the
  // consistent-bots sentence is still printed even though the report is not AI-friendly.
  struct Case {
    const char* name;
    audit::LLMsTxtReport llms;
    audit::BotParityReport parity;
    std::vector<std::string> expect;
  } cases[] = {
      {"lint errors and broken links",
       {.Found = true, .BrokenLinks = 2, .LintErrors = {"missing <h1> title", "second"}},
       {.Discrepancies = {"GPTBot got <403>"}, .IsAIFriendly = false},
       {"<span class=\"pill-warn\">Needs Fixes (4 warnings)</span>", "missing &lt;h1&gt; title",
        "<span class=\"pill-crit\">Bot Discrepancy Detected</span>", "GPTBot got &lt;403&gt;"}},
      {"only broken links, no discrepancy text",
       {.Found = true, .BrokenLinks = 1},
       {.IsAIFriendly = false},
       {"Needs Fixes (1 warnings)", "Valid /llms.txt detected and accessible to AI answer engines.",
        "Bot Discrepancy Detected", "Googlebot, GPTBot, ClaudeBot, and PerplexityBot receive consistent"}},
  };
  // Reuses the nine-deduction scorecard, so only the llms and parity reports differ between cases.
  for (const auto& c : cases) {
    html = GenerateProspectTeardownHTML("x.io", nullptr, &s, &c.parity, &c.llms, {}, kDate);
    ExpectInOrder(html, c.expect);
  }
}

TEST(ColdOutreachTest, PlaybookFiguresAndFences) {
  // The quickest win of 4 lifts 60 only to 64, so 90.0 is again the quarter-gap projection. The
  // highest-ROI line takes the largest dimension deduction (gain 6, 11 URLs), and of two equal
  // gains the one listed first wins.
  analysis::SiteScorecard s = Scorecard(60);
  s.OverallGrade = "D";
  s.QuickestWins = {Deduction("A", "a", 4)};
  s.Dimensions[2].TopDeductions = {Deduction("T1", "Titles <too> long", 6, 11), Deduction("T2", "tie loses", 6)};
  audit::LLMsTxtReport llms{.Found = true, .TotalLinks = 5};
  db::CrawlSummary sum{.TotalURLs = 30};
  // The markdown keeps "<too>" unescaped inside its text fences. The shareable link is built from
  // shop.io as shop-io, and the 30 URLs come from the summary.
  const std::string md = GenerateColdOutreachTemplates("shop.io", &sum, &s, &llms, {.AgencyName = "Acme"});
  ExpectInOrder(md, {
                        "# Outbound Pitch & Agency Teardown Playbook — shop.io\n",
                        "**Prepared by:** Acme  |  **Shareable Report Link:** `https://reports.example.com/shop-io`\n\n",
                        "> **How to use:**",
                        "\n\n---\n\n## 1. Agency Partner Pitch",
                        "**Subject:** Quick AI-Search & `/llms.txt` teardown for `shop.io` (Score: 60/100)\n\n```text\n"
                        "Hi {{FirstName}},\n\nSaw your team's case study with shop.io — the traditional Google "
                        "indexability is super clean (90/100).\n\n",
                        "I ran a quick 30-URL AI-Search",
                        "• Overall Site Health: 60.0/100 (Grade D) → 90.0/100 projected after fixes\n"
                        "• AI Search (GEO) Readiness: 40/100 (serving `/llms.txt` with 5 indexed documentation links)\n"
                        "• Highest-ROI Quick Win: Titles <too> long (11 URLs affected) (+6.0 pts)\n\n",
                        "Here is the 1-page visual scorecard: https://reports.example.com/shop-io\n\n",
                        "Best,\nAcme\n```\n\n---\n\n## 2. Direct Prospect Pitch",
                        "scored 90/100, your AI Search Readiness",
                        "push your score from 60.0 → 90.0 in ~15 minutes.",
                        "Best,\nAcme\n```\n\n---\n\n## 3. Day-3 Follow-Up",
                        "fixing Titles <too> long (11 URLs affected) lifts your overall health score by +6.0 points",
                        "Best,\nAcme\n```\n",
                    });
  // The three e-mails open with the same fenced greeting, and the playbook ends right after the
  // last closing fence.
  EXPECT_TRUE(md.ends_with("Best,\nAcme\n```\n"));
  EXPECT_EQ(Count(md, "```text\nHi {{FirstName}},\n\n"), 3u);

  // Without deductions or a report: the default opportunity and status, zero
  // dimension scores.
  const std::string bare = GenerateColdOutreachTemplates("x.io", nullptr, nullptr, nullptr, {});
  // With nothing known, the pitch falls back to a fixed llms.txt opportunity worth +3.5 pts, grade
  // N/A, and 0/100 for indexability.
  EXPECT_NE(bare.find("missing /llms.txt and AI search structured context (+3.5 pts)"), std::string::npos);
  EXPECT_NE(bare.find("(missing a root `/llms.txt` manifest for ChatGPT/Perplexity/Claude)"), std::string::npos);
  EXPECT_NE(bare.find("(Grade N/A)"), std::string::npos);
  EXPECT_NE(bare.find("super clean (0/100)"), std::string::npos);
}

TEST(ColdOutreachTest, OutsideTextCannotCloseAnEmailOrAddLines) {
  analysis::SiteScorecard s = Scorecard(60);
  // The description holds newlines, a three-backtick fence and a heading, and the agency name
  // holds a newline and a heading mark; none of these may start a line of its own in the output.
  s.Dimensions[0].TopDeductions = {Deduction("X", "evil\n```\n# Injected heading\n", 9)};
  const std::string md = GenerateColdOutreachTemplates("x.io", nullptr, &s, nullptr, {.AgencyName = "A\n## B"});
  EXPECT_EQ(md.find("\n# Injected"), std::string::npos);
  EXPECT_EQ(md.find("\n## B"), std::string::npos);
  // Each e-mail is opened by a fence longer than the text's backtick run and
  // closed by the same fence on a line of its own.
  EXPECT_EQ(Count(md, "\n````text\nHi {{FirstName}},"), 3u);
  // The closing four-backtick fence appears exactly three times, so nothing from the outside text
  // closes an e-mail early.
  EXPECT_EQ(Count(md, "\n````\n"), 3u);
}

ShowdownSite Site(std::string domain, double overall) {
  // Ten URLs, of which 8 answer 2xx, 1 redirects and 1 is broken, at 120 ms. From these the
  // showdown prints 80.0% direct, 10.0% redirect overhead and 1 broken link.
  ShowdownSite s{.Domain = std::move(domain), .Scorecard = Scorecard(overall)};
  s.Scorecard.OverallGrade = "B";
  s.URLCount = 10;
  s.Status2xx = 8;
  s.Status3xx = 1;
  s.StatusBroken = 1;
  s.AvgResponseMs = 120;
  return s;
}

// The pill's class and sign follow primary minus competitor (82.4 - 79.9 gives +2.5 ahead, the
// reverse gives 2.5 behind). The gap text uses the absolute difference, which is 0.0 when tied.
TEST(CompetitorShowdownTest, DeltaPillAndGap) {
  struct Case {
    double primary, competitor;
    const char* pill;
    const char* gap;
  } cases[] = {
      {82.4, 79.9, "<span class=\"delta delta-positive\">+2.5 pts ahead of competitor</span>", "close the 2.5-point gap"},
      {79.9, 82.4, "<span class=\"delta delta-negative\">2.5 pts behind competitor</span>", "close the 2.5-point gap"},
      {70, 70, "<span class=\"delta delta-tied\">Tied with competitor</span>", "close the 0.0-point gap"},
  };
  for (const auto& c : cases) {
    const std::string html =
        GenerateCompetitorShowdownHTML(Site("you.io", c.primary), Site("them.io", c.competitor), {}, kDate);
    EXPECT_NE(html.find(c.pill), std::string::npos) << c.primary;
    EXPECT_NE(html.find(c.gap), std::string::npos) << c.primary;
  }
}

TEST(CompetitorShowdownTest, PagePartsInOrder) {
  ShowdownSite a = Site("you.io", 80);
  ShowdownSite b = Site("them.io", 75);
  b.Scorecard.Dimensions.resize(2);  // missing pillars count 70
  b.Scorecard.Dimensions[0].Score = 95;
  // With every count at zero, the competitor shows 0.0% (0 / 0), 0 hops and 0 broken links, and
  // therefore leads on redirects and dead ends.
  b.URLCount = b.Status2xx = b.Status3xx = b.StatusBroken = 0;
  a.HasLLMsTxt = true;
  // There are four quickest wins, but the sprint lists only three, numbered 01 to 03, so "fourth"
  // must be absent.
  a.Scorecard.QuickestWins = {Deduction("W1", "first <win>", 4.5), Deduction("W2", "second", 3),
                              Deduction("W3", "third", 2), Deduction("W4", "fourth", 1)};
  const std::string html = GenerateCompetitorShowdownHTML(a, b, {.AgencyName = "Acme"}, kDate);
  ExpectInOrder(html, {
                          "<title>Competitor Showdown — you.io vs them.io</title>",
                          "Competitive Architecture Showdown", "Site Health &amp; AI Visibility Benchmark", "Acme",
                          "Report Date: Mar 1, 2026",
                          "Target Domain (You)", "you.io", "80.0", "Grade B", "VS", "+5.0 pts ahead of competitor",
                          "Competitor Benchmark", "them.io", "75.0",
                          "6-Pillar Technical Architecture Comparison",
                          // Pillar 1: the competitor leads with 95.
                          "Crawl &amp; Indexability", "you.io", ">90<", "them.io<span class=\"lead-them\">Leads</span>",
                          ">95<",
                          // Pillar 2: 80 against 80, no pill.
                          "Site Architecture", "you.io</span>", ">80<", "them.io</span>", ">80<",
                          // Pillar 3: a missing dimension counts 70.
                          "On-Page &amp; Metadata", "you.io</span>", ">70<", "them.io</span>", ">70<",
                          "Performance &amp; Speed", "you.io</span>", ">60<",
                          "them.io<span class=\"lead-them\">Leads</span>", ">70<",
                          "Schema &amp; Structured Data", "AI Search (GEO) Readiness",
                          "Crawl Budget &amp; Technical Efficiency Matrix", "you.io (You)", "them.io (Competitor)",
                          "200 OK Direct Indexable Ratio", "80.0% <span class=\"sub\">(8 / 10)</span>",
                          "0.0% <span class=\"sub\">(0 / 0)</span>", "you.io leads",
                          "3xx Redirect Overhead (Dilution)", "10.0% <span class=\"sub\">(1 hops)</span>",
                          "0.0% <span class=\"sub\">(0 hops)</span>", "them.io leads",
                          "Broken Dead Ends (4xx / 5xx)", "1 broken links", "0 broken links", "them.io leads",
                          "Average Server Response Time (TTFB)", "120 ms", "120 ms", ">Tied<",
                          "Root /llms.txt AI Search Grounding", "Active (200 OK)", "Missing", "you.io leads",
                          "30-Day Sprint: How you.io Can Out-Rank them.io",
                          "01", "first &lt;win&gt;", "Fix first &lt;win&gt;", "+4.5 Points Projected Score Lift",
                          "02", "second", "03", "third",
                          "Ready to close the 5.0-point gap and take the lead?", "Deploy Action Pack &rarr;",
                          "Generated by <strong>Acme</strong>", "Powered by Vantrel High-Speed Architecture Intelligence",
                      });
  EXPECT_EQ(html.find("fourth"), std::string::npos);

  // Without quickest wins, the sprint falls back to three fixed tasks with fixed lifts of 12.0,
  // 8.5 and 6.0 points.
  const std::string fixed = GenerateCompetitorShowdownHTML(Site("you.io", 1), Site("them.io", 2), {}, kDate);
  ExpectInOrder(fixed, {"Publish Root /llms.txt AI Search Manifest", "them.io", "+12.0 Points",
                        "Eliminate Internal 3xx Redirect Chains", "+8.5 Points",
                        "Fix Missing Meta Descriptions and Canonical Loops", "+6.0 Points"});
}

TEST(CompetitorShowdownTest, AdvantageTexts) {
  // The boolean sets the direction: true makes the larger value lead, false the smaller, and equal
  // values give Tied. The llms comparison names the only site with the file, or says Both Active
  // or Both Missing.
  EXPECT_EQ(advString("a.io", "b.io", true, 2, 1), "a.io leads");
  EXPECT_EQ(advString("a.io", "b.io", true, 1, 2), "b.io leads");
  EXPECT_EQ(advString("a.io", "b.io", false, 2, 1), "b.io leads");
  EXPECT_EQ(advString("a.io", "b.io", false, 120, 120), "Tied");
  EXPECT_EQ(llmsAdv(true, false, "a.io", "b.io"), "a.io leads");
  EXPECT_EQ(llmsAdv(false, true, "a.io", "b.io"), "b.io leads");
  EXPECT_EQ(llmsAdv(true, true, "a.io", "b.io"), "Both Active");
  EXPECT_EQ(llmsAdv(false, false, "a.io", "b.io"), "Both Missing");
}

TEST(LeadWidgetTest, WithoutScorecardShowsTheSampleTeaser) {
  // With no scorecard and no summary, the widget shows a fixed sample: 72 and grade C, six sample
  // pillar scores, two sample findings and 0 pages audited. The default slug goes into the
  // checkout and referral links with & escaped as &amp;, and the given price $99 appears in both
  // the tier and its button.
  const std::string html = GenerateLeadCaptureWidgetHTML("shop.io", nullptr, nullptr, "/api/lead-capture",
                                                         {.AgencyName = "Acme", .SelfServePrice = "$99"}, kDate);
  ExpectInOrder(html, {
                          "<title>Website &amp; AI Search Grader — shop.io</title>",
                          "href=\"/\">&larr; Vantrel Grader</a>", "href=\"/q\">20 Diagnostic Questions</a>",
                          "href=\"/tools\">Free Micro-Tools</a>",
                          "Acme Website &amp; AI Search Grader", "Technical Audit:", "shop.io", "Mar 1, 2026",
                          "0 Pages Audited",
                          "border-color:#f59e0b", ">72<", "Grade C", "Overall Health Score",
                          "Crawl &amp; Indexability", "color:#3b82f6\">85 / 100", "Site Architecture", "70 / 100",
                          "On-Page &amp; Metadata", "78 / 100", "Performance &amp; TTFB", "62 / 100",
                          "Schema &amp; Structured Data", "color:#ef4444\">50 / 100", "AI Search (GEO) Readiness",
                          "45 / 100",
                          "Top Architectural Revenue Leaks Detected", "Priority Finding #1",
                          "Missing Root /llms.txt AI Search Manifest", "+12.0 Points Projected Score Lift",
                          "Priority Finding #2", "Internal Links Pointing to 3xx/4xx Redirect Chains", "+8.5 Points",
                          "Full Fix Pack Unlocked.", "class=\"preview blurred\"", "# shop.io", "Fix these issues on shop.io",
                          "&lt;loc&gt;https://shop.io/&lt;/loc&gt;", "Unlock Full Fix Pack &amp; URL Breakdown", "required",
                          "placeholder=\"you@shop.io\"", "Unlock Full Fix Pack &rarr;", "Zero spam. Instant inline unlock.",
                          "Remediation &amp; Continuous Monitoring Options &mdash; Acme", "Instant Self-Serve &bull; $99",
                          "50/50 Partner Split", "3-File AI Grounding Pack + 24/7 Bot Watchdog",
                          "href=\"/carriers?unlock=deduvede-roz&amp;domain=shop.io\">Activate Self-Serve Pack ($99) "
                          "&rarr;",
                          "Done-For-You Engineering", "Direct Advisory", "Turnkey Implementation by Acme",
                          ">Book Acme to Implement All Fixes</a>",
                          "Audited &amp; Supported by <strong>Acme</strong> (audits@example.com)",
                          "?by=deduvede-roz&amp;seed=shop.io",
                          "var WEBHOOK_URL = \"/api/lead-capture\";",
                          "var LEAD_META = {\"domain\":\"shop.io\",\"score\":72,\"grade\":\"C\",\"total_urls\":0,"
                          "\"date\":\"Mar 1, 2026\",\"agency_name\":\"Acme\"};",
                          "Unlocking...",
                      });
}

TEST(LeadWidgetTest, ScorecardFiguresAndBands) {
  // The expected colours put 59 at #ef4444, 60 at #f59e0b, 80 at #3b82f6, and 90 and 100 at
  // #10b981. A score of 1 still draws a 4% bar, and 100 draws a full one.
  analysis::SiteScorecard s = Scorecard(91, {59, 60, 80, 90, 1, 100});
  s.OverallGrade = "A";
  // Only the first two quickest wins become findings, so "gamma" and the no-quick-win notice must
  // not appear.
  s.QuickestWins = {Deduction("A", "alpha", 3), Deduction("B", "beta", 2), Deduction("C", "gamma", 1)};
  db::CrawlSummary sum{.TotalURLs = 17};
  // An empty webhook URL is written as an empty JavaScript string. The summary's 17 URLs feed the
  // page count, the call-to-action and the lead metadata.
  const std::string html = GenerateLeadCaptureWidgetHTML("x.io", &sum, &s, "", {}, kDate);
  ExpectInOrder(html, {"17 Pages Audited", "border-color:#10b981", ">91<", "Grade A",
                       "color:#ef4444\">59 / 100", "color:#f59e0b\">60 / 100", "color:#3b82f6\">80 / 100",
                       "color:#10b981\">90 / 100", "color:#ef4444\">1 / 100", "width:4%",
                       "color:#10b981\">100 / 100", "width:100%",
                       "Priority Finding #1", "alpha", "Fix alpha", "+3.0 Points", "Priority Finding #2", "beta",
                       "Get the fixes for all 17 audited URLs", "var WEBHOOK_URL = \"\";", "\"total_urls\":17"});
  EXPECT_EQ(html.find("gamma"), std::string::npos);
  EXPECT_EQ(html.find(kNoQuickWinText), std::string::npos);

  // A crawl without quick wins is told so, and shown no sample finding.
  s.QuickestWins.clear();
  const std::string none = GenerateLeadCaptureWidgetHTML("x.io", &sum, &s, "", {}, kDate);
  ExpectInOrder(none, {"Top Architectural Revenue Leaks Detected", std::string(kNoQuickWinText)});
  EXPECT_EQ(none.find("Priority Finding #"), std::string::npos);
  // The sample findings of the scorecard-less teaser are not used once a real scorecard is given.
  EXPECT_EQ(none.find("Missing Root /llms.txt"), std::string::npos);
}

TEST(AgencyPagesTest, HostileTextsComeOutInert) {
  // Every brand text field carries the hostile string, and the booking and checkout links carry
  // javascript and data schemes. The grade, a dimension name, a deduction, and the llms and parity
  // texts carry the string too.
  const AgencyBrand brand{.Slug = kHostile, .AgencyName = kHostile, .ClientName = kHostile,
                          .ContactEmail = kHostile, .BookingURL = "javascript:window.pwned=1",
                          .BookingCTAText = kHostile, .SelfServePrice = kHostile,
                          .CheckoutURL = "data:text/html,<script>x</script>", .ReportURL = kHostile};
  analysis::SiteScorecard s = Scorecard(50);
  s.OverallGrade = kHostile;
  s.Dimensions[0].Name = kHostile;
  s.Dimensions[0].TopDeductions = {Deduction(kHostile, kHostile, 5)};
  s.QuickestWins = s.Dimensions[0].TopDeductions;
  audit::LLMsTxtReport llms{.Found = true, .LintErrors = {kHostile}};
  audit::BotParityReport parity{.Discrepancies = {kHostile}, .IsAIFriendly = false};
  ShowdownSite a = Site(kHostile, 60), b = Site(kHostile, 50);
  a.Scorecard = s;

  // The four pages cover the teardown, the showdown and the widget twice: once with a javascript
  // webhook, and once with an https webhook holding a quote and a closing script tag.
  const std::string pages[] = {
      GenerateProspectTeardownHTML(kHostile, nullptr, &s, &parity, &llms, brand, kDate),
      GenerateCompetitorShowdownHTML(a, b, brand, kDate),
      GenerateLeadCaptureWidgetHTML(kHostile, nullptr, &s, "javascript:window.pwned=1", brand, kDate),
      GenerateLeadCaptureWidgetHTML(kHostile, nullptr, &s, "https://hooks.example/\"+alert(1)+\"</script>", brand, kDate),
  };
  // Each page may hold at most one script element of its own. The payload's script, image and
  // handler must not appear in live form, and rejected links must leave no javascript: or data:
  // scheme anywhere.
  for (const auto& html : pages) {
    EXPECT_EQ(html.find("<script>window"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("javascript:"), std::string::npos);
    EXPECT_EQ(html.find("data:text"), std::string::npos);
    EXPECT_EQ(html.find("onerror=\""), std::string::npos);
    EXPECT_LE(Count(html, "<script"), 1u);
    EXPECT_LE(Count(html, "</script"), 1u);
  }
  EXPECT_NE(pages[2].find("var WEBHOOK_URL = \"\";"), std::string::npos);
  EXPECT_NE(pages[3].find("var WEBHOOK_URL = \"https://hooks.example/\\\"+alert(1)+\\\"\\u003c/script\\u003e\";"),
            std::string::npos);
}

}  // namespace
}  // namespace vantrel::exports
