/*
 * Derives the figures the agency deliverables quote from a crawl summary and a site scorecard,
 * either of which may be null. CommonFigures gathers the URL count, the overall score and grade,
 * two named dimensions and the projected score. DeductionsByGain ranks every deduction by its
 * gain.
 */
#include "export/agency_figures.h"

#include <algorithm>

#include "core/strings.h"

namespace vantrel::exports {

ProjectedScore computeProjectedScore(const analysis::SiteScorecard* scorecard) {
  if (scorecard == nullptr) return {"A+", 100};
  double gain = 0;
  for (const auto& win : scorecard->QuickestWins) gain += win.PotentialGain;
  // When the quickest wins carry no gain, the dimensions' top deductions are summed instead.
  if (gain == 0) {
    for (const auto& dim : scorecard->Dimensions) {
      for (const auto& d : dim.TopDeductions) gain += d.PotentialGain;
    }
  }
  const double overall = scorecard->OverallScore;
  // The lift is at least three quarters of the gap to 100. Overall 60 with gain 10 gives 60 +
  // max(10, 30) = 90; overall 90 with gain 20 gives 110, which is capped at 100.
  const double projected = std::min(100.0, overall + std::max(gain, (100 - overall) * 0.75));
  return {core::LetterGrade(projected), projected};
}

int64_t AuditedURLCount(const db::CrawlSummary* summary, const analysis::SiteScorecard* scorecard) {
  // A summary with no URLs falls through to the scorecard.
  if (summary != nullptr && summary->TotalURLs > 0) return summary->TotalURLs;
  if (scorecard != nullptr) return scorecard->TotalURLs;
  return 0;
}

const analysis::DimensionScore* FindDimension(const analysis::SiteScorecard* scorecard, std::string_view id) {
  if (scorecard == nullptr) return nullptr;
  for (const auto& dim : scorecard->Dimensions) {
    if (dim.ID == id) return &dim;
  }
  return nullptr;
}

DeliverableFigures CommonFigures(const db::CrawlSummary* summary, const analysis::SiteScorecard* scorecard) {
  DeliverableFigures f;
  f.URLCount = AuditedURLCount(summary, scorecard);
  f.Overall = scorecard != nullptr ? scorecard->OverallScore : 0;
  f.Grade = scorecard != nullptr ? scorecard->OverallGrade : "N/A";
  f.Indexability = FindDimension(scorecard, "indexability");
  f.GEO = FindDimension(scorecard, "geo_ai");
  f.Projected = computeProjectedScore(scorecard);
  return f;
}

std::vector<RankedDeduction> DeductionsByGain(const analysis::SiteScorecard* scorecard) {
  std::vector<RankedDeduction> out;
  if (scorecard == nullptr) return out;
  for (const auto& dim : scorecard->Dimensions) {
    // The pointers refer into the scorecard's vectors, so they stay valid only while the scorecard
    // lives unchanged.
    for (const auto& d : dim.TopDeductions) out.push_back({&d, &dim});
  }
  std::stable_sort(out.begin(), out.end(), [](const RankedDeduction& a, const RankedDeduction& b) {
    return a.deduction->PotentialGain > b.deduction->PotentialGain;
  });
  return out;
}

}  // namespace vantrel::exports
