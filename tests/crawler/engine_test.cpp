// Real crawls of small sites served on 127.0.0.1, into a real store.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "crawler/engine.h"
#include "db/sqlite_store.h"
#include "support/fixture_server.h"
#include "support/test_site.h"

using namespace vantrel;
using namespace vantrel::crawler;
using namespace std::chrono_literals;
using vantrel::testing::FixtureRequest;
using vantrel::testing::FixtureResponse;
using vantrel::testing::FixtureServer;
using vantrel::testing::TempDir;
using vantrel::testing::TestSite;

namespace {

const core::Context bg = core::Context::Background();

std::string Page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><title>" + title +
         "</title><meta name=\"description\" content=\"A page about " + title +
         "\"></head><body><main><h1>" + title + "</h1>" + body + "</main></body></html>";
}

struct Crawl {
  TempDir dir;
  std::unique_ptr<db::SQLiteStore> store = std::move(*db::SQLiteStore::Open(dir.File("crawl.db")));
  std::vector<CrawlProgress> progress;
  std::mutex mu;
  int post_crawl_runs = 0;

  CrawlerConfig Config(const std::string& seed) {
    CrawlerConfig cfg = DefaultCrawlerConfig();
    cfg.CrawlID = "crawl_test";
    cfg.SeedURL = seed;
    cfg.Concurrency = 4;
    cfg.FrontierConfig.RequestsPerSecond = 0;
    return cfg;
  }
  std::unique_ptr<CrawlerEngine> Engine(const CrawlerConfig& cfg) {
    auto e = NewCrawlerEngine(cfg, store.get(), [this](const CrawlProgress& p) {
      std::lock_guard lock(mu);
      progress.push_back(p);
    });
    EXPECT_TRUE(e) << (e ? "" : e.error().Message());
    (*e)->SetPostCrawlHook([this](const core::Context&, db::Store&, const CrawlerConfig&, const audit::RobotsAuditor*,
                                  const Frontier&, const PhaseCallback&) { ++post_crawl_runs; });
    return std::move(*e);
  }
  std::vector<db::CrawlNode> Nodes() { return *store->GetAllNodes(bg, "crawl_test"); }
  std::optional<db::CrawlNode> Node(const std::string& url) { return *store->GetNodeByURL(bg, "crawl_test", url); }
  std::vector<db::AuditIssue> Issues() { return store->QueryIssues(bg, {.CrawlID = "crawl_test", .Limit = 100000})->items; }
  size_t Reports() {
    std::lock_guard lock(mu);
    return progress.size();
  }
  CrawlProgress Last() {
    std::lock_guard lock(mu);
    return progress.empty() ? CrawlProgress{} : progress.back();
  }
};

// The same server reached by name instead of address: another host.
std::string ByName(const FixtureServer& s, const std::string& path) {
  return "http://localhost:" + std::to_string(s.Port()) + path;
}

// A small site: pages, a redirect, an error, a PDF, an external link.
void BuildSite(FixtureServer& site, FixtureServer& other) {
  site.Handle("/", [&](const FixtureRequest&) {
    return FixtureResponse::Html(Page("Home", "<nav><a href=\"/a\">A</a> <a href=\"/b\">B</a></nav>"
                                              "<p><a href=\"/b\">B again</a> <a rel=\"nofollow\" href=\"/c\">C</a>"
                                              " <a href=\"/old\">Old</a> <a href=\"/missing\">Missing</a>"
                                              " <a href=\"/doc.pdf\">PDF</a> <a href=\"" +
                                              ByName(other, "/ext") + "\">Elsewhere</a></p>"));
  });
  site.Handle("/a", [](const FixtureRequest&) { return FixtureResponse::Html(Page("A", "<a href=\"/\">Home</a>")); });
  site.Handle("/b", [](const FixtureRequest&) {
    auto r = FixtureResponse::Html(Page("B", "<a href=\"/a\">A</a>"));
    r.gzip = true;
    return r;
  });
  site.Handle("/c", [](const FixtureRequest&) { return FixtureResponse::Html(Page("C", "")); });
  site.Handle("/old", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/new"); });
  site.Handle("/new", [](const FixtureRequest&) { return FixtureResponse::Html(Page("New", "")); });
  site.Handle("/doc.pdf", [](const FixtureRequest&) {
    return FixtureResponse::Text(std::string(50000, 'p'), "application/pdf");
  });
  other.Handle("/ext", [](const FixtureRequest&) { return FixtureResponse::Html(Page("Ext", "")); });
}

}  // namespace

