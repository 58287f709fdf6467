// The App's exports: each returns one text for the front end to save or
// copy, built by its export builder from a stored crawl (or two).
#include <nlohmann/json.hpp>

#include "analysis/migration_mapper.h"
#include "app/application.h"
#include "audit/ai_grounding.h"
#include "audit/llms_txt.h"
#include "core/strings.h"
#include "crawler/sitemap.h"
#include "export/cold_outreach.h"
#include "export/dev_report.h"
#include "export/llm_fix_pack.h"
#include "export/management_slide.h"
#include "export/prospect_teardown.h"
#include "service/agency_pages.h"
#include "service/agency_pitch.h"
#include "service/crawl_grade.h"
#include "service/crawl_loader.h"
#include "service/dataset_export.h"
#include "service/executive_export.h"
#include "service/site_url.h"

namespace vantrel::app {

namespace {

// The same once-built background context, shared by every store read in this file.
const core::Context& Bg() {
  static const core::Context ctx = core::Context::Background();
  return ctx;
}

// The scorecard a deliverable may show: none for a site that answered
// nothing, which has no measurements to grade (the scorecard tab says "not
// graded" for it).
const analysis::SiteScorecard* Shown(const analysis::SiteScorecard& card, const std::vector<db::CrawlNode>& nodes) {
  return service::UnreachableReason(nodes) ? nullptr : &card;
}

}  // namespace

// Copies the five strings into the brand unchecked; empty values pass through as they are.
exports::AgencyBrand App::brandOf(const std::string& agencyName, const std::string& clientName,
                                  const std::string& contactEmail, const std::string& bookingURL,
                                  const std::string& reportURL) {
  exports::AgencyBrand brand;
  brand.AgencyName = agencyName;
  brand.ClientName = clientName;
  brand.ContactEmail = contactEmail;
  brand.BookingURL = bookingURL;
  brand.ReportURL = reportURL;
  return brand;
}

core::Result<std::string> App::ExportExecutiveReport(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  // The report builder gets live_.first together with the store and does its own loading.
  return service::BuildExecutiveReport(live_.first, **store, crawlID);
}

core::Result<std::string> App::ExportDeveloperReport(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto data = service::LoadCrawlData(Bg(), **store, crawlID);
  if (!data) return core::Fail(data.error());
  // The scorecard is always computed, but Shown passes it on only when the site answered
  // something.
  const analysis::SiteScorecard card = analysis::ComputeSiteScorecard(crawlID, data->nodes, data->edges, data->issues);
  return exports::GenerateDeveloperActionReport(Shown(card, data->nodes), data->nodes, data->edges, data->issues);
}

// Reuses GetLLMFixPack, so it loads the same data and fails in the same cases.
core::Result<std::string> App::ExportLLMFixPrompt(const std::string& crawlID) {
  auto pack = GetLLMFixPack(crawlID);
  if (!pack) return core::Fail(pack.error());
  return exports::FormatLLMFixPrompt(*pack);
}

core::Result<std::string> App::ExportManagementSlideHTML(const std::string& baselineID,
                                                         const std::string& currentID) {
  // The report is a local value, and the generator gets its address only for this call.
  auto report = feedbackLoop(baselineID, currentID);
  if (!report) return core::Fail(report.error());
  return exports::GenerateManagementSlideHTML(&*report);
}

core::Result<std::string> App::ExportManagementSlideMarkdown(const std::string& baselineID,
                                                             const std::string& currentID) {
  // Built from the same feedbackLoop report as the HTML slide, rendered as Markdown.
  auto report = feedbackLoop(baselineID, currentID);
  if (!report) return core::Fail(report.error());
  return exports::GenerateManagementSlideMarkdown(&*report);
}

core::Result<std::string> App::ExportProspectTeardownHTML(const std::string& crawlID, const std::string& agencyName,
                                                          const std::string& clientName,
                                                          const std::string& contactEmail,
                                                          const std::string& bookingURL,
                                                          const std::string& reportURL) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto pitch = service::LoadAgencyPitch(Bg(), **store, crawlID);
  if (!pitch) return core::Fail(pitch.error());
  // Optional parts of the pitch go in as null pointers when absent, and the fourth slot is always
  // null here.
  return exports::GenerateProspectTeardownHTML(
      pitch->domain, pitch->summary ? &*pitch->summary : nullptr, Shown(pitch->scorecard, pitch->data.nodes), nullptr,
      pitch->llms_txt ? &*pitch->llms_txt : nullptr, brandOf(agencyName, clientName, contactEmail, bookingURL, reportURL));
}

core::Result<std::string> App::ExportColdOutreachEmail(const std::string& crawlID, const std::string& agencyName,
                                                       const std::string& clientName,
                                                       const std::string& contactEmail,
                                                       const std::string& bookingURL, const std::string& reportURL) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  auto pitch = service::LoadAgencyPitch(Bg(), **store, crawlID);
  if (!pitch) return core::Fail(pitch.error());
  // Takes the same pitch pieces as the teardown, minus its always-null slot.
  return exports::GenerateColdOutreachTemplates(
      pitch->domain, pitch->summary ? &*pitch->summary : nullptr, Shown(pitch->scorecard, pitch->data.nodes),
      pitch->llms_txt ? &*pitch->llms_txt : nullptr, brandOf(agencyName, clientName, contactEmail, bookingURL, reportURL));
}

