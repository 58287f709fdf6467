// Site scorecard: one crawl's findings condensed into six weighted
// dimensions, an overall 0..100 score with a letter grade, a build gate for
// CI pipelines and the deductions whose repair lifts the score most.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "db/records.h"

namespace vantrel::analysis {

// One rule that fired, and what it costs its dimension.
struct ScoreDeduction {
  std::string RuleID;
  std::string Description;  // message of the rule's first finding
  int64_t AffectedCount = 0;
  double PointsLost = 0;
  double PotentialGain = 0;  // overall points a full fix recovers
  std::string Remediation;
};

struct DimensionScore {
  std::string ID;
  std::string Name;
  double Weight = 0;
  double Score = 0;
  std::string Grade;
  std::string Status;  // "healthy", "needs_attention" or "critical"
  int64_t PassedChecks = 0;
  int64_t FailedChecks = 0;
  std::vector<ScoreDeduction> TopDeductions;  // highest PointsLost first
};

struct SiteScorecard {
  std::string CrawlID;
  double OverallScore = 0;
  std::string OverallGrade;
  bool BuildGatePassed = false;
  int64_t TotalURLs = 0;    // the site's own URLs (db::SiteScope): every share's denominator
  int64_t TotalIssues = 0;  // every issue record passed in
  std::vector<DimensionScore> Dimensions;     // always six, fixed order
  std::vector<ScoreDeduction> QuickestWins;  // at most five, highest gain first
};

// Never fails. Of the nodes only the number of the site's own counts; the
// edges are part of the signature for callers that hold them, no figure
// depends on them. The finding db::kCrawlBudgetRule deducts nothing.
SiteScorecard ComputeSiteScorecard(const std::string& crawl_id, const std::vector<db::CrawlNode>& nodes,
                                   const std::vector<db::CrawlEdge>& edges, const std::vector<db::AuditIssue>& issues);

// The dimension ID a rule's deduction lands in.
std::string mapRuleToDimension(std::string_view rule_id, std::string_view category);
// One-line remedy for a rule.
std::string suggestRemediation(std::string_view rule_id);

core::Json ToJson(const ScoreDeduction& d);
core::Json ToJson(const DimensionScore& d);
core::Json ToJson(const SiteScorecard& s);

}  // namespace vantrel::analysis
