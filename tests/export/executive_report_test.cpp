/*
 * Checks the executive Markdown report in three ways. Two tests compare whole outputs, one with
 * every input absent and one with every input present. Another probes fragments for section
 * variants, and the last feeds markup-heavy outside text into every text field. Each call to
 * GenerateExecutiveMarkdownReport takes a designated-initializer struct whose pointer members may
 * stay null, and a null pointer still leaves its section heading in place. The last test reads the
 * output back through Lines, Cells, CodeSpan and Rendered and relies on a fixed line layout, so
 * its line indexes move if the report gains or loses a line.
 */
#include "export/executive_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/strings.h"
#include "markdown_reading.h"

namespace vantrel::exports {
namespace {

// 2026-03-01 14:05:09 UTC
const core::Time kDate = core::Time::FromUnix(1772373909);

// Builds a shared AuditIssue with only the fields the report prints, returned as an IssueRef built
// from the shared pointer so triage lists can take it directly.
analysis::IssueRef Finding(double impact, const char* severity, const char* category, std::string url,
                           std::string message) {
  auto i = std::make_shared<db::AuditIssue>();
  i->ImpactScore = impact;
  i->Severity = severity;
  i->Category = category;
  i->URL = std::move(url);
  i->Message = std::move(message);
  return i;
}

// Four profiles but only three responses, so ClaudeBot has none and the report must skip it.
// Responses are filled in an order unlike Profiles, so the expected rows show which order the bot
// table follows. Discrepancies stays empty here.
ExecutiveBotParity Parity() {
  ExecutiveBotParity p;
  p.TargetURL = "https://site.test/";
  p.Profiles = {{"Googlebot", "UA-G"}, {"GPTBot", "UA-O"}, {"ClaudeBot", "UA-C"}, {"PerplexityBot", "UA-P"}};
  p.Responses["PerplexityBot"] = {"PerplexityBot", 200, 4100, ""};
  p.Responses["Googlebot"] = {"Googlebot", 200, 4096, ""};
  p.Responses["GPTBot"] = {"GPTBot", 403, 12, "noindex"};
  return p;
}

// With every pointer input null, all four section headings and the footer still appear and the
// Crawl ID falls back to `N/A`. Only section 3 prints a placeholder line; sections 1, 2 and 4 stay
// bare.
TEST(ExecutiveReportTest, AllInputsAbsent) {
  EXPECT_EQ(GenerateExecutiveMarkdownReport({.GeneratedAt = kDate}),
            "# Vantrel Executive SEO & AI Readiness Deliverable\n\n"
            "**Audit Date:** 2026-03-01 14:05:09 UTC | **Crawl ID:** `N/A`\n\n"
            "## 1. Executive Telemetry & Architecture Health\n\n"
            "## 2. Impact-Weighted Engineering Punchlist\n\n"
            "> Issues ranked by **ImpactScore** (Severity × LinkScore Authority × Click-Depth).\n\n"
            "## 3. Generative Engine Optimization (GEO) & Bot Parity\n\n"
            "*Multi-bot parity audit has not been executed yet.*\n\n"
            "## 4. `/llms.txt` Discovery & Standard Compliance\n\n"
            "---\n"
            "*Generated autonomously by Vantrel Desktop Engine.*\n");
}

TEST(ExecutiveReportTest, EveryInputPresent) {
  // 150 of 200 indexable renders as 75.0%, 87.25 ms with one decimal as 87.2, and 12.345 seconds
  // with two decimals as 12.35.
  const db::CrawlSummary summary{.CrawlID = "crawl_42", .TotalURLs = 200, .InternalLinks = 1234,
                                 .IndexableCount = 150, .AvgResponseMs = 87.25, .DurationSeconds = 12.345};
  const analysis::GraphSummary graph{.TotalNodes = 180, .OrphanPages = 3, .MaxLinkScoreURL = "https://site.test/"};
  analysis::PrioritizedTriage triage;
  // Impact 70 sits right on the threshold named in the blocker heading and still lands in the
  // blocker table; 91.04 prints as 91.0.
  triage.CriticalBlockers = {Finding(91.04, "critical", "indexability", "https://site.test/a", "Page returns 500"),
                             Finding(70, "critical", "links", "https://site.test/b", "Broken link")};
  // 35.55 prints as 35.5, and the quick-wins table has no Severity column.
  triage.QuickWins = {Finding(35.55, "warning", "metadata", "https://site.test/c", "Title too long")};
  const ExecutiveBotParity parity = Parity();
  audit::LLMsTxtReport llms{.Found = true, .Location = "https://site.test/llms.txt", .Title = "Site",
                            .Summary = "A site", .TotalLinks = 7};
  const db::IssueStats stats{.CriticalCount = 99};

  const std::string md = GenerateExecutiveMarkdownReport({.GeneratedAt = kDate, .Summary = &summary, .Stats = &stats,
                                                          .Triage = &triage, .Graph = &graph, .BotParity = &parity,
                                                          .LLMsTxt = &llms});
  // Bot rows come in Profiles order (Googlebot, GPTBot, PerplexityBot), not the order Responses
  // were filled in. GPTBot's 403 still ends in the verified-parity line, because that verdict
  // follows the empty Discrepancies list. HasFullVersion was left unset and prints as false.
  EXPECT_EQ(md,
            "# Vantrel Executive SEO & AI Readiness Deliverable\n\n"
            "**Audit Date:** 2026-03-01 14:05:09 UTC | **Crawl ID:** `crawl_42`\n\n"
            "## 1. Executive Telemetry & Architecture Health\n\n"
            "- **Total Audited URLs:** 200\n"
            "- **Indexable Pages:** 150 (75.0%)\n"
            "- **Internal Hyperlinks:** 1234\n"
            "- **Average Latency:** 87.2 ms\n"
            "- **Crawl Duration:** 12.35 seconds\n\n"
            "- **Total Graph Nodes:** 180\n"
            "- **Orphan Pages (0 Inlinks):** 3\n"
            "- **Pillar Authority Page:** `https://site.test/`\n\n"
            "## 2. Impact-Weighted Engineering Punchlist\n\n"
            "> Issues ranked by **ImpactScore** (Severity × LinkScore Authority × Click-Depth).\n\n"
            "### High-Priority Blockers (Impact >= 70)\n\n"
            "| Impact | Severity | Category | Target URL | Defect Description |\n"
            "| :---: | :---: | :---: | :--- | :--- |\n"
            "| **91.0** | `critical` | indexability | `https://site.test/a` | Page returns 500 |\n"
            "| **70.0** | `critical` | links | `https://site.test/b` | Broken link |\n\n"
            "### Quick Optimization Wins (Impact >= 30)\n\n"
            "| Impact | Category | Target URL | Opportunity |\n"
            "| :---: | :---: | :--- | :--- |\n"
            "| **35.5** | metadata | `https://site.test/c` | Title too long |\n\n"
            "## 3. Generative Engine Optimization (GEO) & Bot Parity\n\n"
            "**Target Probed URL:** `https://site.test/`\n\n"
            "| Bot Name | User-Agent Identifier | HTTP Status | Content Size | X-Robots-Tag |\n"
            "| :--- | :--- | :---: | :---: | :--- |\n"
            "| **Googlebot** | `UA-G` | 200 | 4096 bytes |  |\n"
            "| **GPTBot** | `UA-O` | 403 | 12 bytes | noindex |\n"
            "| **PerplexityBot** | `UA-P` | 200 | 4100 bytes |  |\n\n"
            "**Full Bot Parity Verified:** No edge blocking or cloaking detected between Googlebot and Generative AI "
            "engines.\n\n"
            "## 4. `/llms.txt` Discovery & Standard Compliance\n\n"
            "**Found `/llms.txt` at:** `https://site.test/llms.txt`\n\n"
            "- **Project Title:** Site\n"
            "- **Summary:** A site\n"
            "- **Total Documentation Links:** 7\n"
            "- **Has `/llms-full.txt`:** false\n\n"
            "---\n"
            "*Generated autonomously by Vantrel Desktop Engine.*\n");
}

TEST(ExecutiveReportTest, SectionVariants) {
  // Zero totals make the indexable share a zero-over-zero case, which the report prints as 0
  // (0.0%).
  const db::CrawlSummary empty_crawl{.CrawlID = "c"};
  const analysis::PrioritizedTriage no_findings;
  ExecutiveBotParity parity = Parity();
  // Any discrepancy replaces the verified line with a list, each item prefixed [Warning].
  parity.Discrepancies = {"GPTBot blocked with HTTP 403 while Googlebot received 200 OK", "Second"};
  audit::LLMsTxtReport missing;
  // Found with lint errors but no location or title; the errors follow the field list under Syntax
  // Warnings.
  audit::LLMsTxtReport linted{.Found = true, .HasFullVersion = true, .LintErrors = {"No H1 title", "Empty section"}};

  const std::string a = GenerateExecutiveMarkdownReport(
      {.GeneratedAt = kDate, .Summary = &empty_crawl, .Triage = &no_findings, .BotParity = &parity, .LLMsTxt = &missing});
  EXPECT_NE(a.find("- **Indexable Pages:** 0 (0.0%)\n"), std::string::npos);
  EXPECT_NE(a.find("Click-Depth).\n\n## 3."), std::string::npos) << "no findings: only the ranking note";
  // The bot table's alignment row is followed directly by the Googlebot row.
  EXPECT_NE(a.find("| :--- |\n| **Googlebot**"), std::string::npos);
  EXPECT_EQ(a.find("ClaudeBot"), std::string::npos) << "a profile without a response gets no row";
  EXPECT_NE(a.find("### Detected Parity Discrepancies\n\n- [Warning] GPTBot blocked with HTTP 403 while Googlebot "
                   "received 200 OK\n- [Warning] Second\n\n## 4."),
            std::string::npos);
  EXPECT_EQ(a.find("Full Bot Parity Verified"), std::string::npos);
  EXPECT_NE(a.find("Compliance\n\n**`/llms.txt` Not Found:** Target site does not offer an `/llms.txt` manifest. "
                   "Recommended to add one for Cursor, Claude, and Perplexity indexing.\n\n---\n"),
            std::string::npos);

  // Only LLMsTxt is given, so every other section falls back to its absent form.
  const std::string b = GenerateExecutiveMarkdownReport({.GeneratedAt = kDate, .LLMsTxt = &linted});
  EXPECT_NE(b.find("- **Has `/llms-full.txt`:** true\n\n### Syntax Warnings\n\n- [Warning] No H1 title\n"
                   "- [Warning] Empty section\n\n---\n"),
            std::string::npos);
}

// Titles, URLs and messages as hostile as pages make them must leave every
// table row with its header's cells and every code span and line whole.
TEST(ExecutiveReportTest, OutsideTextsCannotBreakTheMarkdown) {
  // Each entry aims at one Markdown rule: table pipes, all three kinds of line break, backticks
  // that would close a code span, spaces readers trim, a backslash before a pipe, an empty text, a
  // line that would start a heading, raw HTML, link syntax and emphasis.
  const std::vector<std::string> hostile = {
      "a | b",          "line\nbreak\r\nand\rmore", "`tick` and ``two``", "`", "ends with `",
      " padded ",       "back\\slash \\| pipe",     "| starts with a pipe", "",  "## fake heading\n| x | y |",
      "<script>alert(1)</script>", "](javascript:alert(1))", "*bold* _em_ & <b>tag</b> #1",
  };
  // Each line break (CR, LF or CRLF) shows as one space.
  auto shown = [](std::string s) {
    // CRLF pairs are folded first so one CRLF becomes one space, not two;
    // "line\nbreak\r\nand\rmore" becomes "line break and more".
    for (size_t p; (p = s.find("\r\n")) != std::string::npos;) s.replace(p, 2, " ");
    for (char& c : s) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    return s;
  };
  for (const std::string& text : hostile) {
    // SCOPED_TRACE names the current text in every failure message of this iteration.
    SCOPED_TRACE(::testing::PrintToString(text));
    // The same text goes into every outside-text field of every section at once.
    const db::CrawlSummary summary{.CrawlID = text};
    const analysis::GraphSummary graph{.MaxLinkScoreURL = text};
    analysis::PrioritizedTriage triage;
    triage.CriticalBlockers = {Finding(80, "critical", "links", text, text)};
    triage.QuickWins = {Finding(40, "warning", "metadata", text, text)};
    ExecutiveBotParity parity = Parity();
    parity.TargetURL = text;
    parity.Profiles[0].UserAgent = text;
    parity.Responses["Googlebot"].BotName = text;
    parity.Responses["Googlebot"].XRobotsTag = text;
    parity.Discrepancies = {text};
    audit::LLMsTxtReport llms{.Found = true, .Location = text, .Title = text, .Summary = text, .LintErrors = {text}};

    const std::string md = GenerateExecutiveMarkdownReport({.GeneratedAt = kDate, .Summary = &summary,
                                                            .Triage = &triage, .Graph = &graph,
                                                            .BotParity = &parity, .LLMsTxt = &llms});
    const std::vector<std::string> lines = Lines(md);
    std::vector<std::string> headings;
    for (const auto& l : lines) {
      // Any line starting with # counts, so text that reached the start of a line as a heading
      // would appear as an extra entry.
      if (l.starts_with("#")) headings.push_back(l);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"# Vantrel Executive SEO & AI Readiness Deliverable",
                                                  "## 1. Executive Telemetry & Architecture Health",
                                                  "## 2. Impact-Weighted Engineering Punchlist",
                                                  "### High-Priority Blockers (Impact >= 70)",
                                                  "### Quick Optimization Wins (Impact >= 30)",
                                                  "## 3. Generative Engine Optimization (GEO) & Bot Parity",
                                                  "### Detected Parity Discrepancies",
                                                  "## 4. `/llms.txt` Discovery & Standard Compliance",
                                                  "### Syntax Warnings"}));
    // The fixed count pins the layout the indexes below rely on: 2 is the date line, 14 the pillar
    // line, 24 the blocker row, 38 the Googlebot row, 44 the first discrepancy and 50 the project
    // title.
    EXPECT_EQ(lines.size(), 61u);

