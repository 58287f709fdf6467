// The tools over a real store: argument reading, required arguments,
// failure texts of the store reads, and the shape of the results.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mcp/mcp.h"
#include "mcp/store_fixture.h"
#include "mcp/tools.h"

namespace vantrel::mcp {
namespace {

using nlohmann::ordered_json;

// One background context shared by every call and store operation in this file.
const core::Context bg = core::Context::Background();

// A 200, indexable page whose URL doubles as its normalized URL, with a fixed title, H1 and
// description.
db::CrawlNode Node(const std::string& crawl, const std::string& url, int64_t depth = 1) {
  db::CrawlNode n;
  n.CrawlID = crawl;
  n.URL = url;
  n.NormalizedURL = url;
  n.StatusCode = 200;
  n.StatusText = "OK";
  n.Title = "Running shoes for trail running";
  n.H1 = "Trail running shoes";
  n.MetaDescription = "Trail running shoes tested on rocky trail runs";
  n.Depth = depth;
  n.IsIndexable = true;
  return n;
}

// Every issue is the same TITLE_TOO_LONG metadata rule; only crawl, URL, impact and severity vary,
// with warning by default.
db::AuditIssue Issue(const std::string& crawl, const std::string& url, double impact,
                     const char* severity = db::IssueSeverity::kWarning) {
  db::AuditIssue i;
  i.CrawlID = crawl;
  i.URL = url;
  i.Category = db::IssueCategory::kMetadata;
  i.Severity = severity;
  i.RuleID = "TITLE_TOO_LONG";
  i.Message = "Title is too long";
  i.ImpactScore = impact;
  return i;
}

// The single text item of a tools/call result and its isError flag; Json parses the text.
struct Answer {
  std::string text;
  bool is_error = false;
  ordered_json Json() const { return ordered_json::parse(text); }
};

class ToolsTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    server_ = NewMCPServer(store_.get());
  }

  // Sends tools/call with id 1 straight to ProcessRequest, without line framing, and expects a
  // result, not a JSON-RPC error. On a missing result it returns an empty Answer so the test can
  // go on.
  Answer Call(const std::string& name, ordered_json arguments = ordered_json::object()) {
    JSONRPCRequest request{"2.0", 1, "tools/call", ordered_json{{"name", name}, {"arguments", std::move(arguments)}}};
    auto response = server_->ProcessRequest(bg, request);
    EXPECT_TRUE(response && response->result && !response->error);
    if (!response || !response->result) return {};
    const auto& result = *response->result;
    EXPECT_EQ(result["content"].size(), 1u);
    EXPECT_EQ(result["content"][0]["type"], "text");
    return {result["content"][0]["text"], result["isError"]};
  }

  // Crawl "site" of https://shop.test: a home page and `pages` more, linked
  // from home, with `issues_per_page` issues on each.
  void SaveSite(const std::string& crawl, int pages, int issues_per_page, core::Time created = core::Time::Now()) {
    // Home is the first node at depth 0; the p pages are at depth 1.
    std::vector<db::CrawlNode> nodes{Node(crawl, "https://shop.test:8443/", 0)};
    for (int i = 0; i < pages; ++i) nodes.push_back(Node(crawl, "https://shop.test:8443/p" + std::to_string(i)));
    for (auto& n : nodes) n.CreatedAt = created;
    std::vector<db::CrawlEdge> edges;
    std::vector<db::AuditIssue> issues;
    // One internal edge from home to each other page: home holds every outlink and each page has
    // one inlink.
    for (size_t i = 1; i < nodes.size(); ++i) {
      edges.push_back({.CrawlID = crawl, .SourceURL = nodes[0].URL, .TargetURL = nodes[i].URL, .IsInternal = true});
    }
    // Impacts are node index plus k: with 2 issues per page node i gets i and i+1, so 59 pages
    // give impacts 0 to 60.
    for (size_t i = 0; i < nodes.size(); ++i) {
      for (int k = 0; k < issues_per_page; ++k) issues.push_back(Issue(crawl, nodes[i].URL, static_cast<double>(i + k)));
    }
    ASSERT_TRUE(store_->SaveNodesBatch(bg, nodes));
    ASSERT_TRUE(store_->SaveEdgesBatch(bg, edges));
    ASSERT_TRUE(store_->SaveIssuesBatch(bg, issues));
  }