TEST(EngineTest, CrawlsASiteIntoNodesEdgesAndIssues) {
  FixtureServer site, other;
  BuildSite(site, other);
  Crawl c;
  // The other server is reached by name, so it is another host.
  auto cfg = c.Config(site.URL("/"));
  auto engine = c.Engine(cfg);
  ASSERT_TRUE(engine->Start(bg));
  EXPECT_EQ(engine->State(), EngineState::kCompleted);
  EXPECT_EQ(c.Last().State, EngineState::kCompleted);
  EXPECT_EQ(c.post_crawl_runs, 1);

  auto nodes = c.Nodes();
  std::set<std::string> urls;
  for (const auto& n : nodes) urls.insert(n.NormalizedURL);
  EXPECT_EQ(nodes.size(), urls.size()) << "one node per URL";
  for (const char* path : {"/", "/a", "/b", "/c", "/old", "/new", "/missing", "/doc.pdf"}) {
    EXPECT_TRUE(urls.count(site.URL(path))) << path;
  }
  EXPECT_EQ(site.Hits("/b"), 1) << "a link seen twice is fetched once";
  EXPECT_EQ(site.Hits("/c"), 1) << "nofollow links are still crawled";

  auto home = c.Node(site.URL("/"));
  ASSERT_TRUE(home);
  EXPECT_EQ(home->Title, "Home");
  EXPECT_EQ(home->StatusText, "OK");
  EXPECT_TRUE(home->IsIndexable);
  EXPECT_EQ(home->Depth, 0);
  auto b = c.Node(site.URL("/b"));
  EXPECT_EQ(b->Title, "B") << "gzip bodies are decoded";
  EXPECT_EQ(b->Depth, 1);

  auto old = c.Node(site.URL("/old"));
  EXPECT_EQ(old->StatusCode, 301);
  EXPECT_FALSE(old->IsIndexable);
  EXPECT_EQ(old->IndexabilityReason, "Redirect (301 -> /new)");
  auto pdf = c.Node(site.URL("/doc.pdf"));
  EXPECT_EQ(pdf->IndexabilityReason, "Non-HTML Resource");
  EXPECT_EQ(pdf->SizeBytes, 0);
  auto missing = c.Node(site.URL("/missing"));
  EXPECT_EQ(missing->StatusCode, 404);
  EXPECT_EQ(missing->StatusText, "Not Found");
  EXPECT_EQ(missing->IndexabilityReason, "");

  auto out = *c.store->GetOutlinks(bg, "crawl_test", site.URL("/"), 100);
  int to_b = 0, external = 0;
  for (const auto& e : out) {
    to_b += e.TargetURL == site.URL("/b");
    external += !e.IsInternal;
  }
  EXPECT_EQ(to_b, 2) << "every link is an edge";
  EXPECT_EQ(external, 1);
  auto redirect = *c.store->GetOutlinks(bg, "crawl_test", site.URL("/old"), 10);
  ASSERT_EQ(redirect.size(), 1u);
  EXPECT_EQ(redirect[0].Rel, "redirect");
  EXPECT_EQ(redirect[0].AnchorText, "HTTP 301 Redirect");

  bool has_404_issue = false;
  for (const auto& i : c.Issues()) has_404_issue |= i.URL == site.URL("/missing");
  EXPECT_TRUE(has_404_issue);
}

TEST(EngineTest, UnreachableSeedIsOneConnectionErrorNode) {
  Crawl c;
  auto engine = c.Engine(c.Config("http://127.0.0.1:1/"));
  ASSERT_TRUE(engine->Start(bg));
  auto nodes = c.Nodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].StatusCode, 0);
  EXPECT_EQ(nodes[0].StatusText, "Connection Error");
  EXPECT_NE(nodes[0].IndexabilityReason.find("127.0.0.1:1"), std::string::npos);
  EXPECT_EQ(c.Last().ErrorCount, 1);
  EXPECT_EQ(c.Last().CrawledCount, 1);
  EXPECT_EQ(c.Last().State, EngineState::kCompleted);
  EXPECT_EQ(c.Last().CurrentURL, "http://127.0.0.1:1/");
}

TEST(EngineTest, SeedRedirectMovesTheBase) {
  FixtureServer site;
  site.Handle("/", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/home/"); });
  site.Handle("/home/", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page("Home", "<a href=\"page\">Page</a>"));
  });
  site.Handle("/home/page", [](const FixtureRequest&) { return FixtureResponse::Html(Page("Page", "")); });
  Crawl c;
  auto engine = c.Engine(c.Config(site.URL("/")));
  ASSERT_TRUE(engine->Start(bg));
  auto home = c.Node(site.URL("/home/"));
  ASSERT_TRUE(home);
  EXPECT_EQ(home->Depth, 0) << "the seed's internal redirect target is a seed too";
  auto page = c.Node(site.URL("/home/page"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Depth, 1);
}

