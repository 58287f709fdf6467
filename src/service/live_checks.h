// Checks of a live site made at call time, each with its own client and
// time-out.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "audit/llms_txt.h"

namespace vantrel::service {

// The site's /llms.txt fetched, parsed and linted within `timeout`; absent
// when the audit gave no report (for example when the site did not answer
// in time).
std::optional<audit::LLMsTxtReport> CheckLLMsTxt(const std::string& site_url, const std::string& crawl_id,
                                                 std::chrono::milliseconds timeout);

}  // namespace vantrel::service
