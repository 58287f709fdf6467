/*
 * Tests the executive slide exports, which render one FeedbackLoopReport either as a Markdown
 * document or as an HTML page. Task and Sample build the inputs. Every test except the null-report
 * and delta-format ones copies Sample and changes a few fields before rendering. The tests cover
 * exact text, gate wording and colours, how many wins and priorities each form keeps, empty-list
 * wording, HTML section order, and crawled text that must stay inert. The inertness test parses
 * the Markdown back with Lines, Cells, Rendered and CodeSpan from markdown_reading.h.
 */
#include "export/management_slide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown_reading.h"

namespace vantrel::exports {
namespace {

using analysis::FeedbackLoopReport;
using analysis::VerifiedTaskItem;

// The layer defaults to page_head_template, and the expected Markdown shows that name for tasks
// built without one. For wins the output prints URLsFixedDelta, so fixed 30 gives "30 pages healed
// sitewide". For priorities it prints CurrentURLCount, so current 12 gives "12 URLs affected".
VerifiedTaskItem Task(std::string title, std::string status, int64_t current, int64_t fixed,
                      std::string layer = "page_head_template") {
  VerifiedTaskItem t;
  t.Title = std::move(title);
  t.Status = std::move(status);
  t.TargetLayer = std::move(layer);
  t.CurrentURLCount = current;
  t.URLsFixedDelta = fixed;
  return t;
}

// The fields agree with each other: 2 of 4 tasks is the 50% closure rate, and 4 critical issues
// falling to 1 is the 75% reduction. The dimensions cover a positive, a negative and a zero delta.
// The wins cover RESOLVED and PARTIALLY_RESOLVED, and the priorities cover NEW_REGRESSION and
// OPEN.
FeedbackLoopReport Sample() {
  FeedbackLoopReport r;
  r.Domain = "shop.example";
  r.BaselineCrawlID = "crawl_1";
  r.CurrentCrawlID = "crawl_2";
  // Copied verbatim into the Markdown blockquote, including the non-ASCII arrow.
  r.ExecutiveHeadline = "Site Health improved +6.5 pts (72.0 C → 78.5 B), resolving 50% of engineering tasks and "
                        "eliminating 40 page-level defects.";
  r.BaselineScore = 72;
  r.CurrentScore = 78.5;
  r.ScoreDelta = 6.5;
  r.BaselineGrade = "C";
  r.CurrentGrade = "B";
  r.BuildGatePassed = true;
  r.BaselineCriticalCount = 4;
  r.CurrentCriticalCount = 1;
  r.CriticalReductionPct = 75;
  r.TotalTasksAssigned = 4;
  r.TasksResolved = 2;
  r.TaskClosureRatePct = 50;
  r.TotalPageDefectsFixed = 40;
  r.KeyPagesHealthyPct = 92.3;
  // Weight is a fraction that prints as a percentage, so 0.25 becomes `25%`. Markdown prints
  // scores with one decimal (70.0), while the HTML cards print them without one (70).
  r.DimensionDeltas = {{.ID = "links", .Name = "Link Architecture", .Weight = 0.25, .BaselineScore = 70,
                        .CurrentScore = 80, .Delta = 10, .BaselineGrade = "C", .CurrentGrade = "B"},
                       {.ID = "schema", .Name = "Structured Data", .Weight = 0.1, .BaselineScore = 90,
                        .CurrentScore = 87.5, .Delta = -2.5, .BaselineGrade = "A", .CurrentGrade = "B"},
                       {.ID = "perf", .Name = "Performance", .Weight = 0.15, .BaselineScore = 60,
                        .CurrentScore = 60, .Delta = 0, .BaselineGrade = "D", .CurrentGrade = "D"}};
  // The angle brackets in this title check escaping: Markdown writes \<nav\> and HTML writes
  // &lt;nav&gt;.
  r.VerifiedWins = {Task("Title too short", "RESOLVED", 0, 30), Task("Broken <nav> link", "PARTIALLY_RESOLVED", 2, 10,
                                                                     "shared_nav_component")};
  r.RemainingPriorities = {Task("Missing canonical (New Regression)", "NEW_REGRESSION", 12, -12),
                           Task("Slow pages", "OPEN", 5, 0, "routing_config")};
  r.ProjectedScoreNext = 85.5;
  return r;
}

// A null report gives fixed fallback text. In HTML this is a bare div, not a full page.
TEST(ManagementSlide, NoReport) {
  EXPECT_EQ(GenerateManagementSlideMarkdown(nullptr), "# Vantrel Executive Report\n\nNo feedback loop data available.\n");
  EXPECT_EQ(GenerateManagementSlideHTML(nullptr), "<div class='empty-slide'>No feedback loop data available</div>");
}

// Deltas print with one decimal and an explicit sign. Anything that rounds to zero prints "+0.0",
// including -0.0 and -0.04, and 0.05 rounds up to "+0.1".
TEST(ManagementSlide, ScoreDeltaText) {
  struct Case {
    double delta;
    const char* text;
  };
  for (const Case& c : {Case{2, "+2.0"}, Case{0, "+0.0"}, Case{-0.0, "+0.0"}, Case{-0.04, "+0.0"},
                        Case{-2.5, "-2.5"}, Case{0.05, "+0.1"}, Case{-100, "-100.0"}}) {
    EXPECT_EQ(FormatScoreDelta(c.delta), c.text) << c.delta;
  }
}

// Compares the whole document byte for byte, so any wording change in the generator must be made
// here too. Some text is literal rather than computed: "1 issues" is not pluralised, and the
// readiness row has an em dash baseline and a fixed "100% Healthy" note. Both win statuses read
// "Resolved in". Priority statuses map to "[New Regression]" and "[Open]", and the critical
// reduction shows as "-75%".
TEST(ManagementSlide, MarkdownDocument) {
  const FeedbackLoopReport r = Sample();
  EXPECT_EQ(GenerateManagementSlideMarkdown(&r),
            "# Vantrel Executive Progress Report: shop.example\n\n"
            "**Baseline:** `crawl_1` &rarr; **Verification:** `crawl_2` | **CI RELEASE GATE: PASSED**\n\n"
            "> **Executive Summary:** Site Health improved +6.5 pts (72.0 C → 78.5 B), resolving 50% of engineering "
            "tasks and eliminating 40 page-level defects.\n\n"
            "## Key Engineering & Architecture Metrics\n\n"
            "| Core Metric | Baseline | Verification | Net Progress / Leverage |\n"
            "| :--- | :--- | :--- | :--- |\n"
            "| **Overall Site Health Score** | `72.0 (C)` | **`78.5 (B)`** | **`+6.5 pts`** |\n"
            "| **Critical SEO Blockers** | `4 issues` | **`1 issues`** | **`-75%` burn-down** |\n"
            "| **Engineering Task Closure** | `4 open tasks` | **`2 / 4 closed`** | **`50% closure` (`40` page defects "
            "fixed)** |\n"
            "| **Revenue & AI Readiness** | `—` | **`92.3%`** | High-Authority Pages 100% Healthy |\n\n"
            "## 6-Dimension Score Progression\n\n"
            "| Dimension Pillar | Weight | Baseline | Verification | Score Delta |\n"
            "| :--- | :--- | :--- | :--- | :--- |\n"
            "| **Link Architecture** | `25%` | `70.0 (C)` | `80.0 (B)` | `+10.0 pts` |\n"
            "| **Structured Data** | `10%` | `90.0 (A)` | `87.5 (B)` | `-2.5 pts` |\n"
            "| **Performance** | `15%` | `60.0 (D)` | `60.0 (D)` | `+0.0 pts` |\n\n"
            "## Verified Engineering Wins (Closed-Loop)\n\n"
            "- **Title too short:** Resolved in `page_head_template` component &rarr; **30 pages healed sitewide**\n"
            "- **Broken \\<nav\\> link:** Resolved in `shared_nav_component` component &rarr; **10 pages healed "
            "sitewide**\n\n"
            "## Next Sprint Priorities (Projected Score: `85.5`)\n\n"
            "- [New Regression] **Missing canonical (New Regression):** `12 URLs affected` in `page_head_template`\n"
            "- [Open] **Slow pages:** `5 URLs affected` in `routing_config`\n\n"
            "---\n"
            "*Report generated by Vantrel Studio — High-Performance Site Crawler & Architecture Intelligence.*\n");
}

// A failed gate reads "ACTION REQUIRED" in Markdown but "BLOCKED" in HTML, where the headline also
// gets the blocked class. A negative delta keeps only its own sign, so no "+-" appears.
TEST(ManagementSlide, NegativeOverallDeltaAndFailedGate) {
  FeedbackLoopReport r = Sample();
  r.ScoreDelta = -2.5;
  r.BuildGatePassed = false;
  const std::string md = GenerateManagementSlideMarkdown(&r);
  EXPECT_NE(md.find("| **`-2.5 pts`** |"), std::string::npos) << md;
  EXPECT_NE(md.find("`crawl_2` | **CI RELEASE GATE: ACTION REQUIRED**\n"), std::string::npos) << md;
  const std::string html = GenerateManagementSlideHTML(&r);
  EXPECT_NE(html.find("<div class='gate blocked'>CI RELEASE GATE: BLOCKED</div>"), std::string::npos);
  EXPECT_NE(html.find("<div class='headline blocked'>"), std::string::npos);
  EXPECT_NE(html.find("-2.5 pts vs Baseline"), std::string::npos);
  EXPECT_EQ(html.find("+-"), std::string::npos);
  EXPECT_NE(html.find(".blocked { color: #dc2626; background: #fef2f2; border-color: #fecaca; }"), std::string::npos);

  // Rerenders the same report with the gate flipped, so only the gate class and its colours
  // change.
  r.BuildGatePassed = true;
  const std::string passed = GenerateManagementSlideHTML(&r);
  EXPECT_NE(passed.find("<div class='gate pass'>CI RELEASE GATE: PASSED</div>"), std::string::npos);
  EXPECT_NE(passed.find(".pass { color: #059669; background: #ecfdf5; border-color: #a7f3d0; }"), std::string::npos);
}

// Counts non-overlapping occurrences, because each search resumes after the whole previous match.
// For example, "aa" is found once in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(ManagementSlide, EachFormListsItsShareOfWinsAndPriorities) {
  FeedbackLoopReport r = Sample();
  r.VerifiedWins.clear();
  for (int i = 0; i < 7; ++i) r.VerifiedWins.push_back(Task("Win " + std::to_string(i), "RESOLVED", 0, 10 - i));
  r.RemainingPriorities.clear();
  for (int i = 0; i < 6; ++i) {
    r.RemainingPriorities.push_back(Task("Todo " + std::to_string(i), i == 0 ? "NEW_REGRESSION" : "OPEN", 9 - i, 0));
  }
  const std::string md = GenerateManagementSlideMarkdown(&r);
  EXPECT_EQ(Count(md, "pages healed sitewide"), 5u);
  EXPECT_NE(md.find("- **Win 4:**"), std::string::npos);
  EXPECT_EQ(md.find("Win 5"), std::string::npos);
  EXPECT_EQ(Count(md, "URLs affected"), 5u);
  EXPECT_EQ(Count(md, "[New Regression] **Todo 0:**"), 1u);
  EXPECT_EQ(md.find("Todo 5"), std::string::npos);