  std::unique_ptr<MCPServer> server_;
};

// Required arguments are checked before anything else: an empty string or null counts as missing,
// and tools needing two ids name both even when one is given. Tool names are case-sensitive.
TEST_F(ToolsTest, RequiredArgumentsComeFirstWithTheirFixedTexts) {
  struct Case {
    const char* tool;
    ordered_json arguments;
    const char* text;
  } cases[] = {
      {"query_crawl_issues", {}, "crawl_id is required"},
      {"get_url_audit_details", {{"crawl_id", "c"}}, "crawl_id and url are required"},
      {"get_site_graph_summary", {{"crawl_id", ""}}, "crawl_id is required"},
      {"check_llm_bot_parity", {}, "url is required"},
      {"audit_llms_txt", {{"base_url", nullptr}}, "base_url is required"},
      {"start_crawl", {{"seed_url", ""}}, "seed_url is required"},
      {"compare_crawls", {{"baseline_crawl_id", "a"}}, "baseline_crawl_id and current_crawl_id are required"},
      {"audit_js_hydration", {}, "url is required"},
      {"get_site_scorecard", {}, "crawl_id is required"},
      {"get_llm_fix_pack", {}, "crawl_id is required"},
      {"verify_fixes_loop", {{"current_crawl_id", "b"}}, "baseline_crawl_id and current_crawl_id are required"},
      {"generate_ai_grounding_pack", {}, "crawl_id is required"},
      {"run_ai_visibility_probe", {{"brand_name", "Acme"}}, "crawl_id is required"},
      {"map_migration_redirects", {{"old_crawl_id", "a"}}, "old_crawl_id and new_crawl_id are required"},
      {"get_keyword_alignment", {{"url", "https://a.test/"}}, "crawl_id and url are required"},
      {"Query_Crawl_Issues", {}, "unknown tool 'Query_Crawl_Issues'"},
  };
  for (const Case& c : cases) {
    // An empty brace initializer makes a null json, so those rows send an empty object instead.
    Answer a = Call(c.tool, c.arguments.is_null() ? ordered_json::object() : c.arguments);
    EXPECT_TRUE(a.is_error) << c.tool;
    EXPECT_EQ(a.text, c.text) << c.tool;
  }
  // A refused start_crawl created nothing.
  EXPECT_TRUE(store_->ListCrawls(bg)->empty());
}

TEST(StartCrawlArgumentsTest, URLBudgetAndWorkersFollowTheArgumentRules) {
  struct Case {
    ordered_json arguments;
    int max_urls;
    int workers;
  } cases[] = {
      {ordered_json::object(), 1000, 10},
      {{{"max_urls", 20000}, {"concurrency", 64}}, 10000, 64},
      {{{"max_urls", 0}, {"concurrency", 0}}, 1000, 10},
      {{{"max_urls", -5}, {"concurrency", -1}}, 1000, 10},
      {{{"max_urls", "50"}, {"concurrency", "4"}}, 1000, 10},
      {{{"max_urls", 2.9}, {"concurrency", 1.5}}, 2, 1},
      {{{"max_urls", 0.5}, {"concurrency", 0.9}}, 1000, 10},
      {{{"max_urls", 1e300}, {"concurrency", 1e12}}, 10000, 1000},
  };
  for (const Case& c : cases) {
    ordered_json args = c.arguments;
    args["seed_url"] = "https://a.test/";
    // StartCrawlRequest works on ToolArguments alone, without a server or store, and generates an
    // id starting with crawl_.
    service::CrawlRequest request = StartCrawlRequest(ToolArguments(args));
    EXPECT_EQ(request.max_urls, c.max_urls) << c.arguments;
    EXPECT_EQ(request.concurrency, c.workers) << c.arguments;
    EXPECT_EQ(request.seed_url, "https://a.test/");
    EXPECT_TRUE(request.crawl_id.starts_with("crawl_")) << request.crawl_id;
  }
}

