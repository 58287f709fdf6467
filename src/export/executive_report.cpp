/*
 * Builds the executive Markdown report by appending lines to one Doc buffer. Four section writers
 * run in a fixed order between a title block and a closing footer: telemetry, punchlist, bot
 * parity and /llms.txt. Each writer takes one input that may be null and always prints its
 * heading. When its input is absent it skips the body or prints a fixed note. URLs and identifiers
 * go through MarkdownCode and prose through MarkdownInline. The only state the writers share is
 * the Doc's string, which is taken once at the end.
 */
#include "export/executive_report.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/markdown.h"

namespace vantrel::exports {

using core::MarkdownCode;
using core::MarkdownPlace;
using core::MarkdownInline;

namespace {

// Where a code span lands: kCell for values inside table rows, kLine for values in headings,
// bullets or running lines.
constexpr MarkdownPlace kCell = MarkdownPlace::kTableCell;
constexpr MarkdownPlace kLine = MarkdownPlace::kLine;

// Append-only text buffer. Each Line ends with one newline, so a Blank after a Line leaves the
// empty line that separates Markdown blocks.
class Doc {
 public:
  void Line(std::string_view text) {
    out_ += text;
    out_ += '\n';
  }
  void Blank() { out_ += '\n'; }
  // Moves the text out and leaves the buffer moved-from, so call it once, after the last line.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

void Telemetry(Doc& d, const ExecutiveReportInput& in) {
  d.Line("## 1. Executive Telemetry & Architecture Health");
  d.Blank();
  // Without a summary these five lines and their blank are dropped, and the graph block below
  // still prints on its own.
  if (const db::CrawlSummary* s = in.Summary) {
    // Indexable share in percent. It divides by at least 1, so an empty crawl prints 0.0% instead
    // of dividing by zero. For example, 40 indexable out of 50 URLs gives 80.0%.
    const double share = double(s->IndexableCount) / double(std::max<int64_t>(s->TotalURLs, 1)) * 100;
    d.Line(fmt::format("- **Total Audited URLs:** {}", s->TotalURLs));
    d.Line(fmt::format("- **Indexable Pages:** {} ({:.1f}%)", s->IndexableCount, share));
    d.Line(fmt::format("- **Internal Hyperlinks:** {}", s->InternalLinks));
    d.Line(fmt::format("- **Average Latency:** {:.1f} ms", s->AvgResponseMs));
    d.Line(fmt::format("- **Crawl Duration:** {:.2f} seconds", s->DurationSeconds));
    d.Blank();
  }
  if (const analysis::GraphSummary* g = in.Graph) {
    d.Line(fmt::format("- **Total Graph Nodes:** {}", g->TotalNodes));
    d.Line(fmt::format("- **Orphan Pages (0 Inlinks):** {}", g->OrphanPages));
    d.Line(fmt::format("- **Pillar Authority Page:** {}", MarkdownCode(g->MaxLinkScoreURL, kLine)));
    d.Blank();
  }
}

void Punchlist(Doc& d, const analysis::PrioritizedTriage* triage) {
  d.Line("## 2. Impact-Weighted Engineering Punchlist");
  d.Blank();
  d.Line("> Issues ranked by **ImpactScore** (Severity × LinkScore Authority × Click-Depth).");
  d.Blank();
  // With no triage, only the heading and the ranking note are printed.
  if (!triage) return;
  if (!triage->CriticalBlockers.empty()) {
    d.Line("### High-Priority Blockers (Impact >= 70)");
    d.Blank();
    d.Line("| Impact | Severity | Category | Target URL | Defect Description |");
    d.Line("| :---: | :---: | :---: | :--- | :--- |");
    // Rows follow the list's own order and are not re-sorted here. Each IssueRef is dereferenced
    // with -> to reach the issue's fields.
    for (const analysis::IssueRef& i : triage->CriticalBlockers) {
      // Impact is shown in bold with one decimal, e.g. 71.46 prints as **71.5**.
      d.Line(fmt::format("| **{:.1f}** | {} | {} | {} | {} |", i->ImpactScore, MarkdownCode(i->Severity, kCell),
                         MarkdownInline(i->Category), MarkdownCode(i->URL, kCell),
                         MarkdownInline(i->Message)));
    }
    d.Blank();
  }
  if (!triage->QuickWins.empty()) {
    d.Line("### Quick Optimization Wins (Impact >= 30)");
    d.Blank();
    d.Line("| Impact | Category | Target URL | Opportunity |");
    d.Line("| :---: | :---: | :--- | :--- |");
    for (const analysis::IssueRef& i : triage->QuickWins) {
      d.Line(fmt::format("| **{:.1f}** | {} | {} | {} |", i->ImpactScore, MarkdownInline(i->Category),
                         MarkdownCode(i->URL, kCell), MarkdownInline(i->Message)));
    }
    d.Blank();
  }
}

void BotParity(Doc& d, const ExecutiveBotParity* p) {
  d.Line("## 3. Generative Engine Optimization (GEO) & Bot Parity");
  d.Blank();
  if (!p) {
    d.Line("*Multi-bot parity audit has not been executed yet.*");
    d.Blank();
    return;
  }
  d.Line(fmt::format("**Target Probed URL:** {}", MarkdownCode(p->TargetURL, kLine)));
  d.Blank();
  d.Line("| Bot Name | User-Agent Identifier | HTTP Status | Content Size | X-Robots-Tag |");
  d.Line("| :--- | :--- | :---: | :---: | :--- |");
  // Rows follow Profiles order. A profile with no entry in Responses is skipped, so the table can
  // have fewer rows than there are profiles.
  for (const ExecutiveBotProfile& profile : p->Profiles) {
    auto found = p->Responses.find(profile.Name);
    if (found == p->Responses.end()) continue;
    const ExecutiveBotResponse& r = found->second;
    // The bot name shown comes from the response, while the user agent comes from the profile.
    d.Line(fmt::format("| **{}** | {} | {} | {} bytes | {} |", MarkdownInline(r.BotName),
                       MarkdownCode(profile.UserAgent, kCell), r.StatusCode, r.ContentLength,
                       MarkdownInline(r.XRobotsTag)));
  }
  d.Blank();
  // An empty discrepancy list counts as full parity, and the verified line is printed instead.
  if (!p->Discrepancies.empty()) {
    d.Line("### Detected Parity Discrepancies");
    d.Blank();
    for (const std::string& text : p->Discrepancies) d.Line("- [Warning] " + MarkdownInline(text));
    d.Blank();
  } else {
    d.Line("**Full Bot Parity Verified:** No edge blocking or cloaking detected between Googlebot and Generative AI "
           "engines.");
    d.Blank();
  }
}

void LLMsTxt(Doc& d, const audit::LLMsTxtReport* r) {
  d.Line("## 4. `/llms.txt` Discovery & Standard Compliance");
  d.Blank();
  // A null report leaves the heading with no body.
  if (!r) return;
  if (!r->Found) {
    d.Line("**`/llms.txt` Not Found:** Target site does not offer an `/llms.txt` manifest. Recommended to add one for "
           "Cursor, Claude, and Perplexity indexing.");
    d.Blank();
    return;
  }
  d.Line(fmt::format("**Found `/llms.txt` at:** {}", MarkdownCode(r->Location, kLine)));
  d.Blank();
  d.Line("- **Project Title:** " + MarkdownInline(r->Title));
  d.Line("- **Summary:** " + MarkdownInline(r->Summary));
  d.Line(fmt::format("- **Total Documentation Links:** {}", r->TotalLinks));
  // fmt prints the bool as true or false.
  d.Line(fmt::format("- **Has `/llms-full.txt`:** {}", r->HasFullVersion));
  d.Blank();
  if (!r->LintErrors.empty()) {
    d.Line("### Syntax Warnings");
    d.Blank();
    for (const std::string& e : r->LintErrors) d.Line("- [Warning] " + MarkdownInline(e));
    d.Blank();
  }
}

}  // namespace

std::string GenerateExecutiveMarkdownReport(const ExecutiveReportInput& in) {
  Doc d;
  d.Line("# Vantrel Executive SEO & AI Readiness Deliverable");
  d.Blank();
  // Without a summary the crawl ID reads N/A, still inside a code span.
  const std::string crawl_id = in.Summary ? in.Summary->CrawlID : "N/A";
  d.Line(fmt::format("**Audit Date:** {} UTC | **Crawl ID:** {}", in.GeneratedAt.FormatDateTime(),
                     MarkdownCode(crawl_id, kLine)));
  d.Blank();
  // Sections are written in this order, each appending right after the last. No section reads
  // another's output.
  Telemetry(d, in);
  Punchlist(d, in.Triage);
  BotParity(d, in.BotParity);
  LLMsTxt(d, in.LLMsTxt);
  d.Line("---");
  d.Line("*Generated autonomously by Vantrel Desktop Engine.*");
  return d.Take();
}

}  // namespace vantrel::exports