TEST(EngineTest, SeedRedirectToAnotherSiteKeepsTheBase) {
  FixtureServer site, other;
  site.Handle("/", [&](const FixtureRequest&) { return FixtureResponse::Redirect(302, ByName(other, "/landing")); });
  other.Handle("/landing", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page("Landing", "<a href=\"/deeper\">deeper</a>"));
  });
  Crawl c;
  auto engine = c.Engine(c.Config(site.URL("/")));
  ASSERT_TRUE(engine->Start(bg));
  auto landing = c.Node(ByName(other, "/landing"));
  ASSERT_TRUE(landing);
  EXPECT_EQ(landing->IndexabilityReason, "External URL Verification");
  EXPECT_EQ(landing->Title, "") << "external pages are checked, not read";
  EXPECT_EQ(c.Nodes().size(), 2u) << "nothing of the other site is followed";
  EXPECT_EQ(other.Hits("/deeper"), 0);
}

// A site built only by script: each page's title, heading and links exist
// only after rendering. The stored nodes carry the rendered values, the
// page-level findings are judged on them (no missing title or heading),
// and the rendered links are edges like any other, so no page is an orphan.
TEST(EngineTest, RendersScriptBuiltPagesAndFollowsInjectedLinks) {
  FixtureServer site;
  auto script_page = [](std::string title, std::string next) {
    std::string links = next.empty() ? "" : "<a href=\\\"" + next + "\\\">Next: " + next + "</a>";
    return FixtureResponse::Html(
        "<!doctype html><html lang=\"en\"><head><title></title></head><body><div id=\"root\"></div><script>"
        "document.title='" + title + " \u2013 rendered';"
        "document.getElementById('root').innerHTML='<h1>" + title + "</h1>" + links + "';"
        "</script></body></html>");
  };
  site.Handle("/", [&](const FixtureRequest&) { return script_page("Home", "/a"); });
  site.Handle("/a", [&](const FixtureRequest&) { return script_page("Page A", "/b"); });
  site.Handle("/b", [&](const FixtureRequest&) { return script_page("Page B", "/"); });
  Crawl c;
  auto cfg = c.Config(site.URL("/"));
  cfg.EnableJSRendering = true;
  auto engine = NewCrawlerEngine(cfg, c.store.get(), nullptr);  // with the post-crawl analysis: orphans
  ASSERT_TRUE(engine);
  ASSERT_TRUE((*engine)->Start(bg));

  const std::pair<const char*, const char*> pages[] = {{"/", "Home"}, {"/a", "Page A"}, {"/b", "Page B"}};
  for (const auto& [path, title] : pages) {
    SCOPED_TRACE(path);
    auto node = c.Node(site.URL(path));
    ASSERT_TRUE(node) << "links only the scripts add are crawled";
    EXPECT_EQ(node->Title, std::string(title) + " \u2013 rendered") << "an empty title is filled from the rendered page";
    EXPECT_EQ(node->H1, title);
    EXPECT_GE(node->InlinksCount, 1);
  }
  auto out = c.store->GetOutlinks(bg, "crawl_test", site.URL("/"), 10);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 1u) << "the rendered link is stored as an edge";
  EXPECT_EQ((*out)[0].TargetURL, site.URL("/a"));
  EXPECT_EQ((*out)[0].AnchorText, "Next: /a");
  EXPECT_TRUE((*out)[0].IsInternal);

  std::multiset<std::string> rules;
  for (const auto& i : c.Issues()) rules.insert(i.RuleID);
  for (const char* contradiction : {"TITLE_MISSING", "H1_MISSING", "ORPHAN_PAGE"}) {
    EXPECT_EQ(rules.count(contradiction), 0u) << contradiction;
  }
  EXPECT_EQ(rules.count("JS_INJECTED_LINKS"), 3u);
}

TEST(EngineTest, MissingBrowserLeavesTheRawResults) {
  FixtureServer site;
  site.Handle("/", [](const FixtureRequest&) {
    return FixtureResponse::Html("<html><head><title>Raw</title></head><body><div id=\"app\"></div>"
                                 "<a href=\"/next\">next</a></body></html>");
  });
  site.Handle("/next", [](const FixtureRequest&) { return FixtureResponse::Html(Page("Next", "")); });
  setenv("VANTREL_CHROME", "/nonexistent/chromium", 1);
  Crawl c;
  auto cfg = c.Config(site.URL("/"));
  cfg.EnableJSRendering = true;
  cfg.SmartHybridJS = false;
  auto engine = c.Engine(cfg);
  auto st = engine->Start(bg);
  unsetenv("VANTREL_CHROME");
  ASSERT_TRUE(st);
  auto home = c.Node(site.URL("/"));
  ASSERT_TRUE(home);
  EXPECT_EQ(home->Title, "Raw");
  EXPECT_TRUE(c.Node(site.URL("/next"))) << "raw links are still followed";
}

