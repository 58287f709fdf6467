// The lead-capture grader page: a prospect's scorecard teaser with the
// fix-pack preview kept blurred until the visitor leaves a name and work
// e-mail, which the page posts as JSON to a webhook.
#pragma once

#include <string>
#include <string_view>

#include "analysis/scorecard.h"
#include "core/time.h"
#include "db/records.h"
#include "export/agency_brand.h"

namespace vantrel::exports {

// The address of the outside lookalike-competitor discovery service the
// page's footer links to (with "by" and "seed" in its query).
inline constexpr std::string_view kLookalikeDiscoveryURL = "https://lookalikes.example.com/discover";

// What the page says in place of its findings when the crawl found no
// quick win.
inline constexpr std::string_view kNoQuickWinText =
    "No quick win was found: the crawl turned up nothing whose fix would lift the score.";

// Summary and scorecard may be null (a teaser of sample figures). The
// brand gets its defaults first. The form posts to `webhook_url` only, and
// only when SafeWebhookURL accepts it and it is longer than 5 characters;
// the preview unlocks either way. Every outside text is HTML-escaped, and
// the script's data is JSON with markup characters escaped, so nothing a
// record, the brand or a visitor supplies runs as script.
std::string GenerateLeadCaptureWidgetHTML(std::string_view domain, const db::CrawlSummary* summary,
                                          const analysis::SiteScorecard* scorecard, std::string_view webhook_url,
                                          const AgencyBrand& brand, const core::Time& now = core::Time::Now());

}  // namespace vantrel::exports
