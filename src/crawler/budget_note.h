// What a crawl says when it stopped at one of its budgets: the site's own
// URLs (`MaxURLs`) or the checks of external links. The same words reach
// the progress record, the stored finding and, through it, every report.
#pragma once

#include <optional>
#include <string>

#include "crawler/config.h"
#include "crawler/frontier.h"
#include "db/records.h"

namespace vantrel::crawler {

// Empty when neither budget turned a URL away; otherwise one sentence per
// budget that did, with the budget and how many distinct URLs it left out.
std::string BudgetNote(const FrontierConfig& cfg, const FrontierStats& stats);

// The finding db::kCrawlBudgetRule about the seed (category "indexability", severity "info"),
// with the note as its details; none when the note is empty.
std::optional<db::AuditIssue> BudgetFinding(const CrawlerConfig& cfg, const FrontierStats& stats);

}  // namespace vantrel::crawler
