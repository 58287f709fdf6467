/*
 * Builds a Markdown playbook of three ready-to-paste outreach e-mails about one crawled site,
 * filled with its figures. GenerateColdOutreachTemplates first gives the brand its defaults and
 * flattens every outside text to one line. It then reads the shared figures and picks the single
 * opportunity the e-mails quote. Each e-mail is assembled in its own Email object and appended as
 * a fenced block under a heading and a subject line that sit outside the fence.
 */
#include "export/cold_outreach.h"

#include <fmt/format.h>

#include "core/markdown.h"
#include "export/agency_figures.h"

namespace vantrel::exports {

namespace {

using core::FlattenLine;

// One e-mail: its body lines, each followed by a blank line unless it is
// one of a list of bullets; the fence fits the text.
class Email {
 public:
  // The line goes in as given, so callers flatten outside text before passing it. The blank line
  // after it keeps paragraphs apart in the pasted e-mail.
  void Paragraph(std::string line) {
    body_ += line;
    body_ += "\n\n";
  }
  // Bullets are joined by single newlines so they read as one list. One blank line after the last
  // bullet separates the list from the next paragraph.
  void Bullets(std::initializer_list<std::string> lines) {
    for (const auto& l : lines) {
      body_ += l;
      body_ += '\n';
    }
    body_ += '\n';
  }
  // The agency name ends with a newline, so the closing fence that Fenced appends starts on its
  // own line.
  void SignOff(std::string_view agency) {
    body_ += "Best,\n";
    body_ += agency;
    body_ += '\n';
  }
  // The greeting placeholder stays in double braces for a mail-merge tool to fill. The fence is
  // computed over the whole text, greeting included, so no backtick run inside can close the block
  // early. The result is the fence, the info string "text", the e-mail and the fence again.
  std::string Fenced() const {
    const std::string text = "Hi {{FirstName}},\n\n" + body_;
    const std::string fence = core::MarkdownFence(text);
    return fence + "text\n" + text + fence + "\n";
  }