TEST_F(ToolsTest, QueryCrawlIssuesReadsLimitAndFilters) {
  // Home plus 59 pages is 60 nodes, two issues each, with impacts 0 through 60.
  SaveSite("c1", 59, 2);  // 120 issues
  struct Case {
    ordered_json limit;  // null: absent
    size_t count;
  } cases[] = {{nullptr, 50}, {0, 50}, {-4, 50}, {5, 5}, {5.9, 5}, {1000, 120}};
  for (const Case& c : cases) {
    ordered_json args{{"crawl_id", "c1"}};
    if (!c.limit.is_null()) args["limit"] = c.limit;
    Answer a = Call("query_crawl_issues", args);
    ASSERT_FALSE(a.is_error) << a.text;
    auto j = a.Json();
    EXPECT_EQ(j["crawl_id"], "c1");
    EXPECT_EQ(j["total_issues"], 120) << c.limit;
    EXPECT_EQ(j["count"], c.count) << c.limit;
    EXPECT_EQ(j["issues"].size(), c.count) << c.limit;
  }
  // Highest impact first, and min_impact and severity reach the store.
  auto j = Call("query_crawl_issues", {{"crawl_id", "c1"}, {"min_impact", 58.5}, {"limit", 3}}).Json();
  EXPECT_EQ(j["total_issues"], 3);  // impact 59 of the next-to-last page, 59 and 60 of the last
  EXPECT_EQ(j["issues"][0]["impact_score"], 60);
  j = Call("query_crawl_issues", {{"crawl_id", "c1"}, {"severity", "critical"}}).Json();
  EXPECT_EQ(j["total_issues"], 0);
  // With no matching issue the list is null rather than an empty array.
  EXPECT_TRUE(j["issues"].is_null());
}

TEST_F(ToolsTest, ListCrawlsKeepsTheNewestUpToTheLimit) {
  // Five crawls a minute apart: c0 oldest, c4 newest.
  for (int i = 0; i < 5; ++i) SaveSite("c" + std::to_string(i), 1, 0, core::Time::FromUnix(1700000000 + i * 60));
  // A limit of 0 returns all five crawls; 1.7 is truncated to 1.
  struct Case {
    ordered_json limit;
    std::vector<std::string> ids;
  } cases[] = {{3, {"c4", "c3", "c2"}},
               {10, {"c4", "c3", "c2", "c1", "c0"}},
               {0, {"c4", "c3", "c2", "c1", "c0"}},
               {1.7, {"c4"}}};
  for (const Case& c : cases) {
    // list_crawls answers with a bare array of crawl summaries.
    auto j = Call("list_crawls", {{"limit", c.limit}}).Json();
    std::vector<std::string> ids;
    for (const auto& s : j) ids.push_back(s["crawl_id"]);
    EXPECT_EQ(ids, c.ids) << c.limit;
  }
}

