// The prospect teardown: a one-page, self-contained HTML scorecard of a
// prospect's site, white-labelled with the agency's brand, for the agency
// to host at its report link.
#pragma once

#include <string>
#include <string_view>

#include "analysis/scorecard.h"
#include "audit/bot_parity.h"
#include "audit/llms_txt.h"
#include "core/time.h"
#include "db/records.h"
#include "export/agency_brand.h"

namespace vantrel::exports {

// Every record may be null. The brand gets its defaults (DefaultAgencyBrand)
// first; every text from a record or the brand is HTML-escaped, and the
// booking link is one SafeLinkURL accepts. `now` gives the date line.
std::string GenerateProspectTeardownHTML(std::string_view domain, const db::CrawlSummary* summary,
                                         const analysis::SiteScorecard* scorecard,
                                         const audit::BotParityReport* bot_parity,
                                         const audit::LLMsTxtReport* llms_txt, const AgencyBrand& brand,
                                         const core::Time& now = core::Time::Now());

}  // namespace vantrel::exports