  const std::string html = GenerateManagementSlideHTML(&r);
  EXPECT_EQ(Count(html, "<span class='pill status-fixed'>FIXED</span>"), 4u);
  EXPECT_NE(html.find(">Win 3<"), std::string::npos);
  EXPECT_EQ(html.find("Win 4"), std::string::npos);
  EXPECT_EQ(Count(html, "<div class='card reg-card'><span class='pill status-reg'>REGRESSION</span>"), 1u);
  EXPECT_EQ(Count(html, "<div class='card rem-card'><span class='pill status-open'>OPEN</span>"), 2u);
  EXPECT_EQ(html.find("Todo 3"), std::string::npos);
  EXPECT_NE(html.find("<span class='card-count'>9 URLs affected</span>"), std::string::npos);
  EXPECT_NE(html.find("<span class='card-count'>10 pages healed</span>"), std::string::npos);
}

// Empty lists produce placeholder text instead of empty sections, and different wording in each
// form. With no dimensions, no element of class dim is emitted.
TEST(ManagementSlide, EmptyListsSayThereIsNothing) {
  FeedbackLoopReport r = Sample();
  r.VerifiedWins.clear();
  r.RemainingPriorities.clear();
  r.DimensionDeltas.clear();
  const std::string md = GenerateManagementSlideMarkdown(&r);
  EXPECT_NE(md.find("## Verified Engineering Wins (Closed-Loop)\n\n- Zero tasks resolved in this cycle.\n\n"),
            std::string::npos);
  EXPECT_NE(md.find("`85.5`)\n\n- All priority defects resolved. Website architecture meets Grade A+ enterprise "
                    "standards.\n\n---\n"),
            std::string::npos);
  const std::string html = GenerateManagementSlideHTML(&r);
  EXPECT_NE(html.find("<div class='empty-text'>No tasks resolved yet.</div>"), std::string::npos);
  EXPECT_NE(html.find("<div class='empty-text'>Zero remaining priority defects. Target Grade A+ achieved.</div>"),
            std::string::npos);
  EXPECT_EQ(html.find("class='dim'"), std::string::npos);
}

// Scores of 130 and -5 are outside 0–100. The bar width is clamped to 100.0% and 0.0%, but the
// label still shows the raw 130. Performance at 60 gives width 60.0%, so the width is the score
// read as a percentage. The tag class follows the delta's sign: up, down or flat.
TEST(ManagementSlide, HTMLContent) {
  FeedbackLoopReport r = Sample();
  r.DimensionDeltas[0].CurrentScore = 130;  // cannot widen its bar beyond the track
  r.DimensionDeltas[1].CurrentScore = -5;
  const std::string html = GenerateManagementSlideHTML(&r);
  for (const char* part : {
           "<title>Vantrel Executive Progress Report — shop.example</title>",
           "<span class='badge'>VANTREL EXECUTIVE PROGRESS</span><h1 class='domain'>shop.example</h1>",
           "<div class='crawls'>Baseline: crawl_1 &bull; Verification: crawl_2</div>",
           "<div class='kpi-label'>Site Health Score</div><div class='kpi-value'>78.5 <span "
           "class='kpi-grade'>(B)</span></div><div class='kpi-line up'>+6.5 pts vs Baseline</div><div "
           "class='kpi-note'>Baseline: 72.0 (C)</div>",
           "<div class='kpi-label'>Critical Blockers</div><div class='kpi-value'>1</div><div class='kpi-line "
           "up'>-75% reduction</div><div class='kpi-note'>Was 4 critical issues</div>",
           "<div class='kpi-label'>Engineering Leverage</div><div class='kpi-value'>2 / 4</div><div "
           "class='kpi-line up'>50% Task Closure Rate</div><div class='kpi-note'>40 page defects healed</div>",
           "<div class='kpi-label'>Revenue &amp; AI Readiness</div><div class='kpi-value'>92.3%</div><div "
           "class='kpi-line up'>Key Pages 100% Healthy</div><div class='kpi-note'>Googlebot + AI Crawlers "
           "aligned</div>",
           "<h2>6-Dimension Architecture Progress</h2><span class='tag'>All Pillars</span>",
           "<span class='dim-name'>Link Architecture</span><span class='dim-scores'>70 (C) &rarr; <strong>130 "
           "(B)</strong></span><span class='tag up'>+10.0</span></div><div class='bar'><div class='bar-fill' "
           "style='width: 100.0%'>",
           "<span class='tag down'>-2.5</span></div><div class='bar'><div class='bar-fill' style='width: 0.0%'>",
           "<span class='dim-name'>Performance</span><span class='dim-scores'>60 (D) &rarr; <strong>60 "
           "(D)</strong></span><span class='tag flat'>+0.0</span></div><div class='bar'><div class='bar-fill' "
           "style='width: 60.0%'>",
           "<h2>Closed-Loop Outcomes &amp; Priorities</h2><span class='tag'>Target Next: 85.5</span>",
           "<span class='card-title'>Broken &lt;nav&gt; link</span><div class='card-meta'><span "
           "class='card-count'>10 pages healed</span><code>shared_nav_component</code>",
           "<span>Auto-generated by Vantrel Studio Closed-Loop Engine</span><span>Confidential &bull; Prepared for "
           "Executive Board Review</span>",
       }) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  // The order is fixed: header, headline, cards, dimensions, outcomes, footer.
  size_t last = 0;
  // Each search starts where the previous part was found, so the parts must appear in this order.
  // ASSERT stops at the first part that is missing.
  for (const char* part : {"VANTREL EXECUTIVE PROGRESS", "class='headline", "Site Health Score", "Critical Blockers",
                           "Engineering Leverage", "Revenue &amp;", "6-Dimension", "Closed-Loop Outcomes", "FIXED",
                           "REGRESSION", "OPEN", "Auto-generated"}) {
    const size_t at = html.find(part, last);
    ASSERT_NE(at, std::string::npos) << part << " out of order";
    last = at;
  }
}

// Crawled text in either form shows as the text it is: no tag, no script,
// no link, no new line or cell.
TEST(ManagementSlide, CrawledTextIsInert) {
  // A script tag, a Markdown link with a javascript: target, and a quote-and-bracket attribute
  // breakout.
  const std::string script = "<script>alert(1)</script>";
  const std::string link = "[x](javascript:alert(1))";
  const std::string attr = "\"'><img src=x onerror=alert(1)>";
  FeedbackLoopReport r = Sample();
  r.Domain = script;
  // A leading backtick must not close a code span early. The grade "B`|x" checks that a backtick
  // and a pipe inside a code-span cell neither end the span nor split the cell.
  r.BaselineCrawlID = "`" + script;
  r.CurrentCrawlID = attr;
  // The newline must not start a heading. The expected summary folds it into the same line as " \#
  // Heading".
  r.ExecutiveHeadline = link + "\n# Heading";
  r.DimensionDeltas[0].Name = script;
  r.DimensionDeltas[0].CurrentGrade = "B`|x";
  r.VerifiedWins[0].Title = "Fix " + link + " " + script;
  r.VerifiedWins[0].TargetLayer = "`" + attr;
  r.RemainingPriorities[0].Title = attr + "\n- item";

  const std::string md = GenerateManagementSlideMarkdown(&r);
  EXPECT_NE(md.find("# Vantrel Executive Progress Report: \\<script\\>alert(1)\\</script\\>\n"), std::string::npos)
      << md;
  EXPECT_NE(md.find("> **Executive Summary:** \\[x\\](javascript:alert(1)) \\# Heading\n"), std::string::npos) << md;
  EXPECT_NE(md.find("- **Fix \\[x\\](javascript:alert(1)) \\<script\\>alert(1)\\</script\\>:** Resolved in"),
            std::string::npos)
      << md;
  // No line may begin with injected block syntax. The dimension row whose name is the script must
  // still parse into exactly 5 cells, and its grade must read back unchanged through CodeSpan.
  for (const std::string& line : Lines(md)) {
    EXPECT_FALSE(line.starts_with("# Heading") || line.starts_with("- item")) << line;
    if (line.starts_with("| **Link") || line.starts_with("| **\\<script")) {
      const auto cells = Cells(line);
      ASSERT_EQ(cells.size(), 5u) << line;
      EXPECT_EQ(Rendered(cells[0]), "**" + script + "**");
      EXPECT_EQ(CodeSpan(cells[3]), "80.0 (B`|x)");
    }
  }

  const std::string html = GenerateManagementSlideHTML(&r);
  // No raw tag or href survives in HTML, and quotes become &#34; and &#39;, both in text and in
  // code.
  for (const char* raw : {"<script", "<img", "href="}) {
    EXPECT_EQ(html.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(html.find("<h1 class='domain'>&lt;script&gt;alert(1)&lt;/script&gt;</h1>"), std::string::npos);
  EXPECT_NE(html.find("<title>Vantrel Executive Progress Report — &lt;script&gt;alert(1)&lt;/script&gt;</title>"),
            std::string::npos);
  EXPECT_NE(html.find("<code>`&#34;&#39;&gt;&lt;img src=x onerror=alert(1)&gt;</code>"), std::string::npos);
  EXPECT_NE(html.find("Verification: &#34;&#39;&gt;&lt;img"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::exports
