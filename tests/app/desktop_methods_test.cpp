// The App's analyses, live checks and exports called by name through the
// method table, against a real store holding two crawls of the test site:
// each method's result, its load errors and their wrapping (a store that
// fails one call on purpose), a missing store, an unknown crawl, and the
// gateway address rule of the visibility probe.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "db/sqlite_store.h"
#include "service/crawl_runner.h"
#include "support/chat_gateway.h"
#include "support/fixture_server.h"
#include "support/test_site.h"

namespace vantrel::app {
namespace {

using vantrel::testing::ChatCall;
using vantrel::testing::ChatGateway;
using vantrel::testing::ChatReply;
using vantrel::testing::TempDir;
using vantrel::testing::TestSite;

// Background context shared by the suite-level crawl runs and the direct store calls made outside
// any App method. It is created once at namespace scope, before any test runs.
const core::Context bg = core::Context::Background();
// The one message every injected failure carries. The expected errors below are built as a
// method's own prefix plus this text and compared whole, so a method that rewords or drops the
// store's message shows up as a mismatch.
constexpr const char* kInjected = "disk I/O error (injected)";

// A real SQLite store that fails one kind of call for one crawl on demand,
// so each method's handling of a failed load can be seen.
class FaultyStore : public db::Store {
 public:
  // Takes ownership of the real SQLite store. Every call that is not intercepted is forwarded to
  // it unchanged.
  explicit FaultyStore(std::unique_ptr<db::Store> real) : real_(std::move(real)) {}
  // Left empty, it equals none of the five intercepted names, so nothing fails; the tests clear it
  // to stop injecting.
  std::string fail_call;   // "GetAllNodes", "GetAllInternalEdges", "QueryIssues", "QueryNodes", "GetSummary"
  // Compared against the crawl id argument, or against the filter's CrawlID for QueryNodes and
  // QueryIssues.
  std::string fail_crawl;  // "" fails it for every crawl

  // The writes, updates, listing, lookups and link queries are pure pass-throughs. Only
  // GetSummary, GetAllNodes, GetAllInternalEdges, QueryNodes and QueryIssues consult Fails.
  core::Status Init(const core::Context& c) override { return real_->Init(c); }
  core::Status Close() override { return real_->Close(); }
  core::Status SaveNodesBatch(const core::Context& c, const std::vector<db::CrawlNode>& n) override {
    return real_->SaveNodesBatch(c, n);
  }
  core::Status SaveEdgesBatch(const core::Context& c, const db::LinkBatch& e) override {
    return real_->SaveEdgesBatch(c, e);
  }
  core::Status SaveIssuesBatch(const core::Context& c, const std::vector<db::AuditIssue>& i) override {
    return real_->SaveIssuesBatch(c, i);
  }
  core::Status UpdateNodeMetrics(const core::Context& c, const std::string& id,
                                 const std::map<std::string, db::NodeMetrics>& m) override {
    return real_->UpdateNodeMetrics(c, id, m);
  }
  core::Status UpdateNodeDepths(const core::Context& c, const std::string& id,
                                const std::map<std::string, int64_t>& d) override {
    return real_->UpdateNodeDepths(c, id, d);
  }
  core::Status UpdateIssueImpacts(const core::Context& c, const std::string& id,
                                  const std::map<int64_t, double>& m) override {
    return real_->UpdateIssueImpacts(c, id, m);
  }
  core::Result<std::vector<db::CrawlSummary>> ListCrawls(const core::Context& c) override {
    return real_->ListCrawls(c);
  }
  core::Result<db::CrawlSummary> GetSummary(const core::Context& c, const std::string& id) override {
    // Checked before the real call, so a failing call never reaches the database and returns
    // kInjected as its whole error message.
    if (Fails("GetSummary", id)) return core::Fail(kInjected);
    return real_->GetSummary(c, id);
  }
  core::Status DeleteCrawl(const core::Context& c, const std::string& id) override { return real_->DeleteCrawl(c, id); }
  core::Result<std::vector<db::CrawlNode>> GetAllNodes(const core::Context& c, const std::string& id) override {
    if (Fails("GetAllNodes", id)) return core::Fail(kInjected);
    return real_->GetAllNodes(c, id);
  }
  core::Result<std::vector<db::CrawlEdge>> GetAllInternalEdges(const core::Context& c, const std::string& id) override {
    if (Fails("GetAllInternalEdges", id)) return core::Fail(kInjected);
    return real_->GetAllInternalEdges(c, id);
  }
  core::Result<db::PageOf<db::CrawlNode>> QueryNodes(const core::Context& c, const db::NodeFilter& f) override {
    // These filter-based calls take no separate id, so the crawl to match is read from the filter
    // itself.
    if (Fails("QueryNodes", f.CrawlID)) return core::Fail(kInjected);
    return real_->QueryNodes(c, f);
  }
  // HasCrawl is never failed, so a method can still tell a known crawl from an unknown one while
  // one of its loads is being failed.
  core::Result<bool> HasCrawl(const core::Context& c, const std::string& id) override { return real_->HasCrawl(c, id); }
  core::Result<std::optional<db::CrawlNode>> GetNodeByURL(const core::Context& c, const std::string& id,
                                                          const std::string& url) override {
    return real_->GetNodeByURL(c, id, url);
  }
  core::Result<std::vector<db::CrawlEdge>> GetInlinks(const core::Context& c, const std::string& id,
                                                      const std::string& url, int64_t limit) override {
    return real_->GetInlinks(c, id, url, limit);
  }
  core::Result<std::vector<db::CrawlEdge>> GetOutlinks(const core::Context& c, const std::string& id,
                                                       const std::string& url, int64_t limit) override {
    return real_->GetOutlinks(c, id, url, limit);
  }
  core::Result<db::PageOf<db::AuditIssue>> QueryIssues(const core::Context& c, const db::IssueFilter& f) override {
    if (Fails("QueryIssues", f.CrawlID)) return core::Fail(kInjected);
    return real_->QueryIssues(c, f);
  }
  core::Result<std::vector<db::IssueGroup>> GetIssueGroups(const core::Context& c, const std::string& id,
                                                           const std::string& severity,
                                                           const std::string& category) override {
    return real_->GetIssueGroups(c, id, severity, category);
  }
  core::Result<db::IssueStats> GetIssueStats(const core::Context& c, const std::string& id) override {
    return real_->GetIssueStats(c, id);
  }

