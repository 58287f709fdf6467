#include "crawler/post_crawl.h"

namespace vantrel::crawler {

void RunPostCrawlAnalysis(const core::Context&, db::Store&, const CrawlerConfig&, const audit::RobotsAuditor*,
                          const Frontier&) {
  // The link metrics, site-wide audit, sitemap audit and triage are not
  // built yet; a crawl currently ends with what its workers stored.
}

}  // namespace vantrel::crawler
