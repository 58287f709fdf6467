// Small crawl graphs for the link analysis tests.
#pragma once

#include <string>
#include <vector>

#include "db/records.h"

namespace vantrel::analysis::testing {

inline db::CrawlNode Page(const std::string& url, int64_t depth, int64_t status = 200, bool indexable = true) {
  db::CrawlNode n;
  n.URL = url;
  n.NormalizedURL = url;
  n.Depth = depth;
  n.StatusCode = status;
  n.IsIndexable = indexable;
  return n;
}

// Positions: 0 body, 1 header, 2 nav, 3 main, 4 aside, 5 footer.
inline db::CrawlEdge Link(const std::string& from, const std::string& to, int64_t position = 3,
                          const std::string& rel = "", bool internal = true) {
  db::CrawlEdge e;
  e.SourceURL = from;
  e.TargetURL = to;
  e.Position = position;
  e.Rel = rel;
  e.IsInternal = internal;
  return e;
}

}  // namespace vantrel::analysis::testing