 private:
  // Both conditions must hold. With fail_call "GetAllNodes" and fail_crawl "crawl_b", GetAllNodes
  // fails for crawl_b and passes for crawl_a, and GetSummary passes for both.
  bool Fails(std::string_view call, const std::string& crawl) const {
    return call == fail_call && (fail_crawl.empty() || fail_crawl == crawl);
  }
  // Owned here, so the real store lives exactly as long as this wrapper.
  std::unique_ptr<db::Store> real_;
};

// Two crawls of the test site (the baseline and a later one), stored once
// for the whole suite.
class DesktopMethodsTest : public ::testing::Test {
 protected:
  // Runs once before the fixture's tests. It crawls the local test site twice into one database
  // file, then closes the store so each test can open the same file afresh.
  static void SetUpTestSuite() {
    // Held as raw pointers in statics so the directory and the site outlive every test;
    // TearDownTestSuite deletes them.
    dir_ = new TempDir();
    site_ = new TestSite();
    auto store = db::NewSQLiteStore(dir_->File("vantrel.db"));
    ASSERT_TRUE(store) << store.error().Message();
    // Same seed and options for both ids, so crawl_b is a second crawl of an unchanged site. The
    // comparison checks later rely on the two crawls holding the same pages.
    for (const char* id : {"crawl_a", "crawl_b"}) {
      auto run = service::RunCrawl(bg, store->get(), {.crawl_id = id, .seed_url = site_->Seed(), .concurrency = 4,
                                                      .requests_per_second = 0});
      // Both the run and its result must be present. RunFailure supplies the message shown when
      // either is missing.
      ASSERT_TRUE(run && run->result) << service::RunFailure(run);
    }
    // Closing releases the file before each test opens its own store on it.
    ASSERT_TRUE((*store)->Close());
  }
  static void TearDownTestSuite() {
    // Deleted in reverse order of creation, so the site goes before the directory that holds the
    // database.
    delete site_;
    delete dir_;
  }

  // Each test gets a fresh store on the shared file, wrapped in FaultyStore, together with a fresh
  // App and method table. Injected failures therefore never carry over between tests.
  void SetUp() override {
    auto real = db::NewSQLiteStore(dir_->File("vantrel.db"));
    ASSERT_TRUE(real) << real.error().Message();
    auto faulty = std::make_unique<FaultyStore>(std::move(*real));
    // The raw pointer is taken before the move, because afterwards `faulty` is empty. Tests use it
    // to steer failures and to query the store directly.
    store_ = faulty.get();
    // Started with default options; the App takes ownership of the wrapped store.
    app_.startup({}, std::move(faulty));
    // Binds each method name to this App instance in methods_, which Call dispatches through.
    RegisterAppMethods(app_, methods_);
  }
  void TearDown() override { app_.shutdown(); }

  // args is a JSON array of positional arguments, and name selects the entry that
  // RegisterAppMethods put in the table.
  core::Result<core::Json> Call(const std::string& name, core::Json args) { return methods_.Call(name, args); }