TEST_F(ToolsTest, URLDetailsKeepOnlyThatPagesIssuesAndItsLinks) {
  // 122 issues; those of /p1 (impacts 2 and 3) are far from the crawl's
  // hundred highest, and still the page's own.
  SaveSite("c1", 60, 2);
  auto j = Call("get_url_audit_details", {{"crawl_id", "c1"}, {"url", "https://shop.test:8443/p1"}}).Json();
  EXPECT_EQ(std::vector<std::string>({"node", "issues", "recent_inlinks", "recent_outlinks"}),
            std::vector<std::string>({j.begin().key(), std::next(j.begin()).key(), std::next(j.begin(), 2).key(),
                                      std::next(j.begin(), 3).key()}));
  EXPECT_EQ(j["node"]["url"], "https://shop.test:8443/p1");
  ASSERT_EQ(j["issues"].size(), 2u);
  for (const auto& i : j["issues"]) EXPECT_EQ(i["url"], "https://shop.test:8443/p1");
  ASSERT_EQ(j["recent_inlinks"].size(), 1u);
  EXPECT_EQ(j["recent_inlinks"][0]["source_url"], "https://shop.test:8443/");
  // /p1 has no outgoing edges, so its outlinks come back null.
  EXPECT_TRUE(j["recent_outlinks"].is_null());

  Answer missing = Call("get_url_audit_details", {{"crawl_id", "c1"}, {"url", "https://shop.test:8443/nope"}});
  EXPECT_TRUE(missing.is_error);
  EXPECT_EQ(missing.text, "URL 'https://shop.test:8443/nope' not found in crawl 'c1'");
  // get_keyword_alignment reports a missing URL with the same text.
  Answer keyword = Call("get_keyword_alignment", {{"crawl_id", "c1"}, {"url", "https://shop.test:8443/nope"}});
  EXPECT_EQ(keyword.text, "URL 'https://shop.test:8443/nope' not found in crawl 'c1'");
}

TEST_F(ToolsTest, GraphSummaryScorecardAndKeywordsOfAStoredCrawl) {
  // Home plus 14 pages gives 15 URLs and, at one issue each, 15 issues; the authoritative pages
  // list stops at 10.
  SaveSite("c1", 14, 1);
  auto summary = Call("get_site_graph_summary", {{"crawl_id", "c1"}}).Json();
  EXPECT_EQ(summary["summary"]["total_urls"], 15);
  EXPECT_EQ(summary["summary"]["seed_url"], "https://shop.test:8443/");
  EXPECT_EQ(summary["issues"]["total_issues"], 15);
  EXPECT_EQ(summary["top_authoritative_pages"].size(), 10u);

  auto card = Call("get_site_scorecard", {{"crawl_id", "c1"}}).Json();
  EXPECT_EQ(card["total_urls"], 15);
  EXPECT_EQ(card["total_issues"], 15);
  EXPECT_EQ(card["dimensions"].size(), 6u);
  // A crawl whose seed answered has no unreachable key.
  EXPECT_FALSE(card.contains("unreachable"));

  auto keywords = Call("get_keyword_alignment", {{"crawl_id", "c1"}, {"url", "https://shop.test:8443/p1"}}).Json();
  EXPECT_EQ(keywords["url"], "https://shop.test:8443/p1");
  EXPECT_GT(keywords["total_words"], 10);
}

TEST_F(ToolsTest, FixVerificationNamesTheSiteOrThePlaceholderHost) {
  // before has two issues per page, after one.
  SaveSite("before", 3, 2);
  SaveSite("after", 3, 1);
  // Crawls whose first page has no URL, or none with a host.
  db::CrawlNode blank = Node("blank", "");
  blank.NormalizedURL = "blank";
  db::CrawlNode hostless = Node("hostless", "not a url");
  // Both nodes go in one batch, with no edges or issues.
  ASSERT_TRUE(store_->SaveNodesBatch(bg, {blank, hostless}));
  auto j = Call("verify_fixes_loop", {{"baseline_crawl_id", "before"}, {"current_crawl_id", "after"}}).Json();
  // The domain is the host and port of the site's seed URL.
  EXPECT_EQ(j["domain"], "shop.test:8443");
  j = Call("verify_fixes_loop", {{"baseline_crawl_id", "hostless"}, {"current_crawl_id", "blank"}}).Json();
  // Neither crawl gives a host, so the fallback name example.com is used.
  EXPECT_EQ(j["domain"], "example.com");
  // The current crawl has no seed: the baseline's names the site.
  j = Call("verify_fixes_loop", {{"baseline_crawl_id", "before"}, {"current_crawl_id", "blank"}}).Json();
  EXPECT_EQ(j["domain"], "shop.test:8443");
}

