// The agency pages built from stored crawls: the competitor showdown and
// the lead-capture grader page, each loading its crawls' summary, nodes,
// internal edges and issues and computing the scorecard before calling
// its builder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/scorecard.h"
#include "core/context.h"
#include "core/error.h"
#include "db/records.h"
#include "db/store.h"
#include "export/agency_brand.h"

namespace vantrel::service {

// Host used when neither the summary nor any node names the site.
inline constexpr std::string_view kUnknownSiteDomain = "unknown-site.example";

// One stored crawl as the agency pages see it.
struct AgencySite {
  std::optional<db::CrawlSummary> summary;  // absent when the store gave none
  std::vector<db::CrawlNode> nodes;
  analysis::SiteScorecard scorecard;
  std::string domain;  // host of the seed URL, else of the first node, else kUnknownSiteDomain
};

// Loads the crawl (up to kAnalysisIssueLimit issues) and scores it. Load
// failures read "<verb> nodes: <cause>" (edges, issues alike); an unknown
// crawl gives an empty site.
core::Result<AgencySite> LoadAgencySite(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                                        std::string_view verb = "fetch");

// Both crawls against each other. Errors: "store not initialized" without a
// store; "load nodes for <crawl ID>: <cause>" (edges, issues alike). The
// store holds no llms.txt probe, so both sites count as having none.
core::Result<std::string> GenerateCompetitorShowdownHTMLFromStore(const core::Context& ctx, db::Store* store,
                                                                  const std::string& crawl_id,
                                                                  const std::string& competitor_crawl_id,
                                                                  const exports::AgencyBrand& brand);

// The grader page of one crawl, posting leads to `webhook_url`. Errors:
// "store not initialized"; "fetch nodes: <cause>" (edges, issues alike).
core::Result<std::string> GenerateLeadCaptureWidgetHTMLFromStore(const core::Context& ctx, db::Store* store,
                                                                 const std::string& crawl_id,
                                                                 std::string_view webhook_url,
                                                                 const exports::AgencyBrand& brand);

}  // namespace vantrel::service