core::Result<std::string> App::ExportLeadCaptureWidgetHTML(const std::string& crawlID, const std::string& agencyName,
                                                           const std::string& clientName,
                                                           const std::string& contactEmail,
                                                           const std::string& bookingURL,
                                                           const std::string& reportURL,
                                                           const std::string& webhookURL) {
  // The generator checks for the store itself.
  if (store_) {
    if (auto known = requireCrawl(crawlID); !known) return core::Fail(known.error());
  }
  // When store_ is set, the crawl ID must be known first. Without a store, the null pointer from
  // get() goes to the generator unchecked here.
  return service::GenerateLeadCaptureWidgetHTMLFromStore(
      Bg(), store_.get(), crawlID, webhookURL, brandOf(agencyName, clientName, contactEmail, bookingURL, reportURL));
}

core::Result<std::string> App::ExportCompetitorShowdownHTML(const std::string& crawlID,
                                                            const std::string& competitorCrawlID,
                                                            const std::string& agencyName,
                                                            const std::string& clientName,
                                                            const std::string& contactEmail,
                                                            const std::string& bookingURL,
                                                            const std::string& reportURL) {
  // Both IDs are checked only when a store exists; otherwise the null store goes straight to the
  // generator.
  if (store_) {
    if (auto known = requireCrawl(crawlID); !known) return core::Fail(known.error());
    if (auto known = requireCrawl(competitorCrawlID); !known) return core::Fail(known.error());
  }
  return service::GenerateCompetitorShowdownHTMLFromStore(
      Bg(), store_.get(), crawlID, competitorCrawlID,
      brandOf(agencyName, clientName, contactEmail, bookingURL, reportURL));
}

core::Result<std::string> App::ExportCleanSitemapXML(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  return crawler::GenerateCleanSitemapXML(Bg(), *store, crawlID);
}

// Streams the crawl as JSON through the sink.
core::Status App::StreamCrawlJSON(const std::string& crawlID, const service::ByteSink& sink) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  return service::WriteCrawlJSON(Bg(), **store, crawlID, sink);
}

core::Result<std::string> App::ExportCrawlJSON(const std::string& crawlID) {
  std::string out;
  // Buffers the streamed JSON into one string, failing when the stream fails.
  if (auto st = StreamCrawlJSON(crawlID, service::StringSink(out)); !st) return core::Fail(st.error());
  return out;
}

core::Status App::StreamIssuesCSV(const std::string& crawlID, const service::ByteSink& sink) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  // The export is capped at kExportIssueLimit issues.
  return service::WriteIssuesCSV(Bg(), **store, crawlID, sink, kExportIssueLimit);
}

core::Result<std::string> App::ExportEntityGroundingHTML(const std::string& crawlID) {
  auto pack = GetAIGroundingPack(crawlID);
  if (!pack) return core::Fail(pack.error());
  // Only the entity grounding page is kept from the pack, and it is moved out rather than copied.
  return std::move(pack->EntityGroundingHTML);
}

core::Result<std::string> App::ExportLLMsFullTxt(const std::string& crawlID) {
  auto pack = GetAIGroundingPack(crawlID);
  if (!pack) return core::Fail(pack.error());
  // As with the grounding page, the one text is moved out of the pack.
  return std::move(pack->LLMsFullTxt);
}

core::Result<std::string> App::GenerateLLMsTxt(const std::string& crawlID) {
  auto store = requireCrawl(crawlID);
  if (!store) return core::Fail(store.error());
  std::optional<db::CrawlSummary> summary;
  // A missing summary does not fail the call; SiteURL falls back on the loaded nodes.
  if (auto got = (*store)->GetSummary(Bg(), crawlID)) summary = std::move(*got);
  auto data = service::LoadCrawlData(Bg(), **store, crawlID, service::kNodes);
  if (!data) return core::Fail(data.error());
  return audit::GenerateLLMsTxt("", "", service::SiteURL(summary, data->nodes), data->nodes);
}

core::Result<std::string> App::ExportMigrationRules(const std::string& oldCrawlID, const std::string& newCrawlID,
                                                    const std::string& format) {
  auto map = GenerateMigrationRedirectMap(oldCrawlID, newCrawlID);
  if (!map) return core::Fail(map.error());
  // The format is trimmed and lower-cased before it is matched, so " HTAccess " selects the Apache
  // rules. Anything unmatched, the empty string included, gives nginx rules, and MigrationFileName
  // in app_methods.cpp names the file by the same aliases.
  const std::string f = core::ToLowerASCII(core::TrimSpace(format));
  if (f == "cf" || f == "csv" || f == "cloudflare") return analysis::GenerateCloudflareCSV(*map);
  if (f == "caddy" || f == "caddyfile") return analysis::GenerateCaddyRedirects(*map);
  if (f == "apache" || f == "htaccess" || f == ".htaccess") return analysis::GenerateApacheHtaccess(*map);
  return analysis::GenerateNginxRedirects(*map);
}

}  // namespace vantrel::app