TEST(EngineTest, PostCrawlAnalysisCompletesTheStoredCrawl) {
  // 50 linked pages in a chain, 10 more that nothing links to; the sitemap
  // lists all 60.
  FixtureServer site;
  site.HandlePrefix("/p", [](const FixtureRequest& req) {
    int n = std::stoi(req.path.substr(2));
    std::string next = n < 49 ? "<a href=\"/p" + std::to_string(n + 1) + "\">next</a>" : "";
    return FixtureResponse::Html(Page("Page " + std::to_string(n), next));
  });
  site.Handle("/sitemap.xml", [&](const FixtureRequest&) {
    std::string xml = "<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    for (int i = 0; i < 60; ++i) xml += "<url><loc>" + site.URL("/p" + std::to_string(i)) + "</loc></url>";
    return FixtureResponse::Text(xml + "</urlset>", "application/xml");
  });
  struct Case {
    int max_urls;
    size_t nodes;
    int never_discovered;
  } cases[] = {{10, 10, 0}, {100, 50, 10}};
  for (const auto& tc : cases) {
    Crawl c;
    auto cfg = c.Config(site.URL("/p0"));
    cfg.FrontierConfig.MaxURLs = tc.max_urls;
    cfg.FrontierConfig.MaxDepth = 100;
    auto e = NewCrawlerEngine(cfg, c.store.get(), nullptr);
    ASSERT_TRUE(e);
    ASSERT_TRUE((*e)->Start(bg));
    auto nodes = c.Nodes();
    EXPECT_EQ(nodes.size(), tc.nodes);
    double max_score = 0;
    for (const auto& n : nodes) max_score = std::max(max_score, n.LinkScore);
    EXPECT_GT(max_score, 0) << "link scores are written back";
    int never_discovered = 0, with_impact = 0;
    auto issues = c.Issues();
    for (const auto& i : issues) {
      never_discovered += i.RuleID == "SITEMAP_ORPHAN_URL" && i.Message.find("never discovered") != std::string::npos;
      with_impact += i.ImpactScore > 0;
    }
    EXPECT_EQ(never_discovered, tc.never_discovered)
        << "budget " << tc.max_urls << ": a crawl cut off by its budget drops sitemap URLs it never reached";
    EXPECT_GT(with_impact, 0) << "issues get their impact scores";
  }
}

// External links found before the site's own pages neither spend the
// site's budget nor go first: every site page within the budget is
// fetched before any external check, each kind stops at its own budget,
// and the crawl says where it stopped (progress, finding, summary).
TEST(EngineTest, ExternalChecksHaveABudgetOfTheirOwn) {
  FixtureServer site;
  site.Handle("/", [&](const FixtureRequest&) {
    std::string links;
    for (int i = 0; i < 8; ++i) links += "<a href=\"" + ByName(site, "/e" + std::to_string(i)) + "\">e</a>";
    for (int i = 0; i < 5; ++i) links += "<a href=\"/p" + std::to_string(i) + "\">p</a>";
    return FixtureResponse::Html(Page("Hub page of the site", links));
  });
  site.HandlePrefix("/p", [](const FixtureRequest& req) { return FixtureResponse::Html(Page(req.path, "")); });
  site.HandlePrefix("/e", [](const FixtureRequest& req) { return FixtureResponse::Html(Page(req.path, "")); });
  Crawl c;
  auto cfg = c.Config(site.URL("/"));
  cfg.Concurrency = 1;  // one worker: the order of requests is the order of the queues
  cfg.FrontierConfig.MaxURLs = 4;  // the hub and three pages; as many external checks
  CrawlProgress last;
  auto engine = NewCrawlerEngine(cfg, c.store.get(), [&](const CrawlProgress& p) { last = p; });
  ASSERT_TRUE(engine);
  ASSERT_TRUE((*engine)->Start(bg));

  std::vector<std::string> fetched;
  for (const auto& r : site.Requests()) {
    if (r.path.starts_with("/p") || r.path.starts_with("/e")) fetched.push_back(r.path);
  }
  EXPECT_EQ(fetched, (std::vector<std::string>{"/p0", "/p1", "/p2", "/e0", "/e1", "/e2", "/e3"}));

  EXPECT_EQ(last.SiteURLsLeftOut, 2);
  EXPECT_EQ(last.ExternalChecksLeftOut, 4);
  const std::string note =
      "The crawl stopped at its budget of 4 site URLs: 2 more site URLs were found and not crawled. "
      "External link checks stopped at their budget of 4: 4 more external links were not checked.";
  EXPECT_EQ(last.BudgetNote, note);
  EXPECT_EQ(ToJson(last)["budget_note"].get<std::string>(), note);

  int findings = 0;
  for (const auto& i : c.Issues()) {
    if (i.RuleID != db::kCrawlBudgetRule) continue;
    ++findings;
    EXPECT_EQ(i.Details, note);
    EXPECT_EQ(i.Severity, "info");
  }
  EXPECT_EQ(findings, 1);
  auto sum = c.store->GetSummary(bg, "crawl_test");
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->TotalURLs, 4) << "site figures count the site's own URLs";
  EXPECT_EQ(sum->Status2xxCount, 4);
  EXPECT_EQ(sum->ExternalChecks, 4);
  EXPECT_EQ(sum->BudgetNote, note);
}

