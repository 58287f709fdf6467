/*
 * Scores a crawl on six weighted dimensions from its audit issues. Issues are grouped by rule ID,
 * skipping the crawl-budget rule. Each group is placed in a dimension by its rule ID and category,
 * and loses points by severity, scaled by the share of the site's own URLs it affects. A dimension
 * scores 100 minus its losses, and the overall score is the weighted sum. The build gate needs an
 * overall score of 75 or more and no critical issue. The five deductions with the largest weighted
 * gain become the quickest wins.
 */
#include "analysis/scorecard.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "core/strings.h"
#include "db/site_scope.h"

namespace vantrel::analysis {

namespace {

struct DimensionDef {
  const char* id;
  const char* name;
  double weight;
};

// The weights sum to 1.0, so the weighted overall score stays within 0..100. This order is the
// order of the card's dimensions, and index 0 is the fallback used by dimension_index.
constexpr std::array<DimensionDef, 6> kDimensions{{
    {"indexability", "Indexability & Crawl Health", 0.25},
    {"architecture", "Internal Link Architecture & Crawl Budget", 0.20},
    {"metadata", "On-Page Metadata & Content Uniqueness", 0.20},
    {"performance", "Server Speed & Payload Efficiency", 0.15},
    {"schema", "Structured Data & Rich Results", 0.10},
    {"geo_ai", "AI Search (GEO) & Bot Extractability", 0.10},
}};

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool ContainsAny(std::string_view s, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return Contains(s, p); });
}

bool StartsWithAny(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return s.starts_with(p); });
}

// Any severity other than critical or info, including an unknown one, costs the warning-level 5
// points.
double SeverityBasePoints(std::string_view severity) {
  if (severity == db::IssueSeverity::kCritical) return 15;
  if (severity == db::IssueSeverity::kInfo) return 1.5;
  return 5;
}

// Thresholds are inclusive: 85.0 is healthy, 84.9 needs attention, and anything below 65 is
// critical.
const char* DimensionStatus(double score) {
  if (score >= 85) return "healthy";
  if (score >= 65) return "needs_attention";
  return "critical";
}

// One rule that fired: the first finding fixes severity, category and text.
struct RuleGroup {
  std::string rule_id;
  std::string severity;
  std::string category;
  std::string message;
  int64_t count = 0;
};

}  // namespace

// The first matching test wins, so the order decides overlaps: "js_redirect" goes to geo_ai before
// the "redirect" test is reached, and "orphan_content" goes to architecture before metadata. The
// rule ID is lower-cased, but the category must match exactly. Every return value is an id in
// kDimensions.
std::string mapRuleToDimension(std::string_view rule_id, std::string_view category) {
  const std::string id = core::ToLowerASCII(rule_id);
  if (StartsWithAny(id, {"geo_", "llms_", "ai_", "js_"})) return "geo_ai";
  if (id.starts_with("schema_") || category == "schema") return "schema";
  if (ContainsAny(id, {"redirect", "link", "orphan", "depth"}) || category == "links") return "architecture";
  if (ContainsAny(id, {"title", "desc", "h1", "duplicate", "content"}) || category == "metadata") return "metadata";
  if (ContainsAny(id, {"slow", "size", "boilerplate"}) || category == "performance") return "performance";
  return "indexability";
}

std::string suggestRemediation(std::string_view rule_id) {
  static constexpr std::pair<std::string_view, std::string_view> kRemedies[] = {
      {"5xx", "Check web server error logs and upstream API gateway responses."},
      {"4xx", "Add a permanent 301 redirect or restore the missing endpoint route."},
      {"redirect_chain", "Update source links to point directly to the terminal destination URL."},
      {"redirect_loop", "Remove circular routing logic in server rewrite configuration."},
      {"duplicate_title", "Add dynamic page-specific qualifiers to <title> template tags."},
      {"duplicate_h1", "Ensure each template renders a single unique <h1> per URL."},
      {"near_duplicate", "Consolidate overlapping thin articles or set rel='canonical' to primary source."},
      {"geo_empty_shell", "Enable server-side rendering (SSR) or static pre-rendering so non-JS AI bots can parse text."},
      {"schema", "Validate JSON-LD syntax against Schema.org specifications."},
      {"orphan", "Add internal contextual links from high-authority hub pages."},
  };
  // Table order decides overlaps: "4xx_redirect_chain" gets the 4xx text because "4xx" is tested
  // before "redirect_chain".
  const std::string id = core::ToLowerASCII(rule_id);
  for (const auto& [part, text] : kRemedies) {
    if (Contains(id, part)) return std::string(text);
  }
  return "Review the affected URLs and apply the recommended technical fix.";
}

