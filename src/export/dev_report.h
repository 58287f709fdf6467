// The developer action report: one crawl as a Markdown work order for an
// engineering team, organised by who fixes what. The scorecard by
// dimension, then four parts: server errors, missing routes and redirect
// chains (with a ready Next.js redirect module) for back end and DevOps;
// broken links grouped by the shared component that carries them for the
// front end; metadata defects grouped by route directory for the templates;
// pages that are empty without JavaScript for rendering.
//
// Crawled text (URLs, anchors, messages) is escaped with core/markdown.h:
// code spans through MarkdownCode, running text through MarkdownInline, the
// redirect module behind a MarkdownFence, so no page can add a row, a link
// or live HTML to the report.
//
// Pure and safe to call from any thread.
#pragma once

#include <string>
#include <vector>

#include "analysis/scorecard.h"
#include "db/records.h"

namespace vantrel::exports {

// Rows a table of pages shows before its overflow row.
inline constexpr size_t kDevReportPageRows = 10;
// Rows the broken-link table shows before its overflow row.
inline constexpr size_t kDevReportLinkGroupRows = 15;
// A 200, indexable page with fewer visible words than this is an empty
// shell to crawlers that run no JavaScript.
inline constexpr int64_t kEmptyShellWords = 50;

// scorecard may be null: the report then goes from its title straight to
// the first part. edges are the crawl's internal links and redirects.
// Never fails.
std::string GenerateDeveloperActionReport(const analysis::SiteScorecard* scorecard,
                                          const std::vector<db::CrawlNode>& nodes,
                                          const std::vector<db::CrawlEdge>& edges,
                                          const std::vector<db::AuditIssue>& issues);

}  // namespace vantrel::exports