// Pages built from local files declare a file: canonical; they are not
// indexable, and a finding names why.
TEST(EngineTest, FileCanonicalIsNamedAsExternal) {
  FixtureServer site;
  site.Handle("/", [](const FixtureRequest&) {
    return FixtureResponse::Html(
        "<html lang=\"en\"><head><title>os - Miscellaneous operating system interfaces</title>"
        "<link rel=\"canonical\" href=\"file:///usr/share/doc/python3.11/html/library/os.html\"></head>"
        "<body><h1>os</h1></body></html>");
  });
  Crawl c;
  auto engine = c.Engine(c.Config(site.URL("/")));
  ASSERT_TRUE(engine->Start(bg));
  auto n = c.Node(site.URL("/"));
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->IsIndexable);
  EXPECT_EQ(n->IndexabilityReason, "Canonicalised to Another URL");
  std::vector<std::string> details;
  for (const auto& i : c.Issues()) {
    if (i.RuleID == "CANONICAL_EXTERNAL") details.push_back(i.Details);
  }
  EXPECT_EQ(details, (std::vector<std::string>{"Points canonical equity to a non-HTTP URL (scheme \"file\"): "
                                               "file:///usr/share/doc/python3.11/html/library/os.html"}));
}

TEST(EngineTest, HeaderAndPageSignalsMerge) {
  FixtureServer site;
  site.Handle("/", [&](const FixtureRequest&) {
    auto r = FixtureResponse::Html(
        "<html><head><title>T</title><meta name=\"robots\" content=\"nofollow\">"
        "<link rel=\"canonical\" href=\"" + site.URL("/canonical") + "\"></head><body>x</body></html>");
    r.headers.emplace_back("X-Robots-Tag", "noindex");
    r.headers.emplace_back("Link", "<" + site.URL("/other") + ">; rel=\"canonical\"");
    return r;
  });
  site.Handle("/big", [](const FixtureRequest&) {
    return FixtureResponse::Html("<html><head><title>Big</title></head><body>" + std::string(12 << 20, 'w') +
                                 "</body></html>");
  });
  Crawl c;
  auto cfg = c.Config(site.URL("/"));
  auto engine = c.Engine(cfg);
  ASSERT_TRUE(engine->Start(bg));
  auto n = c.Node(site.URL("/"));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->RobotsDirectives, "noindex, nofollow");
  EXPECT_EQ(n->IndexabilityReason, "Meta Noindex");
  EXPECT_EQ(n->Canonical, site.URL("/canonical"));
  EXPECT_EQ(n->CanonicalCount, 2);

  Crawl big;
  auto engine2 = big.Engine(big.Config(site.URL("/big")));
  ASSERT_TRUE(engine2->Start(bg));
  auto b = big.Node(site.URL("/big"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->SizeBytes, 10485760);
  EXPECT_EQ(b->Title, "Big");
}

TEST(EngineTest, SeedCredentialsAreSentButNeverStored) {
  // `other` is another host name; `port` is the same host on another port.
  FixtureServer site, other, port;
  std::atomic<int> authorised{0}, leaked{0};
  site.HandlePrefix("/", [&](const FixtureRequest& req) {
    if (req.Header("Authorization") == "Basic dXNlcjpzM2NyZXQ=") ++authorised;
    return FixtureResponse::Html(Page("P", "<a href=\"/x\">x</a><a href=\"" + ByName(other, "/") + "\">o</a><a href=\"" +
                                               port.URL("/p") + "\">p</a>"));
  });
  for (FixtureServer* s : {&other, &port}) {
    s->HandlePrefix("/", [&](const FixtureRequest& req) {
      if (!req.Header("Authorization").empty()) ++leaked;
      return FixtureResponse::Html(Page("O", ""));
    });
  }
  Crawl c;
  std::string seed = "http://user:s3cret@127.0.0.1:" + std::to_string(site.Port()) + "/";
  auto engine = c.Engine(c.Config(seed));
  ASSERT_TRUE(engine->Start(bg));
  EXPECT_GE(authorised.load(), 2) << "robots.txt and pages get the credentials";
  EXPECT_EQ(leaked.load(), 0) << "other hosts and other ports never see them";
  EXPECT_GE(port.Hits("/p"), 1) << "the other port was checked, without credentials";
  auto nodes = c.Nodes();
  ASSERT_FALSE(nodes.empty());
  for (const auto& n : nodes) EXPECT_EQ(n.URL.find("s3cret"), std::string::npos) << n.URL;
  auto edges = *c.store->GetAllInternalEdges(bg, "crawl_test");
  for (const auto& e : edges) EXPECT_EQ(e.SourceURL.find("user:"), std::string::npos);
}

