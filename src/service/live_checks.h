// Checks of a live site made at call time, each with its own client and
// time-out.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/dom_diff.h"
#include "audit/llms_txt.h"
#include "core/context.h"
#include "core/error.h"

namespace vantrel::service {

// The site's /llms.txt fetched, parsed and linted within `timeout`; absent
// when the audit gave no report (for example when the site did not answer
// in time).
std::optional<audit::LLMsTxtReport> CheckLLMsTxt(const std::string& site_url, const std::string& crawl_id,
                                                 std::chrono::milliseconds timeout);

// What a page's scripts change: the server's HTML against the DOM after
// rendering in the headless browser, with the findings of the comparison.
struct HydrationCheck {
  audit::DOMDiff diff;
  std::vector<db::AuditIssue> issues;
};

// Fetches `url` (following up to 10 redirects, 10 seconds in all, the first
// 10 MiB of the body), renders it in a headless browser of its own (closed
// before returning) and compares the two; the findings carry `crawl_id`.
// Errors, by step: "create request: ...", "fetch static HTML: ...",
// "init headless renderer: ...",
// "render dynamic page: ...", "compare DOM: ...". The context reaches the
// fetch and the render. With public_only the page is fetched only from a
// public address, and rendered only when that fetch was allowed, by a
// guarded renderer: every request of the browser (each redirect hop,
// subresources, script navigations, form posts) is fetched from public
// addresses only or refused, and the browser opens no connection itself.
core::Result<HydrationCheck> CheckJSHydration(const core::Context& ctx, const std::string& url,
                                              std::string_view crawl_id, bool public_only = false);

}  // namespace vantrel::service