 private:
  std::string body_;
};

}  // namespace

std::string GenerateColdOutreachTemplates(std::string_view domain_view, const db::CrawlSummary* summary,
                                          const analysis::SiteScorecard* scorecard,
                                          const audit::LLMsTxtReport* llms_txt, const AgencyBrand& brand_in) {
  // Defaults are resolved against the domain before any brand field is read, so agency name and
  // report URL are filled even when the caller left them empty.
  const AgencyBrand brand = DefaultAgencyBrand(domain_view, brand_in);
  const std::string domain = FlattenLine(domain_view);
  const std::string agency = FlattenLine(brand.AgencyName);
  const std::string report = FlattenLine(brand.ReportURL);
  // The index and GEO dimension pointers may be null, in which case both scores read 0 in the
  // e-mails.
  const DeliverableFigures f = CommonFigures(summary, scorecard);
  const int64_t urls = f.URLCount;
  const double overall = f.Overall;
  const std::string grade = FlattenLine(f.Grade);
  const double index_score = f.Indexability != nullptr ? f.Indexability->Score : 0;
  const double geo_score = f.GEO != nullptr ? f.GEO->Score : 0;
  const double projected = f.Projected.Score;

  // These fallback texts stay when the ranking is empty. Otherwise the first-ranked deduction
  // replaces them: a description "Missing meta descriptions" with 42 affected URLs becomes
  // "Missing meta descriptions (42 URLs affected)" and its PotentialGain becomes the quoted lift.
  std::string opportunity = "missing /llms.txt and AI search structured context";
  double gain = 3.5;
  if (const auto ranked = DeductionsByGain(scorecard); !ranked.empty()) {
    const auto* top = ranked.front().deduction;
    opportunity = fmt::format("{} ({} URLs affected)", FlattenLine(top->Description), top->AffectedCount);
    gain = top->PotentialGain;
  }
  // A null report is treated the same as one that found no manifest.
  const std::string llms_status =
      llms_txt != nullptr && llms_txt->Found
          ? fmt::format("serving `/llms.txt` with {} indexed documentation links", llms_txt->TotalLinks)
          : std::string("missing a root `/llms.txt` manifest for ChatGPT/Perplexity/Claude");

  // Scores use fixed precision. An overall of 72.46 reads "72/100" in the subjects and "72.5/100"
  // in the partner e-mail's first bullet.
  std::string out;
  out += fmt::format("# Outbound Pitch & Agency Teardown Playbook — {}\n", domain);
  out += fmt::format("**Prepared by:** {}  |  **Shareable Report Link:** {}\n\n", agency,
                     core::MarkdownCode(report, core::MarkdownPlace::kLine));
  out += "> **How to use:** Host the **Prospect Teardown HTML** file at your report URL (e.g. on Vercel), then "
         "copy-paste any of the 3 data-backed sequences below.\n\n---\n\n";

  out += "## 1. Agency Partner Pitch (After Scanning a Client from Their Portfolio)\n";
  out += "*Use this when pitching an SEO, digital marketing, or web dev agency by auditing one of the client websites "
         "featured on their `/case-studies` or `/work` page.*\n\n";
  out += fmt::format("**Subject:** Quick AI-Search & `/llms.txt` teardown for `{}` (Score: {:.0f}/100)\n\n", domain,
                     overall);
  // Each e-mail is built in its own object, so bodies never share text.
  Email partner;
  partner.Paragraph(fmt::format(
      "Saw your team's case study with {} — the traditional Google indexability is super clean ({:.0f}/100).", domain,
      index_score));
  partner.Paragraph(fmt::format("Since every client right now is asking how they show up in ChatGPT, Perplexity, and "
                                "Claude, I ran a quick {}-URL AI-Search & Technical teardown on {}:",
                                urls, domain));
  partner.Bullets({fmt::format("• Overall Site Health: {:.1f}/100 (Grade {}) → {:.1f}/100 projected after fixes",
                               overall, grade, projected),
                   fmt::format("• AI Search (GEO) Readiness: {:.0f}/100 ({})", geo_score, llms_status),
                   fmt::format("• Highest-ROI Quick Win: {} (+{:.1f} pts)", opportunity, gain)});
  partner.Paragraph(fmt::format("Here is the 1-page visual scorecard: {}", report));
  partner.Paragraph(fmt::format(
      "Our engine also auto-generated a ready-to-deploy /llms.txt file and a 1-click Cursor/Claude Code fix prompt for "
      "{}. Feel free to put your agency's logo on both and send them straight to your client as a proactive win.",
      domain));
  partner.Paragraph("Want me to send over the white-labeled pack for the rest of your client roster?");
  partner.SignOff(agency);
  out += partner.Fenced();
  out += "\n---\n\n";

  out += "## 2. Direct Prospect Pitch (Founder / VP Marketing / Head of Growth)\n";
  out += "*Use this when reaching out directly to a company owner or marketing lead.*\n\n";
  out += fmt::format("**Subject:** How ChatGPT & Perplexity see `{}` (Audit Score: {:.0f}/100)\n\n", domain, overall);
  Email direct;
  direct.Paragraph(
      fmt::format("I ran a non-intrusive {}-page technical & AI-search visibility audit on {}.", urls, domain));
  direct.Paragraph(fmt::format(
      "While your traditional Google SEO fundamentals scored {:.0f}/100, your AI Search Readiness (how GPTBot, "
      "ClaudeBot, and Perplexity index your site) scored {:.0f}/100 — primarily due to {} and {}.",
      index_score, geo_score, llms_status, opportunity));
  direct.Paragraph(fmt::format("I put together a 1-page visual teardown here: {}", report));
  direct.Paragraph(fmt::format(
      "We also auto-generated a spec-compliant /llms.txt file and an AI coding prompt your developers can paste into "
      "Cursor or Claude Code to push your score from {:.1f} → {:.1f} in ~15 minutes.",
      overall, projected));
  direct.Paragraph("Mind if I send the /llms.txt and developer fix pack over? (No cost or strings attached.)");
  direct.SignOff(agency);
  out += direct.Fenced();
  out += "\n---\n\n";

  out += "## 3. Day-3 Follow-Up (The `/llms.txt` & Developer Fix Drop)\n\n";
  out += fmt::format("**Subject:** Re: How ChatGPT & Perplexity see `{}`\n\n", domain);
  Email follow_up;
  follow_up.Paragraph(fmt::format("Quick follow-up — even if you only tackle one item from the {} teardown ({}), "
                                  "fixing {} lifts your overall health score by +{:.1f} points immediately.",
                                  domain, report, opportunity, gain));
  follow_up.Paragraph(
      "Happy to reply with the raw /llms.txt file and developer remediation ticket if you want to forward it to your "
      "engineering team.");
  follow_up.SignOff(agency);
  out += follow_up.Fenced();
  return out;
}

}  // namespace vantrel::exports