  static TempDir* dir_;
  static TestSite* site_;
  App app_;
  MethodTable methods_;
  FaultyStore* store_ = nullptr;
};
TempDir* DesktopMethodsTest::dir_ = nullptr;
TestSite* DesktopMethodsTest::site_ = nullptr;

// True only when the result is a JSON string containing part. A non-string result, such as an
// object or null, gives false instead of throwing from get.
bool Has(const core::Json& text, std::string_view part) {
  return text.is_string() && text.get<std::string>().find(part) != std::string::npos;
}

// Each case calls one method by name with positional arguments and runs its own checks on the JSON
// result. The first failing call stops the test, and SCOPED_TRACE names the method.
TEST_F(DesktopMethodsTest, EveryMethodGivesItsResultForStoredCrawls) {
  const std::string seed = site_->Seed();
  const std::string about = site_->URL("/about");
  struct Case {
    const char* method;
    core::Json args;
    std::function<void(const core::Json&)> check;
  };
  // The lambdas that capture by reference use seed, about and this fixture's members. They run
  // inside the loop below, while all of these are still alive.
  const std::vector<Case> cases = {
      {"GetGraphSummary", {"crawl_a"},
       [](const core::Json& r) {
         // The test site has more than ten pages and links, so both counts must clear 10.
         EXPECT_GT(r["total_nodes"].get<int>(), 10);
         EXPECT_GT(r["total_edges"].get<int>(), 10);
       }},
      {"GetPrioritizedTriage", {"crawl_a"},
       [](const core::Json& r) {
         EXPECT_GT(r["total_issues"].get<int>(), 0);
         // Every issue must appear in the prioritized list, so the list length equals the issue
         // count.
         EXPECT_EQ(r["all_prioritized"].size(), r["total_issues"].get<size_t>());
       }},
      {"GetCrawlBudgetReport", {"crawl_a"}, [](const core::Json& r) { EXPECT_GT(r["total_crawled_urls"], 10); }},
      {"GetGEOScore", {"crawl_a"}, [](const core::Json& r) { EXPECT_GT(r["evaluated_pages"], 0); }},
      {"CompareCrawls", {"crawl_a", "crawl_b"},
       [](const core::Json& r) {
         EXPECT_EQ(r["baseline_crawl_id"], "crawl_a");
         EXPECT_EQ(r["current_crawl_id"], "crawl_b");
       }},
      {"SimulateInternalLinks", {"crawl_a", about, 3},
       [](const core::Json& r) { EXPECT_LE(r["recommendations"].size(), 3u); }},
      {"GetRedirectRemediations", {"crawl_a"},
       [](const core::Json& r) { EXPECT_GT(r["total_chains_flattened"], 0); }},
      {"GenerateMigrationRedirectMap", {"crawl_a", "crawl_b"},
       [](const core::Json& r) { EXPECT_TRUE(r.is_object()); }},
      // The groups hold exactly the pages the audit found duplicated.
      {"GetDuplicateGroups", {"crawl_a", 0, 0},
       [&](const core::Json& r) {
         // Index 0 collects the pages of groups whose kind is "exact"; index 1 collects every
         // other kind.
         std::set<std::string> grouped[2];
         for (const auto& g : r["groups"]) {
           // A group needs at least two pages to hold a duplicate.
           EXPECT_GE(g["pages"].size(), 2u);
           for (const auto& p : g["pages"]) grouped[g["kind"] == "exact" ? 0 : 1].insert(p["url"]);
         }
         const char* rules[2] = {"EXACT_DUPLICATE_CONTENT", "NEAR_DUPLICATE_CONTENT"};
         for (int k = 0; k < 2; ++k) {
           // Queried straight from store_, with no failure set, so this reads the real audit
           // output. A limit of 1000 takes every flagged page in one page of results.
           auto issues = store_->QueryIssues(core::Context::Background(),
                                             {.CrawlID = "crawl_a", .RuleID = rules[k], .Limit = 1000});
           ASSERT_TRUE(issues);
           std::set<std::string> flagged;
           for (const auto& i : issues->items) flagged.insert(i.URL);
           // Set equality checks both directions: no grouped page is missing from the audit, and
           // no flagged page is left out of a group.
           EXPECT_EQ(grouped[k], flagged) << rules[k];
         }
         // Guards against both sides being empty, which would let the equality above pass
         // trivially.
         EXPECT_FALSE(grouped[0].empty() && grouped[1].empty()) << r.dump();
         // Called with offset 0 and limit 0, the whole list comes back, so total matches the
         // number of groups returned.
         EXPECT_EQ(r["total"], r["groups"].size());
       }},
      // The Link header's canonical to /about, with the target's status.
      {"GetCanonicalisedPages", {"crawl_a", 0, 0},
       [&](const core::Json& r) {
         bool found = false;
         for (const auto& p : r["pages"]) {
           // Only the page that the test site serves with its canonical in a Link header is
           // checked; every other page is skipped.
           if (p["url"] != site_->URL("/canonical-header")) continue;
           found = true;
           EXPECT_EQ(p["canonical"], site_->URL("/about"));
           EXPECT_EQ(p["target_status"], 200);
           EXPECT_EQ(p["target_crawled"], true);
         }
         EXPECT_TRUE(found) << r.dump();
         EXPECT_EQ(r["total"], r["pages"].size());
       }},
      // Every hop with the status the crawl saw, the loop flagged, paged.
      {"GetRedirectChains", {"crawl_a", 0, 0},
       [&](const core::Json& r) {
         ASSERT_FALSE(r["chains"].empty());
         // The first chain is expected to be the /chain-1 one, with four hops.
         const core::Json& longest = r["chains"][0];
         std::vector<std::pair<std::string, int>> hops;
         for (const auto& h : longest["hops"]) hops.emplace_back(h["url"], h["status_code"]);
         // Three redirects, each with a different status, then the landing page at 200. That is
         // why max_redirects is 3: the hop count minus the final page.
         const std::vector<std::pair<std::string, int>> want = {{site_->URL("/chain-1"), 302},
                                                                {site_->URL("/chain-2"), 307},
                                                                {site_->URL("/chain-3"), 308},
                                                                {site_->URL("/contact"), 200}};
         EXPECT_EQ(hops, want);
         EXPECT_EQ(r["max_redirects"], 3);
         // The test site holds exactly one redirect loop.
         EXPECT_EQ(r["loops"], 1);
         bool loop = false;
         for (const auto& c : r["chains"]) {
           if (c["hops"][0]["url"] != site_->URL("/loop-a")) continue;
           loop = true;
           EXPECT_EQ(c["is_loop"], true);
           // A loop's hop list ends back at the URL it started from.
           EXPECT_EQ(c["hops"].back()["url"], site_->URL("/loop-a"));
         }
         EXPECT_TRUE(loop);
         EXPECT_EQ(r["total"], r["chains"].size());
         // Offset 1, limit 1 gives the same total, but only the second chain of the full list.
         auto second = Call("GetRedirectChains", {"crawl_a", 1, 1});
         ASSERT_TRUE(second);
         EXPECT_EQ((*second)["total"], r["total"]);
         ASSERT_EQ((*second)["chains"].size(), 1u);
         EXPECT_EQ((*second)["chains"][0], r["chains"][1]);
         // Offset 10 is past the end, so the page is empty while total still counts every chain.
         auto past = Call("GetRedirectChains", {"crawl_a", 10, 1000});
         ASSERT_TRUE(past);
         EXPECT_TRUE((*past)["chains"].empty());
         EXPECT_EQ((*past)["total"], r["total"]);
       }},
      {"GetAIGroundingPack", {"crawl_a"},
       [](const core::Json& r) {
         EXPECT_TRUE(r["domain"].get<std::string>().starts_with("127.0.0.1:"));
         EXPECT_TRUE(r["llms_txt"].get<std::string>().starts_with("# "));
       }},
      {"GetLLMFixPack", {"crawl_a"}, [](const core::Json& r) { EXPECT_FALSE(r["tasks"].empty()); }},
      {"AuditBotParity", {seed},
       [&](const core::Json& r) {
         // A live check against the running test site, with no stored crawl involved.
         EXPECT_EQ(r["target_url"], seed);
         EXPECT_EQ(r["responses"].size(), 4u);
         // One response per bot name, four in all, keyed by name.
         EXPECT_EQ(r["responses"]["Googlebot"]["status_code"], 200);
       }},
      // Typed without a scheme, the way a user types it: https is tried.
      {"AuditBotParity", {seed.substr(std::string("http://").size())},
       [&](const core::Json& r) { EXPECT_TRUE(r["target_url"].get<std::string>().starts_with("https://")); }},
      {"AuditLLMsTxt", {seed},
       [](const core::Json& r) {
         EXPECT_EQ(r["found"], true);
         EXPECT_EQ(r["title"], "Test Site");
       }},
      {"RunAIVisibilityProbe", {"crawl_a", "", "", "", "Brand", "", ""},
       [](const core::Json& r) {
         EXPECT_EQ(r["is_live_gateway_probe"], false);
         EXPECT_EQ(r["brand_name"], "Brand");
       }},
      {"ExportExecutiveReport", {"crawl_a"},
       [&](const core::Json& r) {
         EXPECT_TRUE(Has(r, "# Vantrel Executive SEO & AI Readiness Deliverable"));
         // The seed must appear verbatim inside backticks as the probed URL.
         EXPECT_TRUE(Has(r, "**Target Probed URL:** `" + seed + "`"));
         EXPECT_TRUE(Has(r, "**Found `/llms.txt` at:**"));
       }},
      {"ExportDeveloperReport", {"crawl_a"}, [](const core::Json& r) { EXPECT_TRUE(Has(r, "# ")); }},
      {"ExportLLMFixPrompt", {"crawl_a"}, [](const core::Json& r) { EXPECT_TRUE(Has(r, "crawl_a")); }},
      {"ExportManagementSlideHTML", {"crawl_a", "crawl_b"},
       [](const core::Json& r) { EXPECT_TRUE(Has(r, "<!DOCTYPE html>")); }},
      {"ExportManagementSlideMarkdown", {"crawl_a", "crawl_b"},
       [](const core::Json& r) { EXPECT_TRUE(Has(r, "127.0.0.1")); }},
      // The brand in the stated order: agency, client, e-mail, booking, report.
      {"ExportProspectTeardownHTML",
       {"crawl_a", "Agency One", "Client Two", "three@agency.test", "https://agency.test/book", "https://agency.test/r"},
       [](const core::Json& r) {
         // The agency name appears in the credit line, so the first argument after the crawl is
         // the agency.
         EXPECT_TRUE(Has(r, "Prepared by Agency One"));
         EXPECT_TRUE(Has(r, "Client Two"));
         EXPECT_TRUE(Has(r, "https://agency.test/book"));
       }},
      {"ExportColdOutreachEmail",
       {"crawl_a", "Agency One", "Client Two", "three@agency.test", "https://agency.test/book", "https://agency.test/r"},
       [](const core::Json& r) {
         EXPECT_TRUE(Has(r, "Agency One"));
         EXPECT_TRUE(Has(r, "https://agency.test/r"));
       }},
      {"ExportLeadCaptureWidgetHTML",
       {"crawl_a", "Agency One", "Client Two", "three@agency.test", "https://agency.test/book", "https://agency.test/r",
        "https://hooks.agency.test/lead"},
       [](const core::Json& r) {
         // The seventh argument, a webhook URL, must appear in the widget markup.
         EXPECT_TRUE(Has(r, "Agency One"));
         EXPECT_TRUE(Has(r, "https://hooks.agency.test/lead"));
       }},
      {"ExportCompetitorShowdownHTML",
       {"crawl_a", "crawl_b", "Agency One", "Client Two", "three@agency.test", "https://agency.test/book", ""},
       [](const core::Json& r) { EXPECT_TRUE(Has(r, "Agency One")); }},
      {"ExportCleanSitemapXML", {"crawl_a"},
       [&](const core::Json& r) { EXPECT_TRUE(Has(r, "<loc>" + seed + "</loc>")); }},
      {"ExportCrawlJSON", {"crawl_a"},
       [](const core::Json& r) {
         // The export is a JSON document serialised into one string, so it is parsed back before
         // its fields are checked.
         auto doc = core::ParseJSON(r.get<std::string>());
         ASSERT_TRUE(doc);
         EXPECT_EQ((*doc)["crawl_id"], "crawl_a");
         // total_nodes must equal the length of the nodes array.
         EXPECT_EQ((*doc)["total_nodes"], (*doc)["nodes"].size());
         EXPECT_EQ((*doc)["summary"]["crawl_id"], "crawl_a");
       }},
      {"ExportEntityGroundingHTML", {"crawl_a"}, [](const core::Json& r) { EXPECT_TRUE(Has(r, "<html")); }},
      {"ExportLLMsFullTxt", {"crawl_a"}, [](const core::Json& r) { EXPECT_TRUE(Has(r, "127.0.0.1")); }},
      {"GenerateLLMsTxt", {"crawl_a"}, [](const core::Json& r) { EXPECT_TRUE(Has(r, "# ")); }},
      {"ExportIssuesCSV", {"crawl_a"},
       [](const core::Json& r) { EXPECT_TRUE(Has(r, "ID,ImpactScore,Severity,Category,RuleID,URL,Message,Details\n")); }},
  };
  std::set<std::string> called;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // Each case's arguments are passed as given; no crawl id is rewritten here.
    auto result = Call(c.method, c.args);
    ASSERT_TRUE(result) << result.error().Message();
    c.check(*result);
    called.insert(c.method);
  }
  // Two crawls of the same site: the comparison and the feedback loop see
  // the same pages in both.
  auto compare = Call("CompareCrawls", {"crawl_a", "crawl_b"});
  ASSERT_TRUE(compare);
  // A second crawl of the same site adds no URLs. The method may report that as an empty array or
  // as null, and both are accepted.
  EXPECT_TRUE((*compare)["new_urls"].empty() || (*compare)["new_urls"].is_null());
}

// The third argument picks the rule format. Matching ignores case and surrounding spaces, so "
// HTAccess " picks the same banner as ".htaccess", and an empty or unrecognised word falls back to
// the default banner.
TEST_F(DesktopMethodsTest, MigrationRulesFollowTheFormatWord) {
  struct Case {
    const char* format;
    const char* banner;
  };
  // Banners are matched as substrings of the whole export, not only its first line.
  const char* kApache = "# Vantrel Production 301 Migration Map (Apache .htaccess)";
  const char* kNginx = "# Vantrel Production 301 Migration Map (Nginx)";
  const char* kCaddy = "# Vantrel Production 301 Migration Map (Caddyfile)";
  for (const Case& c : std::vector<Case>{{"  HTAccess ", kApache},
                                         {".htaccess", kApache},
                                         {"apache", kApache},
                                         {"caddy", kCaddy},
                                         {"Caddyfile", kCaddy},
                                         {"", kNginx},
                                         {"lighttpd", kNginx}}) {
    SCOPED_TRACE(c.format);
    auto rules = Call("ExportMigrationRules", {"crawl_a", "crawl_b", c.format});
    ASSERT_TRUE(rules) << rules.error().Message();
    // On a mismatch, the first 200 characters of the export are printed.
    EXPECT_TRUE(Has(*rules, c.banner)) << rules->get<std::string>().substr(0, 200);
  }
  // The three Cloudflare words give the bulk-redirect CSV, which has no
  // banner.
  for (const char* cf : {"cf", "CSV", " cloudflare"}) {
    // These words select the CSV output, which starts with no "#" banner line. A leading space and
    // upper case still select it.
    auto rules = Call("ExportMigrationRules", {"crawl_a", "crawl_b", cf});
    ASSERT_TRUE(rules);
    EXPECT_FALSE(rules->get<std::string>().starts_with("#")) << cf;
  }
}

// Each case fails one store call, for every crawl or for one named crawl. It then expects either
// the exact wrapped message or success, when the method carries on without that load.
TEST_F(DesktopMethodsTest, LoadFailuresAreWrappedAsEachMethodSays) {
  const std::string injected = kInjected;
  struct Case {
    const char* method;
    core::Json args;
    const char* fail_call;
    const char* fail_crawl;
    std::string error;  // "" when the method still succeeds
  };
  const std::vector<Case> cases = {
      {"GetGraphSummary", {"crawl_a"}, "GetAllNodes", "", injected},
      {"GetGraphSummary", {"crawl_a"}, "GetAllInternalEdges", "", injected},
      {"GetPrioritizedTriage", {"crawl_a"}, "QueryIssues", "", injected},
      {"GetPrioritizedTriage", {"crawl_a"}, "GetAllNodes", "", ""},
      {"GetPrioritizedTriage", {"crawl_a"}, "GetAllInternalEdges", "", ""},
      {"GetCrawlBudgetReport", {"crawl_a"}, "GetAllNodes", "", "fetch nodes: " + injected},
      {"GetGEOScore", {"crawl_a"}, "GetAllNodes", "", "fetch nodes: " + injected},
      {"CompareCrawls", {"crawl_a", "crawl_b"}, "GetAllNodes", "crawl_a", "load baseline nodes: " + injected},
      {"CompareCrawls", {"crawl_a", "crawl_b"}, "GetAllNodes", "crawl_b", "load current nodes: " + injected},
      {"SimulateInternalLinks", {"crawl_a", "/", 3}, "GetAllNodes", "", "fetch nodes: " + injected},
      {"SimulateInternalLinks", {"crawl_a", "/", 3}, "GetAllInternalEdges", "", "fetch edges: " + injected},
      {"GetRedirectRemediations", {"crawl_a"}, "GetAllInternalEdges", "", "fetch edges: " + injected},
      {"GenerateMigrationRedirectMap", {"crawl_a", "crawl_b"}, "GetAllNodes", "crawl_a",
       "load old crawl: " + injected},
      {"GenerateMigrationRedirectMap", {"crawl_a", "crawl_b"}, "GetAllNodes", "crawl_b",
       "load new crawl: " + injected},
      {"ExportMigrationRules", {"crawl_a", "crawl_b", "nginx"}, "GetAllNodes", "crawl_b", "load new crawl: " + injected},
      {"GetAIGroundingPack", {"crawl_a"}, "GetSummary", "", "crawl session not found"},
      {"GetAIGroundingPack", {"crawl_a"}, "GetAllNodes", "", injected},
      {"ExportLLMsFullTxt", {"crawl_a"}, "GetSummary", "", "crawl session not found"},
      {"ExportEntityGroundingHTML", {"crawl_a"}, "GetAllNodes", "", injected},
      {"GetLLMFixPack", {"crawl_a"}, "QueryIssues", "", "fetch issues: " + injected},
      {"ExportLLMFixPrompt", {"crawl_a"}, "GetAllInternalEdges", "", "fetch edges: " + injected},
      {"RunAIVisibilityProbe", {"crawl_a", "", "", "", "", "", ""}, "GetSummary", "", "crawl session not found"},
      {"RunAIVisibilityProbe", {"crawl_a", "", "", "", "", "", ""}, "GetAllNodes", "", injected},
      {"RunAIVisibilityProbe", {"crawl_a", "", "", "", "", "", ""}, "QueryIssues", "", ""},
      {"ExportDeveloperReport", {"crawl_a"}, "GetAllNodes", "", "fetch nodes: " + injected},
      {"ExportManagementSlideHTML", {"crawl_a", "crawl_b"}, "GetAllInternalEdges", "crawl_a",
       "load baseline edges: " + injected},
      {"ExportManagementSlideMarkdown", {"crawl_a", "crawl_b"}, "GetAllNodes", "crawl_b",
       "load current nodes: " + injected},
      {"ExportProspectTeardownHTML", {"crawl_a", "", "", "", "", ""}, "GetAllNodes", "", "fetch nodes: " + injected},
      {"ExportProspectTeardownHTML", {"crawl_a", "", "", "", "", ""}, "GetAllInternalEdges", "", ""},
      {"ExportColdOutreachEmail", {"crawl_a", "", "", "", "", ""}, "QueryIssues", "", ""},
      {"ExportColdOutreachEmail", {"crawl_a", "", "", "", "", ""}, "GetAllNodes", "", "fetch nodes: " + injected},
      {"ExportLeadCaptureWidgetHTML", {"crawl_a", "", "", "", "", "", ""}, "GetAllNodes", "",
       "fetch nodes: " + injected},
      {"ExportCompetitorShowdownHTML", {"crawl_a", "crawl_b", "", "", "", "", ""}, "GetAllNodes", "crawl_b",
       "load nodes for crawl_b: " + injected},
      {"ExportExecutiveReport", {"crawl_a"}, "GetAllNodes", "", ""},
      {"ExportExecutiveReport", {"crawl_a"}, "QueryIssues", "", ""},
      {"ExportCrawlJSON", {"crawl_a"}, "QueryNodes", "", injected},
      {"ExportCrawlJSON", {"crawl_a"}, "QueryIssues", "", ""},
      {"ExportCleanSitemapXML", {"crawl_a"}, "GetAllNodes", "", "get nodes: " + injected},
      {"GenerateLLMsTxt", {"crawl_a"}, "GetAllNodes", "", "fetch nodes: " + injected},
  };
  // Both fault fields are overwritten on every case, so no earlier setting leaks into the next
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " with " + c.fail_call + " failing for '" + c.fail_crawl + "'");
    store_->fail_call = c.fail_call;
    store_->fail_crawl = c.fail_crawl;
    auto result = Call(c.method, c.args);
    if (c.error.empty()) {
      // A method that tolerates this failure must still return a result.
      EXPECT_TRUE(result) << result.error().Message();
    } else {
      ASSERT_FALSE(result);
      // The whole message is compared, so both the method's prefix (e.g. "fetch nodes: ") and the
      // injected text must match exactly.
      EXPECT_EQ(result.error().Message(), c.error);
    }
  }
  // Clearing the call name stops all injection before the follow-up checks.
  store_->fail_call.clear();
  // A node list that fails to load leaves the dataset without an export,
  // while failed issues only leave its list empty.
  store_->fail_call = "QueryIssues";
  // Only QueryIssues fails here, so the node list is still loaded.
  auto json = Call("ExportCrawlJSON", {"crawl_a"});
  ASSERT_TRUE(json);
  auto doc = core::ParseJSON(json->get<std::string>());
  ASSERT_TRUE(doc);
  // The failed issues load leaves an empty issues list, while the nodes are still exported.
  EXPECT_TRUE((*doc)["issues"].empty());
  EXPECT_FALSE((*doc)["nodes"].empty());
}

