// The competitor showdown: a white-labelled HTML page that sets a
// prospect's crawl against a competitor's: overall score, six pillars, a
// crawl-efficiency matrix and a 30-day action plan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/scorecard.h"
#include "core/time.h"
#include "export/agency_brand.h"

namespace vantrel::exports {

// The prepared figures of one site.
struct ShowdownSite {
  std::string Domain;
  analysis::SiteScorecard Scorecard;
  int64_t URLCount = 0;
  int64_t Status2xx = 0;       // nodes answering 200-299
  int64_t Status3xx = 0;       // 300-399
  int64_t StatusBroken = 0;    // 400 and above
  double AvgResponseMs = 0;
  bool HasLLMsTxt = false;
};

// "<leading domain> leads", or "Tied" for equal values.
std::string advString(std::string_view domain_a, std::string_view domain_b, bool higher_is_better, double a,
                      double b);
// "<domain> leads" when only that site has a manifest, else "Both Active"
// or "Both Missing".
std::string llmsAdv(bool a_has, bool b_has, std::string_view domain_a, std::string_view domain_b);

// The page; never fails. The brand gets its defaults (for the primary
// domain) first; every text from the figures or the brand is HTML-escaped.
std::string GenerateCompetitorShowdownHTML(const ShowdownSite& primary, const ShowdownSite& competitor,
                                           const AgencyBrand& brand, const core::Time& now = core::Time::Now());

}  // namespace vantrel::exports