SiteScorecard ComputeSiteScorecard(const std::string& crawl_id, const std::vector<db::CrawlNode>& nodes,
                                   const std::vector<db::CrawlEdge>& /*edges*/,
                                   const std::vector<db::AuditIssue>& issues) {
  SiteScorecard card;
  card.CrawlID = crawl_id;
  // A finding's share is of the site's own URLs: external link checks are
  // not pages of the site, and must not thin out its deductions.
  card.TotalURLs = db::SiteScope(nodes).CountSiteNodes(nodes);
  // This count includes the skipped crawl-budget findings; the groups below do not.
  card.TotalIssues = static_cast<int64_t>(issues.size());

  // Group by exact rule ID, keeping the order in which rules first appear.
  int64_t critical_count = 0;
  std::vector<RuleGroup> groups;
  std::unordered_map<std::string, size_t> group_of;
  for (const db::AuditIssue& issue : issues) {
    // Where the crawl stopped says nothing of the site.
    if (issue.RuleID == db::kCrawlBudgetRule) continue;
    // Critical findings are counted one by one, not per rule, and any single one fails the build
    // gate.
    if (issue.Severity == db::IssueSeverity::kCritical) ++critical_count;
    // The index is the group's future position. A repeated rule only raises the count, keeping the
    // severity, category and message of its first finding.
    auto [it, inserted] = group_of.try_emplace(issue.RuleID, groups.size());
    if (inserted) groups.push_back({issue.RuleID, issue.Severity, issue.Category, issue.Message, 0});
    ++groups[it->second].count;
  }

  for (const DimensionDef& def : kDimensions) {
    DimensionScore d;
    d.ID = def.id;
    d.Name = def.name;
    d.Weight = def.weight;
    card.Dimensions.push_back(std::move(d));
  }
  auto dimension_index = [](const std::string& id) {
    for (size_t i = 0; i < kDimensions.size(); ++i) {
      if (id == kDimensions[i].id) return i;
    }
    // Not reached from this file, since mapRuleToDimension returns only known ids.
    return size_t{0};
  };

  // With no site URLs the divisor is 1, so any finding counts as full share after the cap at 1
  // below.
  const double node_count = card.TotalURLs == 0 ? 1.0 : static_cast<double>(card.TotalURLs);
  for (const RuleGroup& g : groups) {
    DimensionScore& dim = card.Dimensions[dimension_index(mapRuleToDimension(g.rule_id, g.category))];
    const double share = std::min(1.0, static_cast<double>(g.count) / node_count);
    ScoreDeduction d;
    d.RuleID = g.rule_id;
    d.Description = g.message;
    d.AffectedCount = g.count;
    // Points are base × (1 + 2 × share). A critical rule on 10 of 40 URLs has share 0.25 and loses
    // 15 × 1.5 = 22.5 points; in the indexability dimension its gain is 22.5 × 0.25 → 5.6. At full
    // share, critical loses 45, warning 15 and info 4.5.
    d.PointsLost = std::min(45.0, core::RoundTo(SeverityBasePoints(g.severity) * (1 + 2 * share), 1));
    d.PotentialGain = core::RoundTo(d.PointsLost * dim.Weight, 1);
    d.Remediation = suggestRemediation(g.rule_id);
    dim.TopDeductions.push_back(std::move(d));
    ++dim.FailedChecks;
  }

  double overall = 0;
  for (DimensionScore& dim : card.Dimensions) {
    double lost = 0;
    for (const ScoreDeduction& d : dim.TopDeductions) lost += d.PointsLost;
    // The score is floored at zero, e.g. three critical rules at full share lose 135 points and
    // score 0.
    dim.Score = core::RoundTo(std::max(0.0, 100 - lost), 1);
    dim.Grade = core::LetterGrade(dim.Score);
    dim.Status = DimensionStatus(dim.Score);
    // The sort runs after the sum, so the score is unaffected. stable_sort keeps first-appearance
    // order among equal losses, and the wins below take each dimension's deductions in this order.
    std::stable_sort(dim.TopDeductions.begin(), dim.TopDeductions.end(),
                     [](const ScoreDeduction& a, const ScoreDeduction& b) { return a.PointsLost > b.PointsLost; });
    overall += dim.Weight * dim.Score;
    card.QuickestWins.insert(card.QuickestWins.end(), dim.TopDeductions.begin(), dim.TopDeductions.end());
  }
  card.OverallScore = core::RoundTo(overall, 1);
  card.OverallGrade = core::LetterGrade(card.OverallScore);
  // The gate needs both conditions; a single critical finding fails it even at a score of 100.
  card.BuildGatePassed = card.OverallScore >= 75 && critical_count == 0;

  // Ties in gain keep dimension order, then loss order, so the cut to five is deterministic.
  std::stable_sort(card.QuickestWins.begin(), card.QuickestWins.end(),
                   [](const ScoreDeduction& a, const ScoreDeduction& b) { return a.PotentialGain > b.PotentialGain; });
  if (card.QuickestWins.size() > 5) card.QuickestWins.resize(5);
  return card;
}

core::Json ToJson(const ScoreDeduction& d) {
  return core::Json{{"rule_id", d.RuleID},           {"description", d.Description},
                    {"affected_count", d.AffectedCount}, {"points_lost", d.PointsLost},
                    {"potential_gain", d.PotentialGain}, {"remediation", d.Remediation}};
}

core::Json ToJson(const DimensionScore& d) {
  core::Json deductions = core::Json::array();
  for (const ScoreDeduction& x : d.TopDeductions) deductions.push_back(ToJson(x));
  return core::Json{{"id", d.ID},
                    {"name", d.Name},
                    {"weight", d.Weight},
                    {"score", d.Score},
                    {"grade", d.Grade},
                    {"status", d.Status},
                    {"passed_checks", d.PassedChecks},
                    {"failed_checks", d.FailedChecks},
                    {"top_deductions", std::move(deductions)}};
}

// "dimensions" follows kDimensions order, and "quickest_wins" holds at most five deductions.
core::Json ToJson(const SiteScorecard& s) {
  core::Json dims = core::Json::array();
  for (const DimensionScore& d : s.Dimensions) dims.push_back(ToJson(d));
  core::Json wins = core::Json::array();
  for (const ScoreDeduction& d : s.QuickestWins) wins.push_back(ToJson(d));
  return core::Json{{"crawl_id", s.CrawlID},
                    {"overall_score", s.OverallScore},
                    {"overall_grade", s.OverallGrade},
                    {"build_gate_passed", s.BuildGatePassed},
                    {"total_urls", s.TotalURLs},
                    {"total_issues", s.TotalIssues},
                    {"dimensions", std::move(dims)},
                    {"quickest_wins", std::move(wins)}};
}

}  // namespace vantrel::analysis