// Every method of this part of the App, with the arguments it takes.
const std::vector<std::pair<const char*, core::Json>>& AllMethods() {
  // "X" marks each crawl-id slot for WithCrawl to fill in; paths, numbers, empty strings and the
  // format word stay as they are. The table is built once, on first call.
  static const std::vector<std::pair<const char*, core::Json>> kAll = {
      {"GetGraphSummary", {"X"}},
      {"GetPrioritizedTriage", {"X"}},
      {"GetCrawlBudgetReport", {"X"}},
      {"GetGEOScore", {"X"}},
      {"CompareCrawls", {"X", "X"}},
      {"SimulateInternalLinks", {"X", "/", 1}},
      {"GetRedirectRemediations", {"X"}},
      {"GetRedirectChains", {"X", 0, 0}},
      {"GetCanonicalisedPages", {"X", 0, 0}},
      {"GetDuplicateGroups", {"X", 0, 0}},
      {"GenerateMigrationRedirectMap", {"X", "X"}},
      {"GetAIGroundingPack", {"X"}},
      {"GetLLMFixPack", {"X"}},
      {"RunAIVisibilityProbe", {"X", "", "", "", "", "", ""}},
      {"ExportExecutiveReport", {"X"}},
      {"ExportDeveloperReport", {"X"}},
      {"ExportLLMFixPrompt", {"X"}},
      {"ExportManagementSlideHTML", {"X", "X"}},
      {"ExportManagementSlideMarkdown", {"X", "X"}},
      {"ExportProspectTeardownHTML", {"X", "", "", "", "", ""}},
      {"ExportColdOutreachEmail", {"X", "", "", "", "", ""}},
      {"ExportLeadCaptureWidgetHTML", {"X", "", "", "", "", "", ""}},
      {"ExportCompetitorShowdownHTML", {"X", "X", "", "", "", "", ""}},
      {"ExportCleanSitemapXML", {"X"}},
      {"ExportCrawlJSON", {"X"}},
      {"ExportEntityGroundingHTML", {"X"}},
      {"ExportLLMsFullTxt", {"X"}},
      {"GenerateLLMsTxt", {"X"}},
      {"ExportMigrationRules", {"X", "X", "nginx"}},
  };
  return kAll;
}

