// What the agency's pitch deliverables (the prospect teardown and the cold
// outreach playbook) say about a stored crawl: its figures and scorecard,
// and whether the live site publishes an llms.txt, checked within a short
// time so an unanswering site does not hold up the export.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "analysis/scorecard.h"
#include "audit/llms_txt.h"
#include "core/context.h"
#include "core/error.h"
#include "db/records.h"
#include "db/store.h"
#include "service/crawl_loader.h"

namespace vantrel::service {

// The llms.txt check of a pitch: the context and every request end after
// this.
inline constexpr std::chrono::milliseconds kPitchLLMsTxtTimeout{1500};

struct AgencyPitch {
  std::optional<db::CrawlSummary> summary;  // absent when the store gave none
  CrawlData data;
  analysis::SiteScorecard scorecard;
  std::string site_url;                     // SiteURL of the crawl
  std::string domain;                       // SiteDomain of site_url
  std::optional<audit::LLMsTxtReport> llms_txt;  // absent when the check gave no report
};

// Loads the crawl (the nodes must load: "fetch nodes: <cause>"; edges and
// issues that fail to load count as none), scores it and audits the site's
// llms.txt within llms_timeout. Safe from several threads.
core::Result<AgencyPitch> LoadAgencyPitch(const core::Context& ctx, db::Store& store, const std::string& crawl_id,
                                          std::chrono::milliseconds llms_timeout = kPitchLLMsTxtTimeout);

}  // namespace vantrel::service
