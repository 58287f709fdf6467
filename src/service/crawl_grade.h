// The grade of a stored crawl as the desktop and the MCP tools give it: the
// scorecard, or, for a site that answered nothing at all, no grade and the
// seed's error instead (the form the ci report has).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/scorecard.h"
#include "core/json.h"
#include "db/records.h"
#include "service/crawl_loader.h"

namespace vantrel::service {

// The text shown in place of a grade.
inline constexpr const char* kNotGraded = "not graded";

// Set when the crawl fetched no page at all (every node failed at the
// transport level, status 0): the error of its seed (the node at depth 0,
// else the first). Absent for an empty list and for any crawl that got an
// HTTP answer, whatever its status.
std::optional<std::string> UnreachableReason(const std::vector<db::CrawlNode>& nodes);

struct CrawlGrade {
  analysis::SiteScorecard scorecard;
  std::optional<std::string> unreachable;  // see UnreachableReason
};

// The scorecard of the loaded crawl and whether its site could be reached.
CrawlGrade GradeCrawl(const std::string& crawl_id, const CrawlData& data);

// A reachable site: the scorecard's JSON as it is. An unreachable one: the
// seed's error first ("unreachable"), then the scorecard's members with no
// score (null), the grade "not graded", the build gate failed and no
// dimensions or quickest wins (a site that never answered has no
// measurements to show).
core::Json ToJson(const CrawlGrade& grade);

}  // namespace vantrel::service
