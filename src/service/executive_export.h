// The executive report of a stored crawl: its figures, link graph and
// triage from the store, and two checks of the live site made at export
// time (bot parity and llms.txt, side by side, each within its own
// time-out).
#pragma once

#include <chrono>
#include <string>

#include "audit/bot_parity.h"
#include "core/context.h"
#include "core/time.h"
#include "db/store.h"
#include "export/executive_report.h"

namespace vantrel::service {

// Each live check of the report waits at most this per request.
inline constexpr std::chrono::milliseconds kExecutiveCheckTimeout{5000};

// What the report shows of a bot parity check.
exports::ExecutiveBotParity ExecutiveParity(const audit::BotParityReport& report);

// The Markdown report. The store is read without a deadline; load failures
// leave their part of the report empty. The checks go to the first stored
// page's URL (with no page: the placeholder site when the crawl has a
// summary, else no check is made) and end with check_ctx or their
// time-out. Never fails. Safe from several threads.
std::string BuildExecutiveReport(const core::Context& check_ctx, db::Store& store, const std::string& crawl_id,
                                 std::chrono::milliseconds check_timeout = kExecutiveCheckTimeout,
                                 core::Time now = core::Time::Now());

}  // namespace vantrel::service
