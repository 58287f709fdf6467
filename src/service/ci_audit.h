// The figures of the ci audit for one finished crawl: summary, issue
// counts, scorecard, GEO score, crawl budget and the site's /llms.txt.
#pragma once

#include <string>

#include "core/context.h"
#include "db/store.h"
#include "export/ci_report.h"

namespace vantrel::service {

// Reads what the report needs from the store and checks the live
// /llms.txt of `site_url`. Never fails: a read that fails leaves its part
// empty (a missing summary becomes one with the crawl ID and seed only).
exports::CIReportInput BuildCIAudit(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                                    const std::string& site_url);

}  // namespace vantrel::service