TEST_F(ToolsTest, ResultsAreIndentedAndEscapeMarkup) {
  db::CrawlNode n = Node("c1", "https://shop.test:8443/", 0);
  n.Title = "Fish & <Chips>";
  ASSERT_TRUE(store_->SaveNodesBatch(bg, {n}));
  Answer a = Call("get_url_audit_details", {{"crawl_id", "c1"}, {"url", n.URL}});
  EXPECT_TRUE(a.text.starts_with("{\n  \"node\": {\n    \"id\": ")) << a.text.substr(0, 40);
  EXPECT_NE(a.text.find(R"("title": "Fish \u0026 \u003cChips\u003e")"), std::string::npos);
  EXPECT_NE(a.text.find("\n  \"issues\": [],\n"), std::string::npos);
}

TEST_F(ToolsTest, StoreFailuresCarryEachToolsContext) {
  // Once closed, every store read fails with the closed-database error.
  ASSERT_TRUE(store_->Close());
  const std::string closed = "sql: database is closed";
  struct Case {
    const char* tool;
    ordered_json arguments;
    std::string prefix;  // then the store's own text, ending in its cause
  } cases[] = {
      // Every reader of a crawl first asks whether it exists.
      {"query_crawl_issues", {{"crawl_id", "c"}}, "look up crawl: "},
      {"get_url_audit_details", {{"crawl_id", "c"}, {"url", "u"}}, "look up crawl: "},
      {"get_site_graph_summary", {{"crawl_id", "c"}}, "look up crawl: "},
      {"list_crawls", {}, "list crawls: "},
      {"compare_crawls", {{"baseline_crawl_id", "a"}, {"current_crawl_id", "b"}}, "look up crawl: "},
      {"get_site_scorecard", {{"crawl_id", "c"}}, "look up crawl: "},
      {"verify_fixes_loop", {{"baseline_crawl_id", "a"}, {"current_crawl_id", "b"}}, "look up crawl: "},
      {"generate_ai_grounding_pack", {{"crawl_id", "c"}}, "look up crawl: "},
      {"run_ai_visibility_probe", {{"crawl_id", "c"}}, "look up crawl: "},
      {"map_migration_redirects", {{"old_crawl_id", "a"}, {"new_crawl_id", "b"}}, "look up crawl: "},
      {"get_keyword_alignment", {{"crawl_id", "c"}, {"url", "u"}}, "look up crawl: "},
  };
  for (const Case& c : cases) {
    Answer a = Call(c.tool, c.arguments.is_null() ? ordered_json::object() : c.arguments);
    EXPECT_TRUE(a.is_error) << c.tool;
    EXPECT_TRUE(a.text.starts_with(c.prefix)) << c.tool << ": " << a.text;
    // The tool's prefix is followed by the store's message, which ends in the closed-database
    // text.
    if (c.prefix.ends_with(": ")) EXPECT_TRUE(a.text.ends_with(closed)) << c.tool << ": " << a.text;
  }
}


