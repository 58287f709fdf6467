// The analysis that runs after every crawl, completed or stopped, over what
// the crawl stored: link metrics, site-wide findings, sitemap findings and
// issue impacts.
#pragma once

#include "audit/robots_auditor.h"
#include "core/context.h"
#include "db/store.h"

namespace vantrel::crawler {

struct CrawlerConfig;
class Frontier;

void RunPostCrawlAnalysis(const core::Context& ctx, db::Store& store, const CrawlerConfig& cfg,
                          const audit::RobotsAuditor* robots, const Frontier& frontier);

}  // namespace vantrel::crawler
