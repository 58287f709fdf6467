/*
 * Grades how much of each page a crawler sees without running scripts. ScoreSiteGEO walks the
 * crawl nodes once, and each status-200 indexable node gets a starting score from its word class
 * (ClassifyWords), loses points for a low text share, heading, title and description problems, and
 * adds findings built by GEOFinding. The per-page counts and the score sum feed the site mean at
 * the end. The ToJson overloads then serialise the page and site results.
 */
#include "audit/geo.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "audit/findings.h"
#include "core/strings.h"

namespace vantrel::audit {

namespace {

// A word-count class and the score a page starts from before any deduction.
struct SSRClass {
  const char* status;
  double start;
};

// For example, 49 words is "empty_shell" starting at 60, 149 is "thin" at 85, and 150 is "healthy"
// at 100.
SSRClass ClassifyWords(int64_t words) {
  if (words < 50) return {"empty_shell", 60};
  if (words < 150) return {"thin", 85};
  return {"healthy", 100};
}

// Same as MakeFinding, but with the impact score set, where MakeFinding leaves 0.
db::AuditIssue GEOFinding(const std::string& crawl_id, const std::string& url, core::Time at, const char* category,
                          const char* severity, const char* rule_id, double impact, std::string message,
                          std::string details) {
  db::AuditIssue issue =
      MakeFinding(crawl_id, url, at, category, severity, rule_id, std::move(message), std::move(details));
  issue.ImpactScore = impact;
  return issue;
}

}  // namespace

std::pair<SiteGEOScore, std::vector<db::AuditIssue>> ScoreSiteGEO(const std::string& crawl_id,
                                                                  const std::vector<db::CrawlNode>& nodes) {
  SiteGEOScore site;
  std::vector<db::AuditIssue> findings;
  const core::Time now = core::Time::Now();
  double sum = 0;

  for (const db::CrawlNode& n : nodes) {
    // Skipped nodes appear neither in PageScores nor in any count or in the mean.
    if (n.StatusCode != 200 || !n.IsIndexable) continue;
    const int64_t words = n.VisibleWordCount;
    const SSRClass cls = ClassifyWords(words);

    PageGEOScore page;
    page.URL = n.NormalizedURL;
    page.SSRStatus = cls.status;
    page.VisibleWordCount = words;
    page.SizeBytes = n.SizeBytes;
    page.HasH1 = n.H1Count > 0;
    double score = cls.start;

    // Repeats the ClassifyWords thresholds: the class already lowered the start score, and this
    // adds the text issue and a finding with impact 90 (empty shell) or 50 (thin).
    if (words < 50) {
      page.Issues.emplace_back("Empty shell SSR (<50 words): Content invisible to non-JS AI search bots");
      findings.push_back(GEOFinding(
          crawl_id, n.NormalizedURL, now, db::IssueCategory::kIndexability, db::IssueSeverity::kCritical,
          "geo_empty_shell_ssr", 90, "AI Crawler Blindspot: Static HTML contains <50 visible words",
          fmt::format("Page appears as an unhydrated shell ({} words). AI crawlers (GPTBot, ClaudeBot, PerplexityBot) "
                      "that do not execute JavaScript will perceive this page as empty.",
                      words)));
    } else if (words < 150) {
      page.Issues.emplace_back("Thin SSR content (<150 words): High risk of being excluded by AI summarizers");
      findings.push_back(GEOFinding(
          crawl_id, n.NormalizedURL, now, db::IssueCategory::kIndexability, db::IssueSeverity::kWarning,
          "geo_thin_ssr", 50, "Thin SSR Content (<150 words)",
          fmt::format("Static HTML contains only {} words, which is insufficient for AI retrieval synthesis.", words)));
    }

    // Roughly six bytes of HTML per visible word of text.
    double ratio = 0;
    // With a size of 0 the ratio stays 0. Example: 1000 words in 20000 bytes gives 6000 / 20000 =
    // 0.3; a ratio above 1 is capped at 1.
    if (n.SizeBytes >= 1) ratio = std::min(1.0, static_cast<double>(words) * 6 / static_cast<double>(n.SizeBytes));
    ratio = core::RoundTo(ratio, 3);
    page.TextToHTMLRatio = ratio;

    // The rounded ratio is tested. For example, 200 words in 30000 bytes gives 1200 / 30000 =
    // 0.04, so the page is counted, gets a finding and loses 20. A ratio between 0.05 and 0.1 on a
    // page over 15000 bytes only loses 10, with no finding.
    if (ratio < 0.05 && n.SizeBytes > 10000) {
      ++site.LowRatioPages;
      page.Issues.push_back(fmt::format("High DOM boilerplate: Text is only {:.1f}% of raw HTML", 100 * ratio));
      findings.push_back(GEOFinding(
          crawl_id, n.NormalizedURL, now, db::IssueCategory::kPerformance, db::IssueSeverity::kWarning,
          "geo_heavy_boilerplate", 40, "Excessive DOM Boilerplate Noise (<5% text-to-HTML)",
          fmt::format("Raw HTML is {} bytes but contains only {} words (ratio {:.2f}%). AI crawlers penalize dense "
                      "markup noise.",
                      n.SizeBytes, words, 100 * ratio)));
      score -= 20;
    } else if (ratio < 0.1 && n.SizeBytes > 15000) {
      score -= 10;
    }

    // Missing and duplicated headings only deduct points and add page issues; they raise no
    // finding.
    if (n.H1Count < 1) {
      page.Issues.emplace_back("Missing H1 heading: AI models rely on H1 for primary entity grounding");
      score -= 15;
    } else if (n.H1Count > 1) {
      page.Issues.emplace_back("Multiple H1 headings: Can cause ambiguous topic extraction");
      score -= 5;
    }
    if (n.Title.empty()) {
      page.Issues.emplace_back("Missing Title tag");
      score -= 15;
    }
    if (n.MetaDescription.empty()) {
      page.Issues.emplace_back("Missing Meta Description");
      score -= 10;
    }

    // Clamped at 0 before rounding. The worst case is an empty shell with heavy boilerplate and no
    // H1, title or description: 60 - 20 - 15 - 15 - 10 = 0.
    page.Score = core::RoundTo(std::max(0.0, score), 1);
    ++site.EvaluatedPages;
    if (page.SSRStatus == "empty_shell") {
      ++site.EmptyShellPages;
    } else if (page.SSRStatus == "thin") {
      ++site.ThinSSRPages;
    } else {
      ++site.HealthyPages;
    }
    sum += page.Score;
    site.PageScores.push_back(std::move(page));
  }

  // With no evaluated page, OverallScore keeps its default of 0 and no division happens.
  if (site.EvaluatedPages > 0) site.OverallScore = core::RoundTo(sum / static_cast<double>(site.EvaluatedPages), 1);
  return {std::move(site), std::move(findings)};
}

core::Json ToJson(const PageGEOScore& p) {
  // A page without issues serialises "issues" as null, not as an empty array.
  core::Json issues = p.Issues.empty() ? core::Json(nullptr) : core::Json(p.Issues);
  return core::Json{{"url", p.URL},
                    {"score", p.Score},
                    {"ssr_status", p.SSRStatus},
                    {"visible_word_count", p.VisibleWordCount},
                    {"size_bytes", p.SizeBytes},
                    {"text_to_html_ratio", p.TextToHTMLRatio},
                    {"has_h1", p.HasH1},
                    {"issues", std::move(issues)}};
}

core::Json ToJson(const SiteGEOScore& s) {
  // "page_scores" is always an array, which is empty when no page was evaluated.
  core::Json pages = core::Json::array();
  for (const PageGEOScore& p : s.PageScores) pages.push_back(ToJson(p));
  return core::Json{{"overall_score", s.OverallScore},     {"evaluated_pages", s.EvaluatedPages},
                    {"healthy_pages", s.HealthyPages},     {"empty_shell_pages", s.EmptyShellPages},
                    {"thin_ssr_pages", s.ThinSSRPages},    {"low_ratio_pages", s.LowRatioPages},
                    {"page_scores", std::move(pages)}};
}

}  // namespace vantrel::audit
