// Figures the agency deliverables share: the projected score after fixes,
// the audited URL count, the dimensions they quote and every deduction
// ranked by what its fix gains.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/scorecard.h"
#include "db/records.h"

namespace vantrel::exports {

struct ProjectedScore {
  std::string Grade;
  double Score = 0;  // not rounded
};

// Without a scorecard ("A+", 100). Otherwise the overall score plus the
// larger of the quickest wins' gains (or, when they sum to 0, every
// deduction's gain) and three quarters of the distance to 100, capped at
// 100, with its letter grade.
ProjectedScore computeProjectedScore(const analysis::SiteScorecard* scorecard);

// The summary's TotalURLs, else the scorecard's, else 0.
int64_t AuditedURLCount(const db::CrawlSummary* summary, const analysis::SiteScorecard* scorecard);

// The dimension with that ID, or null.
const analysis::DimensionScore* FindDimension(const analysis::SiteScorecard* scorecard, std::string_view id);

// Every deduction of every dimension, highest PotentialGain first; equal
// gains keep dimension order, so the first one wins ties.
// The values both deliverables quote. Without a scorecard the overall
// score is 0, the grade "N/A" and both dimensions are null.
struct DeliverableFigures {
  int64_t URLCount = 0;
  double Overall = 0;
  std::string Grade;
  const analysis::DimensionScore* Indexability = nullptr;  // "indexability"
  const analysis::DimensionScore* GEO = nullptr;           // "geo_ai"
  ProjectedScore Projected;
};
DeliverableFigures CommonFigures(const db::CrawlSummary* summary, const analysis::SiteScorecard* scorecard);

struct RankedDeduction {
  const analysis::ScoreDeduction* deduction;
  const analysis::DimensionScore* dimension;  // the one it belongs to
};
std::vector<RankedDeduction> DeductionsByGain(const analysis::SiteScorecard* scorecard);

}  // namespace vantrel::exports