// args is taken by value, so the shared table stays unchanged. Every element equal to "X" becomes
// id; for example, {"X", "X", "nginx"} with "crawl_a" gives {"crawl_a", "crawl_a", "nginx"}.
core::Json WithCrawl(core::Json args, const std::string& id) {
  for (auto& a : args) {
    if (a == "X") a = id;
  }
  return args;
}

// The App is started with a null store, so every method must fail before it loads anything.
TEST(DesktopMethodsWithoutStore, EveryStoreMethodFailsWithItsMessage) {
  App app;
  app.startup({}, nullptr);
  MethodTable methods;
  RegisterAppMethods(app, methods);
  for (const auto& [name, args] : AllMethods()) {
    SCOPED_TRACE(name);
    auto result = methods.Call(name, WithCrawl(args, "crawl_a"));
    ASSERT_FALSE(result);
    const std::string_view method = name;
    // The two migration methods are expected to say "store is not initialized", while all the
    // others say "store not initialized". The exact strings are checked.
    const bool migration = method == "GenerateMigrationRedirectMap" || method == "ExportMigrationRules";
    EXPECT_EQ(result.error().Message(), migration ? "store is not initialized" : "store not initialized");
  }
  for (const char* live : {"AuditBotParity", "AuditLLMsTxt"}) {
    // Port 1 on loopback is the target. The store error is expected even from the live checks,
    // before any request is made.
    auto result = methods.Call(live, {"http://127.0.0.1:1/"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), "store not initialized");
  }
  app.shutdown();
}

