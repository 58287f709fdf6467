// The analysis that runs after every crawl, completed or stopped, over what
// the crawl stored: link metrics, site-wide findings, sitemap findings and
// issue impacts.
#pragma once

#include <functional>
#include <string>

#include "audit/robots_auditor.h"
#include "core/context.h"
#include "db/store.h"

namespace vantrel::crawler {

struct CrawlerConfig;
class Frontier;

// Tells what the analysis is doing ("analysing", "fetching sitemaps: 12
// files"), so a long pass never looks like a hang.
using PhaseCallback = std::function<void(const std::string& phase)>;

// Settles click depths, writes link metrics, saves site-wide findings,
// reads the site's sitemaps (with the crawl's credentials, through its
// rate limiter, within the file and time limits of the configuration) and
// saves their findings, then writes every issue's impact. Failures are
// silent: what could not be done is left out.
void RunPostCrawlAnalysis(const core::Context& ctx, db::Store& store, const CrawlerConfig& cfg,
                          const audit::RobotsAuditor* robots, const Frontier& frontier,
                          const PhaseCallback& on_phase = nullptr);

}  // namespace vantrel::crawler