TEST_F(ToolsTest, AnUnknownCrawlIsAnErrorInEveryToolThatReadsOne) {
  // c1 exists so the two-crawl tools can pair a real crawl with the unknown one in either
  // position.
  SaveSite("c1", 2, 1);
  const ordered_json one{{"crawl_id", "nope"}};
  struct Case {
    const char* tool;
    ordered_json arguments;
  } cases[] = {
      {"query_crawl_issues", one},
      {"get_url_audit_details", {{"crawl_id", "nope"}, {"url", "https://shop.test:8443/p1"}}},
      {"get_site_graph_summary", one},
      {"compare_crawls", {{"baseline_crawl_id", "c1"}, {"current_crawl_id", "nope"}}},
      {"compare_crawls", {{"baseline_crawl_id", "nope"}, {"current_crawl_id", "c1"}}},
      {"get_site_scorecard", one},
      {"get_llm_fix_pack", one},
      {"verify_fixes_loop", {{"baseline_crawl_id", "nope"}, {"current_crawl_id", "c1"}}},
      {"verify_fixes_loop", {{"baseline_crawl_id", "c1"}, {"current_crawl_id", "nope"}}},
      {"generate_ai_grounding_pack", one},
      {"run_ai_visibility_probe", one},
      {"map_migration_redirects", {{"old_crawl_id", "nope"}, {"new_crawl_id", "c1"}}},
      {"map_migration_redirects", {{"old_crawl_id", "c1"}, {"new_crawl_id", "nope"}}},
      {"get_keyword_alignment", {{"crawl_id", "nope"}, {"url", "https://shop.test:8443/p1"}}},
  };
  for (const Case& c : cases) {
    Answer a = Call(c.tool, c.arguments);
    EXPECT_TRUE(a.is_error) << c.tool;
    // Whichever position the unknown id takes, the text names it the same way.
    EXPECT_EQ(a.text, "crawl not found: nope") << c.tool << " " << c.arguments;
  }
}

// Wrong JSON types and values outside an enum are a -32602 JSON-RPC error, not a tool result,
// naming the argument and the type seen. Extra arguments, a fractional limit and a null severity
// are accepted.
TEST_F(ToolsTest, WrongArgumentTypesAndValuesAreInvalidParamsNamingTheArgument) {
  SaveSite("c1", 2, 1);
  struct Case {
    const char* tool;
    ordered_json arguments;
    const char* message;  // empty: accepted
  } cases[] = {
      {"query_crawl_issues", {{"crawl_id", "c1"}, {"severity", "bogus"}},
       "Invalid params: severity must be one of \"critical\", \"warning\", \"info\""},
      {"query_crawl_issues", {{"crawl_id", "c1"}, {"category", "Metadata"}},
       "Invalid params: category must be one of \"indexability\", \"canonicals\", \"links\", \"metadata\", "
       "\"schema\", \"performance\""},
      {"query_crawl_issues", {{"crawl_id", "c1"}, {"limit", "5"}}, "Invalid params: limit must be an integer, not a string"},
      {"query_crawl_issues", {{"crawl_id", "c1"}, {"min_impact", true}},
       "Invalid params: min_impact must be a number, not a boolean"},
      {"query_crawl_issues", {{"crawl_id", 12}}, "Invalid params: crawl_id must be a string, not a number"},
      {"start_crawl", {{"seed_url", "http://127.0.0.1:1/"}, {"max_urls", "ten"}},
       "Invalid params: max_urls must be an integer, not a string"},
      {"start_crawl", {{"seed_url", 5}}, "Invalid params: seed_url must be a string, not a number"},
      {"list_crawls", {{"limit", ordered_json::array()}}, "Invalid params: limit must be an integer, not an array"},
      {"query_crawl_issues", {{"crawl_id", "c1"}, {"severity", "warning"}, {"limit", 2.5}, {"extra", 1}}, ""},
      {"query_crawl_issues", {{"crawl_id", "c1"}, {"severity", nullptr}}, ""},
  };
  for (const Case& c : cases) {
    JSONRPCRequest request{"2.0", 9, "tools/call", ordered_json{{"name", c.tool}, {"arguments", c.arguments}}};
    auto response = server_->ProcessRequest(bg, request);
    ASSERT_TRUE(response);
    // An empty message marks a row the tool must accept.
    if (std::string(c.message).empty()) {
      EXPECT_FALSE(response->error) << c.arguments;
      EXPECT_EQ((*response->result)["isError"], false) << c.arguments;
      continue;
    }
    ASSERT_TRUE(response->error) << c.tool << " " << c.arguments;
    EXPECT_EQ(response->error->code, kInvalidParamsCode);
    EXPECT_EQ(response->error->message, c.message);
    EXPECT_FALSE(response->result);
  }
  // The refused crawls never started.
  EXPECT_EQ(store_->ListCrawls(bg)->size(), 1u);
}