TEST(EngineTest, SitemapsBehindTheLoginAreReadWithTheCrawlsCredentials) {
  FixtureServer site;
  site.HandlePrefix("/", [&](const FixtureRequest& req) {
    if (req.Header("Authorization") != "Basic dXNlcjpzM2NyZXQ=") {
      FixtureResponse r = FixtureResponse::Text("login required", "text/plain", 401);
      r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"staging\"");
      return r;
    }
    if (req.path == "/sitemap.xml") {
      return FixtureResponse::Text("<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><url><loc>" +
                                       site.URL("/") + "</loc></url><url><loc>" + site.URL("/unlinked") +
                                       "</loc></url></urlset>",
                                   "application/xml");
    }
    return FixtureResponse::Html(Page("Home", "<p>Welcome.</p>"));
  });
  Crawl c;
  auto cfg = c.Config("http://user:s3cret@127.0.0.1:" + std::to_string(site.Port()) + "/");
  auto engine = NewCrawlerEngine(cfg, c.store.get(), nullptr);
  ASSERT_TRUE(engine);
  ASSERT_TRUE((*engine)->Start(bg));
  bool orphan = false;
  for (const auto& i : c.Issues()) orphan |= i.RuleID == "SITEMAP_ORPHAN_URL" && i.URL == site.URL("/unlinked");
  EXPECT_TRUE(orphan) << "the protected sitemap was read";
  EXPECT_GE(site.Hits("/sitemap.xml"), 1);
}

// A site whose shortest click paths are known, with a slow page on the
// short path so that with many workers the long path is found first.
TEST(EngineTest, StoredDepthsAreShortestClickPathsWhateverTheWorkerCount) {
  FixtureServer site;
  auto link = [](const std::string& to) { return "<a href=\"" + to + "\">" + to + "</a> "; };
  site.Handle("/", [&](const FixtureRequest&) { return FixtureResponse::Html(Page("Home", link("/slow") + link("/b"))); });
  site.Handle("/slow", [&](const FixtureRequest&) {
    auto r = FixtureResponse::Html(Page("Slow", link("/x")));
    r.delay = std::chrono::milliseconds(400);
    return r;
  });
  site.Handle("/b", [&](const FixtureRequest&) { return FixtureResponse::Html(Page("B", link("/b2"))); });
  site.Handle("/b2", [&](const FixtureRequest&) { return FixtureResponse::Html(Page("B2", link("/b3"))); });
  site.Handle("/b3", [&](const FixtureRequest&) { return FixtureResponse::Html(Page("B3", link("/x"))); });
  site.Handle("/x", [&](const FixtureRequest&) { return FixtureResponse::Html(Page("X", link("/y"))); });
  site.Handle("/y", [&](const FixtureRequest&) { return FixtureResponse::Html(Page("Y", link("/z"))); });
  site.Handle("/z", [&](const FixtureRequest&) { return FixtureResponse::Html(Page("Z", "")); });
  const std::map<std::string, int64_t> shortest = {{"/", 0},  {"/slow", 1}, {"/b", 1}, {"/b2", 2}, {"/b3", 3},
                                                   {"/x", 2}, {"/y", 3},    {"/z", 4}};
  for (int workers : {1, 16}) {
    Crawl c;
    auto cfg = c.Config(site.URL("/"));
    cfg.Concurrency = workers;
    auto engine = NewCrawlerEngine(cfg, c.store.get(), nullptr);
    ASSERT_TRUE(engine);
    ASSERT_TRUE((*engine)->Start(bg));
    for (const auto& [path, depth] : shortest) {
      auto node = c.Node(site.URL(path));
      ASSERT_TRUE(node) << path;
      EXPECT_EQ(node->Depth, depth) << path << " with " << workers << " workers";
    }
  }
}

TEST(EngineTest, OverlongURLsAreRecordedNotRequested) {
  FixtureServer site;
  const std::string long_path = "/" + std::string(9000, 'a');
  site.HandlePrefix("/", [&](const FixtureRequest& req) {
    return FixtureResponse::Html(Page("Home", "<a href=\"" + long_path + "\">long</a>"));
  });
  Crawl c;
  auto engine = c.Engine(c.Config(site.URL("/")));
  ASSERT_TRUE(engine->Start(bg));
  auto node = c.Node(site.URL(long_path));
  ASSERT_TRUE(node);
  EXPECT_EQ(node->StatusCode, 0);
  EXPECT_EQ(node->IndexabilityReason, "URL too long (" + std::to_string(site.URL(long_path).size()) + " bytes)");
  for (const auto& r : site.Requests()) EXPECT_LT(r.target.size(), 8192u);
}