    // Tables: a header, its alignment row and rows, all with as many cells.
    size_t rows = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      // Only the two header kinds open a table; the Impact header matches both punchlist tables.
      if (!lines[i].starts_with("| Impact") && !lines[i].starts_with("| Bot Name")) continue;
      const size_t columns = Cells(lines[i]).size();
      // Every line after a header up to the next blank line is a table line, the alignment row
      // included.
      for (size_t j = i + 1; j < lines.size() && !lines[j].empty(); ++j, ++rows) {
        ASSERT_TRUE(lines[j].starts_with("| ")) << lines[j];
        EXPECT_EQ(Cells(lines[j]).size(), columns) << lines[j];
      }
    }
    // Each punchlist table has an alignment row plus one row, and the bot table has an alignment
    // row plus three rows, since ClaudeBot has no response.
    EXPECT_EQ(rows, 2u + 2u + 4u);

    // Cells and spans show the text as written, line breaks as spaces (and
    // plain cells trimmed, as readers trim them). An empty text shows as a
    // blank code span; a backslash right before a pipe shows doubled in a
    // code span inside a table.
    const std::string expect = shown(text);
    // An empty text cannot form a code span with nothing inside, so a single space is expected
    // there.
    const std::string code = expect.empty() ? " " : expect;
    const std::string trimmed = std::string(core::TrimSpace(expect));
    std::string in_table_code = code;
    // Each backslash-pipe pair gains a backslash in front, then the scan skips its three
    // characters; back\slash \| pipe becomes back\slash \\| pipe, and the lone backslash before s
    // stays.
    for (size_t p = 0; (p = in_table_code.find("\\|", p)) != std::string::npos; p += 3) in_table_code.insert(p, "\\");
    const auto blocker = Cells(lines[24]);
    ASSERT_EQ(blocker.size(), 5u);
    EXPECT_EQ(CodeSpan(blocker[3]), in_table_code);
    EXPECT_EQ(Rendered(blocker[4]), trimmed);
    const auto bot = Cells(lines[38]);
    ASSERT_EQ(bot.size(), 5u);
    EXPECT_EQ(Rendered(bot[0]), "**" + trimmed + "**");
    EXPECT_EQ(CodeSpan(bot[1]), in_table_code);
    EXPECT_EQ(Rendered(bot[4]), trimmed);
    // 14 is the length of the "**Crawl ID:** " label; outside a table the span keeps backslashes
    // as written, so the plain code value is expected.
    EXPECT_EQ(CodeSpan(lines[2].substr(lines[2].find("**Crawl ID:** ") + 14)), code);
    EXPECT_EQ(CodeSpan(lines[14].substr(std::string("- **Pillar Authority Page:** ").size())), code);
    EXPECT_EQ(Rendered(lines[44].substr(std::string("- [Warning] ").size())), trimmed);
    EXPECT_EQ(Rendered(lines[50].substr(std::string("- **Project Title:** ").size())), trimmed);
    // Running text carries no live markup: every markup character of the
    // outside text stands escaped.
    for (size_t at : {size_t{44}, size_t{50}}) {
      const std::string& l = lines[at];
      for (size_t p = 0; p < l.size(); ++p) {
        // A backslash escapes the character after it, so both are skipped.
        if (l[p] == '\\') {
          ++p;
          continue;
        }
        // Index 12 is the end of the "- [Warning] " prefix; the Project Title label beyond it
        // holds none of these characters, so one bound serves both lines.
        if (p > 12) EXPECT_EQ(std::string("<>[]`&").find(l[p]), std::string::npos) << l;
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::exports