TEST_F(ToolsTest, ASiteThatAnsweredNothingIsNotGraded) {
  // Status 0 and the connection error as indexability reason make a seed that never answered.
  db::CrawlNode seed = Node("down", "http://127.0.0.1:1/", 0);
  seed.StatusCode = 0;
  seed.IsIndexable = false;
  seed.IndexabilityReason = "connect to 127.0.0.1:1: Connection refused";
  ASSERT_TRUE(store_->SaveNodesBatch(bg, {seed}));
  auto card = Call("get_site_scorecard", {{"crawl_id", "down"}}).Json();
  EXPECT_EQ(card.begin().key(), "unreachable");  // the seed's error first
  EXPECT_EQ(card["unreachable"], seed.IndexabilityReason);
  // Nothing answered, so there is no score: no dimensions or quick wins, and the build gate fails.
  EXPECT_TRUE(card["overall_score"].is_null());
  EXPECT_EQ(card["overall_grade"], "not graded");
  EXPECT_EQ(card["build_gate_passed"], false);
  EXPECT_TRUE(card["dimensions"].empty());
  EXPECT_TRUE(card["quickest_wins"].empty());
  EXPECT_EQ(card["total_urls"], 1);
}

TEST_F(ToolsTest, StartCrawlRefusesOtherSchemesAndSaysWhenTheSiteIsDown) {
  // A misspelled scheme is refused before any crawl is stored.
  Answer typo = Call("start_crawl", {{"seed_url", "htp://example.com/"}});
  EXPECT_TRUE(typo.is_error);
  EXPECT_EQ(typo.text, "init crawler: unsupported URL scheme \"htp\": only http:// and https:// sites can be crawled");
  EXPECT_TRUE(store_->ListCrawls(bg)->empty());

  // Nothing listens on port 1 of the loopback address.
  Answer down = Call("start_crawl", {{"seed_url", "http://127.0.0.1:1/"}, {"max_urls", 5}});
  // A down site is not a tool error: the crawl is stored, and its result starts with the
  // unreachable reason.
  ASSERT_FALSE(down.is_error) << down.text;
  auto j = down.Json();
  EXPECT_EQ(j.begin().key(), "unreachable");
  EXPECT_FALSE(j["unreachable"].get<std::string>().empty());
  // The crawl id from the start_crawl result feeds the scorecard call.
  auto card = Call("get_site_scorecard", {{"crawl_id", j["crawl_id"]}}).Json();
  EXPECT_EQ(card["overall_grade"], "not graded");
}


