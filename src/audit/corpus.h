// The site-wide audit: findings about a finished crawl as a whole that no
// single page shows (shared titles, descriptions and headings, exact and
// near-duplicate content, redirect chains and loops, links to redirects and
// errors, canonicals to non-indexable pages or back and forth, orphans).
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "audit/link_results.h"
#include "db/edge_table.h"
#include "db/records.h"

namespace vantrel::audit {

// Receives findings in the order they are made.
using FindingsOut = std::function<void(std::vector<db::AuditIssue>&&)>;

// Pure apart from reading the clock once; never fails. Nodes in stored row
// order, internal edges in stored order, link results keyed by URL. Hands
// the findings to `out` in chunks of `chunk` (the last one may be smaller).
void AuditCorpus(std::string_view crawl_id, const std::vector<db::CrawlNode>& nodes, const db::EdgeTable& edges,
                 const LinkResults& link_results, const FindingsOut& out, size_t chunk);
// All findings at once.
std::vector<db::AuditIssue> AuditCorpus(std::string_view crawl_id, const std::vector<db::CrawlNode>& nodes,
                                        const db::EdgeTable& edges, const LinkResults& link_results);
// The same over edge records.
std::vector<db::AuditIssue> AuditCorpus(std::string_view crawl_id, const std::vector<db::CrawlNode>& nodes,
                                        const std::vector<db::CrawlEdge>& edges, const LinkResults& link_results);

}  // namespace vantrel::audit