// Every method is called with its crawl slots set to an id absent from the store, and the error
// must name that id.
TEST_F(DesktopMethodsTest, AnUnknownCrawlIsNotFoundInEveryMethod) {
  for (const auto& [name, args] : AllMethods()) {
    SCOPED_TRACE(name);
    auto result = Call(name, WithCrawl(args, "crawl_missing"));
    // If the call succeeds when it should not, the first 200 characters of its result are shown;
    // result-> is reached only in that case.
    ASSERT_FALSE(result) << result->dump().substr(0, 200);
    EXPECT_EQ(result.error().Message(), "crawl not found: crawl_missing");
  }
  // One of two crawls missing is enough.
  for (const char* two : {"CompareCrawls", "ExportManagementSlideHTML", "GenerateMigrationRedirectMap"}) {
    auto result = Call(two, {"crawl_a", "crawl_missing"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), "crawl not found: crawl_missing");
  }
}

TEST_F(DesktopMethodsTest, DeliverablesOfASiteThatAnsweredNothingShowNoGrade) {
  // A site that answers nothing: its one page failed to connect. (Opening
  // the store clears such crawls, so it is made here, after the opening.)
  auto run = service::RunCrawl(bg, store_, {.crawl_id = "crawl_down", .seed_url = "http://127.0.0.1:1/"});
  ASSERT_TRUE(run) << run.error().Message();
  auto graded = Call("ExportDeveloperReport", {"crawl_a"});
  auto down = Call("ExportDeveloperReport", {"crawl_down"});
  // Prints the message of whichever call failed.
  ASSERT_TRUE(graded && down) << (graded ? down.error().Message() : graded.error().Message());
  EXPECT_TRUE(Has(*graded, "**Overall Architecture Score:**"));
  // A crawl with no answered page gets no score line in the developer report.
  EXPECT_FALSE(Has(*down, "**Overall Architecture Score:**"));
  auto teardown = Call("ExportProspectTeardownHTML", {"crawl_down", "Agency One", "", "", "", ""});
  ASSERT_TRUE(teardown) << teardown.error().Message();
  // The teardown shows N/A where a grade would go.
  EXPECT_TRUE(Has(*teardown, "N/A"));
  auto outreach = Call("ExportColdOutreachEmail", {"crawl_down", "Agency One", "", "", "", ""});
  ASSERT_TRUE(outreach) << outreach.error().Message();
  EXPECT_TRUE(Has(*outreach, "(Grade N/A)"));
}