// Two versions of a small documentation site, crawled for real: between
// them two pages got their description, one was deleted, one moved behind
// a redirect, and one is unchanged. The home page links an external site.
TEST_F(ToolsTest, TwoVersionsOfASiteWithDeletedAndMovedPages) {
  testing::FixtureServer external;
  external.Handle("/", [](const testing::FixtureRequest&) {
    return testing::FixtureResponse::Html("<html><head><title>Elsewhere</title></head><body>x</body></html>");
  });
  // Another host name for the loopback address: a different site.
  const std::string elsewhere = "http://localhost:" + std::to_string(external.Port()) + "/";
  // Shared atomic read by the handlers; it switches from 1 to 2 between the two crawls.
  auto version = std::make_shared<std::atomic<int>>(1);
  // Builds a titled page, with the description meta only when described is true.
  auto page = [](const std::string& title, bool described, const std::string& text) {
    return testing::FixtureResponse::Html(
        "<html><head><title>" + title + "</title>" +
        (described ? "<meta name=\"description\" content=\"A page of the documentation with a description long "
                     "enough for every rule that looks at it.\">"
                   : "") +
        "</head><body><h1>" + title + "</h1><p>" + text + "</p></body></html>");
  };
  testing::FixtureServer site;
  // Home links the five library pages and the external site.
  site.Handle("/", [=](const testing::FixtureRequest&) {
    std::string links;
    for (const char* p : {"a", "b", "c", "gone", "moved"}) links += "<a href=\"/library/" + std::string(p) + ".html\">" + p + "</a> ";
    return page("Home", true, links + "<a href=\"" + elsewhere + "\">elsewhere</a>");
  });
  site.HandlePrefix("/library/", [=](const testing::FixtureRequest& r) {
    // In version 2 gone.html answers 404 and moved.html redirects with 301 to moved-here.html,
    // which serves the moved page; only a.html and c.html gain a description, b.html does not.
    const bool v2 = *version == 2;
    const std::string name = r.path.substr(std::string("/library/").size());
    if (v2 && name == "gone.html") return testing::FixtureResponse::Html("<h1>Not found</h1>", 404);
    if (v2 && name == "moved.html") return testing::FixtureResponse::Redirect(301, "/library/moved-here.html");
    if (name == "moved.html" || name == "moved-here.html") {
      return page("Moved chapter", false, "the text of the moved page");
    }
    const std::map<std::string, std::string> titles = {{"a.html", "Installing packages"},
                                                       {"b.html", "Configuring logging"},
                                                       {"c.html", "Tutorial introduction"},
                                                       {"gone.html", "Distutils legacy"}};
    auto title = titles.find(name);
    return page(title == titles.end() ? name : title->second, v2 && (name == "a.html" || name == "c.html"),
                "the text of page " + name);
  });

  // Runs start_crawl with two workers and returns the new crawl's id.
  auto crawl = [&] {
    auto j = Call("start_crawl", {{"seed_url", site.URL("/")}, {"concurrency", 2}}).Json();
    return j["crawl_id"].get<std::string>();
  };
  const std::string before = crawl();
  *version = 2;
  const std::string after = crawl();

  auto loop = Call("verify_fixes_loop", {{"baseline_crawl_id", before}, {"current_crawl_id", after}}).Json();
  ordered_json task;
  for (const char* list : {"verified_wins", "remaining_priorities", "gone_tasks"}) {
    for (const auto& t : loop[list]) {
      if (t["rule_id"] == "DESCRIPTION_MISSING" && t["route_pattern"] == "/library/*") task = t;
    }
  }
  ASSERT_FALSE(task.is_null()) << loop.dump(2);
  EXPECT_EQ(task["status"], "PARTIALLY_RESOLVED");  // b.html still lacks one
  // In version 1 all five library pages lacked a description: a, b, c, gone and moved.
  EXPECT_EQ(task["baseline_url_count"], 5);
  EXPECT_EQ(task["urls_fixed_delta"], 2);  // a.html and c.html, not the deleted or moved page
  // gone.html now answers 404 and moved.html redirects, so both count as gone.
  EXPECT_EQ(task["urls_gone"], 2);
  EXPECT_GE(loop["total_urls_gone"], 2);

  auto map = Call("map_migration_redirects", {{"old_crawl_id", before}, {"new_crawl_id", after}}).Json();
  // Only the moved page gets a redirect rule; gone.html has no successor and is listed as
  // unmapped.
  ASSERT_EQ(map["rules"].size(), 1u) << map.dump(2);
  EXPECT_EQ(map["rules"][0]["source_url"], site.URL("/library/moved.html"));
  EXPECT_EQ(map["rules"][0]["target_url"], site.URL("/library/moved-here.html"));
  EXPECT_EQ(map["unmapped"], ordered_json::array({site.URL("/library/gone.html")}));
}

}  // namespace
}  // namespace vantrel::mcp