TEST(EngineTest, SitemapFanOutStopsAtItsLimitWithAFindingAndProgress) {
  FixtureServer site;
  site.Handle("/", [&](const FixtureRequest&) { return FixtureResponse::Html(Page("Home", "<p>Hi.</p>")); });
  site.Handle("/robots.txt", [&](const FixtureRequest&) {
    std::string robots = "User-agent: *\nAllow: /\n";
    for (int i = 0; i < 40; ++i) robots += "Sitemap: " + site.URL("/sm/" + std::to_string(i) + ".xml") + "\n";
    return FixtureResponse::Text(robots);
  });
  site.HandlePrefix("/sm/", [&](const FixtureRequest&) {
    return FixtureResponse::Text("<urlset><url><loc>" + site.URL("/") + "</loc></url></urlset>", "application/xml");
  });
  Crawl c;
  auto cfg = c.Config(site.URL("/"));
  cfg.MaxSitemapFiles = 5;
  auto engine = NewCrawlerEngine(cfg, c.store.get(), nullptr);
  ASSERT_TRUE(engine);
  std::vector<std::string> phases;
  (*engine)->SetPhaseCallback([&](const std::string& p) { phases.push_back(p); });
  ASSERT_TRUE((*engine)->Start(bg));
  int sitemap_requests = 0;
  for (const auto& r : site.Requests()) sitemap_requests += r.path.starts_with("/sm/");
  EXPECT_EQ(sitemap_requests, 5);
  std::vector<db::AuditIssue> limited;
  for (const auto& i : c.Issues()) {
    if (i.RuleID == "SITEMAP_DISCOVERY_LIMITED") limited.push_back(i);
  }
  ASSERT_EQ(limited.size(), 1u);
  EXPECT_EQ(limited[0].Severity, "info");
  EXPECT_NE(limited[0].Details.find("file limit after 5 sitemap requests (5 files read"), std::string::npos)
      << limited[0].Details;
  EXPECT_NE(std::find(phases.begin(), phases.end(), "analysing"), phases.end());
  EXPECT_NE(std::find(phases.begin(), phases.end(), "fetching sitemaps: 5 files"), phases.end());
}

TEST(EngineTest, StopPauseResumeAndDoubleStart) {
  FixtureServer site;
  // An endless site: every page links to two new ones, each answer slow.
  site.HandlePrefix("/p", [](const FixtureRequest& req) {
    int n = std::stoi(req.path.substr(2));
    auto r = FixtureResponse::Html(Page("P" + std::to_string(n), "<a href=\"/p" + std::to_string(2 * n) +
                                                                   "\">x</a><a href=\"/p" + std::to_string(2 * n + 1) +
                                                                   "\">y</a>"));
    r.delay = 20ms;
    return r;
  });
  Crawl c;
  auto cfg = c.Config(site.URL("/p1"));
  cfg.FrontierConfig.MaxURLs = 100000;
  cfg.FrontierConfig.MaxDepth = 100;
  auto engine = c.Engine(cfg);
  core::Status result;
  std::thread runner([&] { result = engine->Start(bg); });
  while (c.Last().CrawledCount < 5) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(engine->Start(bg)) << "a running engine refuses a second start";
  EXPECT_EQ(engine->Start(bg).error().Message(), "crawler is already running");

  engine->Pause();
  // Each worker finishes at most the one item it had already taken; at
  // 20 ms an item, four unpaused workers would crawl dozens meanwhile.
  for (int i = 0; i < 500 && c.Last().State != EngineState::kPaused; ++i) std::this_thread::sleep_for(10ms);
  const int64_t paused_at = c.Last().CrawledCount;  // counted after the pause began
  size_t reports = c.Reports();
  std::this_thread::sleep_for(1200ms);
  EXPECT_LE(c.Last().CrawledCount, paused_at + cfg.Concurrency + 1) << "no new items while paused";
  EXPECT_EQ(c.Last().State, EngineState::kPaused);
  EXPECT_GE(c.Reports(), reports + 2) << "progress keeps coming while paused";
  engine->Resume();
  while (c.Last().CrawledCount <= paused_at + 3) std::this_thread::sleep_for(10ms);

  engine->Pause();
  engine->Stop();  // releases the paused workers too
  runner.join();
  ASSERT_FALSE(result);
  EXPECT_TRUE(core::IsCanceled(result.error()));
  EXPECT_EQ(engine->State(), EngineState::kStopped);
  EXPECT_EQ(c.Last().State, EngineState::kStopped);
  EXPECT_EQ(c.post_crawl_runs, 1) << "a stopped crawl is still analysed";
  EXPECT_GE(c.Nodes().size(), 5u) << "the final flush wrote what was crawled";
}

