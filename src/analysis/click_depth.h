// Click depth: how many followed links a page is from the crawl's start.
// Workers finish pages in any order, so the depth a page got when it was
// queued can exceed its shortest path; one breadth-first pass over the
// stored links settles it.
#pragma once

#include <cstdint>
#include <vector>

#include "db/edge_table.h"
#include "db/records.h"

namespace vantrel::analysis {

// The settled depth of every node, by index: the shortest path over the
// internal links from the nodes stored at depth 0 (the seed and where it
// redirected), or the stored depth when that is smaller (links found only
// by rendering are not stored as edges) or the page is not reached.
std::vector<int64_t> SettleClickDepths(const std::vector<db::CrawlNode>& nodes, const db::EdgeTable& edges);

}  // namespace vantrel::analysis
