// Writes the agency deliverables of two stored crawls for the end-to-end
// tests to open in chromium: the teardown, the showdown and the outreach
// playbook with a plain brand, the same pages with hostile brand and crawl
// texts, and grader pages whose webhook must never be called.
//   vantrel_agency_pages OUT_DIR DB PRIMARY_SEED COMPETITOR_SEED
// The crawls are the latest ones whose first page starts with each seed.
#include <cstdio>
#include <fstream>
#include <string>

#include "export/cold_outreach.h"
#include "export/competitor_showdown.h"
#include "export/lead_widget.h"
#include "export/prospect_teardown.h"
#include "db/sqlite_store.h"
#include "service/agency_pages.h"

namespace {

using namespace vantrel;

// Each payload in this one text sets window.pwned to 1, whether through a script element or an
// image error handler; it also carries a double quote, an apostrophe and an ampersand. It fills
// every brand field and crawled text of the hostile pages below, so the browser has one global to
// inspect.
const char* kHostile = "<script>window.pwned=1</script><img src=x onerror=\"window.pwned=1\">\"'&";

// The file is opened in binary mode, so text goes out byte for byte and any earlier file of that
// name is truncated. The directory is not created here. The stream state after the insertion
// reports a failure either to open or to write, and that state is returned as a bool.
bool Write(const std::string& dir, const std::string& name, const std::string& text) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::string LatestCrawl(db::Store& store, const std::string& seed) {
  auto crawls = store.ListCrawls(core::Context::Background());
  // A failed listing and no match both give an empty ID, and main reports both as a missing crawl.
  if (!crawls) return "";
  for (const auto& c : *crawls) {
    if (c.SeedURL.starts_with(seed)) return c.CrawlID;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly four arguments are required. A usage error exits with 2, which keeps it apart from the
  // status 1 used for every failure at run time.
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s OUT_DIR DB PRIMARY_SEED COMPETITOR_SEED\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  auto opened = db::NewSQLiteStore(argv[2]);
  if (!opened) {
    std::fprintf(stderr, "open store: %s\n", opened.error().Message().c_str());
    return 1;
  }
  // The reference stays valid while opened lives, which is until main returns.
  db::Store& store = **opened;
  const std::string primary = LatestCrawl(store, argv[3]);
  const std::string competitor = LatestCrawl(store, argv[4]);
  if (primary.empty() || competitor.empty()) {
    std::fprintf(stderr, "no stored crawl for %s or %s\n", argv[3], argv[4]);
    return 1;
  }
  const core::Context bg = core::Context::Background();
  // The primary crawl's domain, scorecard and optional summary feed every deliverable below.
  auto site = service::LoadAgencySite(bg, store, primary);
  if (!site) {
    std::fprintf(stderr, "%s\n", site.error().Message().c_str());
    return 1;
  }
  // When the crawl has no summary, null is passed on to each generator.
  const db::CrawlSummary* summary = site->summary ? &*site->summary : nullptr;

  const exports::AgencyBrand brand{.AgencyName = "Northwind Search Partners",
                                   .ClientName = "Test Site Co",
                                   .ContactEmail = "hello@northwind.example",
                                   .BookingURL = "https://northwind.example/book"};
  // The showdown is built before any file is written, so a failure here leaves the directory
  // without any of the plain pages.
  auto showdown = service::GenerateCompetitorShowdownHTMLFromStore(bg, &store, primary, competitor, brand);
  if (!showdown) {
    std::fprintf(stderr, "%s\n", showdown.error().Message().c_str());
    return 1;
  }
  // The two null arguments are the bot-parity and llms.txt reports, which the hostile teardown
  // fills in below.
  bool ok = Write(out, "teardown.html",
                  exports::GenerateProspectTeardownHTML(site->domain, summary, &site->scorecard, nullptr, nullptr, brand));
  // The && chain stops writing after the first failed file. The one message at the end names only
  // the directory.
  ok = ok && Write(out, "showdown.html", *showdown);
  ok = ok && Write(out, "playbook.md",
                   exports::GenerateColdOutreachTemplates(site->domain, summary, &site->scorecard, nullptr, brand));
  // A site-relative webhook of five characters: the page must never post to it.
  ok = ok && Write(out, "short-webhook-grader.html",
                   exports::GenerateLeadCaptureWidgetHTML(site->domain, summary, &site->scorecard, "/hook", brand));

  // The same crawl with hostile texts wherever a brand or a crawled text lands.
  const exports::AgencyBrand hostile{.Slug = kHostile, .AgencyName = kHostile, .ClientName = kHostile,
                                     .ContactEmail = kHostile, .BookingURL = "javascript:window.pwned=1",
                                     .BookingCTAText = kHostile, .SelfServePrice = kHostile,
                                     .CheckoutURL = "javascript:window.pwned=1", .ReportURL = kHostile};
  // The scorecard is copied so that site->scorecard stays plain; the competitor side of the
  // hostile showdown uses that plain scorecard.
  analysis::SiteScorecard card = site->scorecard;
  card.OverallGrade = kHostile;
  // Each dimension gets a hostile name and grade. A hostile deduction is also inserted at the
  // front, so it is listed before the real ones.
  for (auto& dim : card.Dimensions) {
    dim.Name = kHostile;
    dim.Grade = kHostile;
    dim.TopDeductions.insert(dim.TopDeductions.begin(), {.RuleID = kHostile, .Description = kHostile,
                                                         .AffectedCount = 1, .PointsLost = 1, .PotentialGain = 9,
                                                         .Remediation = kHostile});
  }
  // This requires at least one dimension, since calling front() on an empty vector is undefined.
  // The copied deduction also becomes the first quickest win.
  card.QuickestWins.insert(card.QuickestWins.begin(), card.Dimensions.front().TopDeductions.front());
  // The file is marked as found, and its one lint error is the hostile text.
  audit::LLMsTxtReport llms{.Found = true, .LintErrors = {kHostile}};
  audit::BotParityReport parity{.Discrepancies = {kHostile}, .IsAIFriendly = false};
  // This side carries the hostile card with 3 URLs. The other side carries the plain card with 1
  // URL. Both domains are hostile.
  exports::ShowdownSite you{.Domain = kHostile, .Scorecard = card, .URLCount = 3, .Status2xx = 3};
  exports::ShowdownSite them{.Domain = kHostile, .Scorecard = site->scorecard, .URLCount = 1, .Status2xx = 1};
  ok = ok && Write(out, "hostile-teardown.html",
                   exports::GenerateProspectTeardownHTML(kHostile, summary, &card, &parity, &llms, hostile));
  ok = ok && Write(out, "hostile-showdown.html", exports::GenerateCompetitorShowdownHTML(you, them, hostile));
  ok = ok && Write(out, "hostile-grader.html",
                   exports::GenerateLeadCaptureWidgetHTML(kHostile, summary, &card, "javascript:window.pwned=1", hostile));
  (void)store.Close();
  if (!ok) {
    std::fprintf(stderr, "cannot write to %s\n", out.c_str());
    return 1;
  }
  return 0;
}