// A full node buffer is written while the crawl goes on, not at its end.
// Workers go on adding nodes while that write starts, so the first write
// holds at least the 100 of a full buffer, not exactly 100. The pages past
// the 120th are held back until the watcher has seen a write (at most 10
// seconds), so the crawl cannot end before it looks.
TEST(EngineTest, FullNodeBufferFlushesAtOnce) {
  FixtureServer site;
  std::atomic<size_t> first_written{0};
  std::atomic<int> served{0};
  site.Handle("/", [](const FixtureRequest&) {
    std::string links;
    for (int i = 0; i < 149; ++i) links += "<a href=\"/n" + std::to_string(i) + "\">n</a>";
    return FixtureResponse::Html(Page("Hub", links));
  });
  site.HandlePrefix("/n", [&](const FixtureRequest& req) {
    if (++served > 120) {
      const auto until = std::chrono::steady_clock::now() + 10s;
      while (first_written == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    }
    return FixtureResponse::Html(Page(req.path, ""));
  });
  Crawl c;
  auto cfg = c.Config(site.URL("/"));
  cfg.BatchFlushPeriod = std::chrono::hours(1);  // only a full buffer or the end writes
  cfg.FrontierConfig.MaxURLs = 1000;
  auto engine = c.Engine(cfg);
  engine->SetPostCrawlHook([&](const core::Context&, db::Store&, const CrawlerConfig&, const audit::RobotsAuditor*,
                               const Frontier&, const PhaseCallback&) {});
  std::thread watcher([&] {
    while (engine->State() != EngineState::kCompleted) {
      auto sum = c.store->GetSummary(bg, "crawl_test");
      if (sum && sum->TotalURLs > 0 && first_written == 0) first_written = static_cast<size_t>(sum->TotalURLs);
      std::this_thread::sleep_for(2ms);
    }
  });
  ASSERT_TRUE(engine->Start(bg));
  watcher.join();
  EXPECT_EQ(c.Nodes().size(), 150u);
  EXPECT_GE(first_written.load(), 100u) << "the first write waits for a full buffer";
  EXPECT_LT(first_written.load(), 150u) << "a full buffer is written at once, not at the end";
}

TEST(EngineTest, TestSiteCrawlsLoseNothingAndRepeatIdentically) {
  TestSite site;
  std::set<std::string> first;
  for (int run = 0; run < 20; ++run) {
    Crawl c;
    auto cfg = c.Config(site.Seed());
    cfg.Concurrency = 10;
    auto engine = c.Engine(cfg);
    ASSERT_TRUE(engine->Start(bg));
    auto nodes = c.Nodes();
    std::set<std::string> records;
    for (const auto& n : nodes) {
      records.insert("N " + n.NormalizedURL + " " + std::to_string(n.StatusCode) + " " + n.Title + " " +
                     std::to_string(n.Depth) + " " + std::to_string(n.SizeBytes) + " " + n.IndexabilityReason);
    }
    auto edges = *c.store->GetAllInternalEdges(bg, "crawl_test");
    for (const auto& e : edges) records.insert("E " + e.SourceURL + " " + e.TargetURL + " " + e.AnchorText + " " + e.Rel);
    // Response times vary with the machine's load, and so does whether the
    // 10 MiB page crosses the slow-response threshold.
    for (const auto& i : c.Issues()) {
      if (i.RuleID != "SLOW_RESPONSE") records.insert("I " + i.URL + " " + i.RuleID + " " + i.Details);
    }
    if (run == 0) {
      // Every URL handed out became exactly one node.
      std::set<std::string> paths;
      for (const auto& n : nodes) paths.insert(n.NormalizedURL.substr(site.URL("").size()));
      EXPECT_EQ(paths.size(), nodes.size());
      for (const auto& p : TestSite::ReachablePaths()) EXPECT_TRUE(paths.count(p)) << p;
      EXPECT_EQ(paths.size(), TestSite::ReachablePaths().size());
      EXPECT_EQ(c.Node(site.URL("/huge"))->SizeBytes, 10485760);
      EXPECT_EQ(c.Node(site.URL("/reset"))->StatusCode, 0);
      EXPECT_EQ(c.Node(site.URL("/private/"))->StatusCode, 401);
      EXPECT_EQ(c.Node(site.URL("/noindex-header"))->RobotsDirectives, "noindex, nofollow");
      EXPECT_EQ(c.Node(site.URL("/canonical-header"))->Canonical, site.URL("/about"));
      EXPECT_EQ(c.Node(site.URL("/chain-2"))->IndexabilityReason, "Redirect (307 -> " + site.URL("/chain-3") + ")");
      bool blocked = false;
      for (const auto& i : c.Issues()) blocked |= i.URL == site.URL("/blog/second-post") && i.RuleID == "ROBOTS_TXT_BLOCKED";
      EXPECT_TRUE(blocked) << "the group for this crawler's own name applies";
      first = records;
    } else {
      std::vector<std::string> only_first, only_now;
      std::set_difference(first.begin(), first.end(), records.begin(), records.end(), std::back_inserter(only_first));
      std::set_difference(records.begin(), records.end(), first.begin(), first.end(), std::back_inserter(only_now));
      ASSERT_TRUE(only_first.empty() && only_now.empty())
          << "run " << run << "\nonly in run 0:\n  " << ::testing::PrintToString(only_first) << "\nonly now:\n  "
          << ::testing::PrintToString(only_now);
    }
  }
}