TEST_F(DesktopMethodsTest, TheVisibilityProbeSendsTheKeyOnlyToASafeGateway) {
  // The fake gateway answers every chat call with the same reply, which names the brand and a
  // link.
  ChatGateway gateway([](const ChatCall&) { return ChatReply("Brand leads the market, see https://brand.test/."); });
  // A loopback gateway over http is the user's own: the probe runs live
  // and the key reaches the gateway.
  auto live = Call("RunAIVisibilityProbe", {"crawl_a", "sk-secret", gateway.BaseURL(), "m-1", "Brand", "", ""});
  ASSERT_TRUE(live) << live.error().Message();
  EXPECT_EQ((*live)["is_live_gateway_probe"], true);
  EXPECT_EQ((*live)["model_used"], "m-1");
  // One live probe makes five chat calls to the gateway.
  ASSERT_EQ(gateway.Calls().size(), 5u);
  // The key is sent as a Bearer token in the Authorization header.
  EXPECT_EQ(gateway.Calls()[0].authorization, "Bearer sk-secret");
  // The key must not appear anywhere in the serialised result.
  EXPECT_EQ(live->dump().find("sk-secret"), std::string::npos);

  // Anywhere else only https will do; the refusal does not repeat the key.
  for (const char* base : {"http://gateway.example/v1", "http://10.0.0.5/v1", "ftp://gateway.example/", "gateway"}) {
    SCOPED_TRACE(base);
    auto refused = Call("RunAIVisibilityProbe", {"crawl_a", "sk-secret", base, "", "", "", ""});
    ASSERT_FALSE(refused);
    // One fixed message for every refused address, which never includes the key.
    EXPECT_EQ(refused.error().Message(),
              "the AI gateway address must be an https URL (http only on a loopback address)");
  }
  // Without a key nothing is sent, so any address is left alone.
  auto simulated = Call("RunAIVisibilityProbe", {"crawl_a", "", "http://gateway.example/v1", "", "", "", ""});
  ASSERT_TRUE(simulated) << simulated.error().Message();
  EXPECT_EQ((*simulated)["is_live_gateway_probe"], false);
  // The count is still 5, so the simulated probe made no further calls to the fake gateway.
  EXPECT_EQ(gateway.Calls().size(), 5u);
}

}  // namespace
}  // namespace vantrel::app
