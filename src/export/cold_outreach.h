// The cold outreach playbook: Markdown with three ready e-mail sequences
// (agency partner pitch, direct prospect pitch, day-3 follow-up) quoting a
// crawl's figures, for an agency to copy into its outreach.
#pragma once

#include <string>
#include <string_view>

#include "analysis/scorecard.h"
#include "audit/llms_txt.h"
#include "db/records.h"
#include "export/agency_brand.h"

namespace vantrel::exports {

// Every record may be null; the brand gets its defaults first. Outside
// texts are written as they are (the e-mails are meant to be pasted), but
// line breaks in them become spaces and each e-mail's fence is longer than
// any backtick run inside, so no text can end a block or start a new one.
std::string GenerateColdOutreachTemplates(std::string_view domain, const db::CrawlSummary* summary,
                                          const analysis::SiteScorecard* scorecard,
                                          const audit::LLMsTxtReport* llms_txt, const AgencyBrand& brand);

}  // namespace vantrel::exports
