// "/api/q/answer" over HTTP against fixture sites made to land in each
// engine's verdict branches, its refusals and budget, the guard a default
// service keeps, and the verdicts that need hosts a fixture cannot be.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "web/question_answer.h"
#include "web/question_engines.h"
#include "web/web_fixture.h"

namespace vantrel::web {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::FixtureServer;

// Lets the engines fetch the loopback fixture hosts. It also raises the live-check burst so that
// the many questions asked in one test are not refused with 429, as a burst of 3 is in
// RefusalsAndBudget.
void AllowPrivate(WebServerConfig& c) {
  c.AllowPrivateTargets = true;
  c.Limits.live_check_burst = 1000;
}

// The json field is filled only on a 200 reply; refusals leave it null, and their plain-text body
// is kept in text.
struct Answer {
  int status = 0;
  std::string text;
  core::Json json;
};

// The context field is always sent, as an empty string when none is given.
Answer Ask(const WebService& web, const std::string& slug, const std::string& url, const std::string& context = "") {
  auto r = web.Send("POST", "/api/q/answer", core::Json{{"slug", slug}, {"url", url}, {"context", context}}.dump());
  Answer a{r.status_code, r.body, nullptr};
  if (r.status_code == 200) a.json = core::ParseJSON(r.body).value();
  return a;
}

// Returns exactly n words, each followed by a space.
std::string Words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "lorem ";
  return out;
}

std::string Page(const std::string& head, const std::string& body) {
  return "<html><head>" + head + "</head><body>" + body + "</body></html>";
}

TEST(QuestionAnswerTest, SEOCheckVerdictBranches) {
  FixtureServer site;
  site.Handle("/thin", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page("<title>Thin</title>", "<h1>Thin</h1><p>" + Words(117) + "</p>"));
  });
  site.Handle("/full", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page("<title>Full page of the site here</title>", "<h1>Full</h1><p>" + Words(113) + "</p>"));
  });
  site.Handle("/long", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page("<title>" + std::string(90, 'W') + "</title>", "<h1>Long</h1>"));
  });
  site.Handle("/noindex", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page("<title>Hidden page</title><meta name=robots content=\"NOINDEX, follow\">", "<h1>x</h1>"));
  });
  site.Handle("/gone", [](const FixtureRequest&) { return FixtureResponse::Html(Page("<title>Gone</title>", ""), 404); });
  site.Handle("/schema", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page(
        "<title>Schema page</title><script type=\"application/ld+json\">{\"@context\":\"https://schema.org\","
        "\"@type\":\"Organization\",\"name\":\"Acme\"}</script>",
        "<h1>Schema</h1>"));
  });
  WebService web(AllowPrivate);

  struct Case {
    const char* slug;
    const char* path;
    std::string context;
    const char* status;
    std::string badge;
  };
  const Case cases[] = {
      // 119 and 120 visible words (the title and H1 count too).
      {"can-ai-crawlers-read-my-javascript-site", "/thin", "", "crit", "Thin Raw HTML (119 words)"},
      {"can-ai-crawlers-read-my-javascript-site", "/full", "", "ok", "SSR Readable (120 words)"},
      {"can-ai-crawlers-read-my-javascript-site", "/long", "", "crit", "Thin Raw HTML (2 words)"},
      {"will-my-title-get-cut-off-in-google", "/full", "Hello", "warn", "Too Short (42 px)"},
      {"will-my-title-get-cut-off-in-google", "/full", std::string(70, 'a'), "warn", "Truncates (595 px)"},
      {"will-my-title-get-cut-off-in-google", "/long", "", "warn", ""},
      {"why-is-google-rewriting-my-page-title", "/noindex", "", "crit", "Indexability Blocked"},
      {"is-my-page-indexable", "/gone", "", "crit", "Indexability Blocked"},
      {"is-my-page-indexable", "/full", "", "ok", ""},
      {"does-my-website-have-json-ld-schema", "/schema", "", "ok", "1 Schema Entity(s)"},
      {"does-my-website-have-json-ld-schema", "/full", "", "warn", "No JSON-LD Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.slug) + " " + c.path + " " + c.context);
    Answer a = Ask(web, c.slug, site.URL(c.path), c.context);
    ASSERT_EQ(a.status, 200) << a.text;
    EXPECT_EQ(a.json["verdict_status"], c.status);
    // An empty expected badge skips the check. The width of /long's own title is pinned only by
    // the prefix check after the loop.
    if (!c.badge.empty()) EXPECT_EQ(a.json["verdict_badge"], c.badge);
    // Every engine answers with exactly four metrics and the same code title.
    EXPECT_EQ(a.json["metrics"].size(), 4u);
    EXPECT_EQ(a.json["code_title"], "Recommended <head> Metadata & JSON-LD Snippet");
  }
  Answer long_title = Ask(web, "will-my-title-get-cut-off-in-google", site.URL("/long"));
  EXPECT_TRUE(long_title.json["verdict_badge"].get<std::string>().starts_with("Truncates (")) << long_title.text;
  Answer indexable = Ask(web, "is-my-page-indexable", site.URL("/full"));
  // "Full page of the site here" is 26 characters: 4+1+4+1+2+1+3+1+4+1+4.
  EXPECT_TRUE(indexable.json["verdict_summary"].get<std::string>().starts_with("Title: \"Full page of the site here\" (26 chars)"));
  // The headline names the host with its port as the domain, and the detected @type.
  EXPECT_EQ(Ask(web, "does-my-website-have-json-ld-schema", site.URL("/schema")).json["verdict_headline"],
            "Yes — Detected Organization JSON-LD structured data on 127.0.0.1:" + std::to_string(site.Port()) + ".");
}

TEST(QuestionAnswerTest, KeywordTableAndSnippetEscapeThePage) {
  FixtureServer site;
  site.Handle("/", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page("<title>Rocket &lt;script&gt; engines</title>",
                                      "<h1>Rocket engines</h1><p>rocket engines rocket engines rocket engines fuel pumps "
                                      "fuel pumps turbine blades turbine</p>"));
  });
  WebService web(AllowPrivate);
  // "rocket engines" appears once in the title, once in the H1 and three times in the body, so it
  // leads the keyword table. The context "rocket" is the target phrase checked against the title
  // and the H1.
  Answer a = Ask(web, "are-my-keywords-aligned-with-title-and-h1", site.URL("/"), "rocket");
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_NE(a.json["verdict_summary"].get<std::string>().find(" Target phrase \"rocket\": in Title=true, in H1=true."),
            std::string::npos);
  ASSERT_FALSE(a.json["table_rows"].empty());
  EXPECT_LE(a.json["table_rows"].size(), 6u);
  EXPECT_EQ(a.json["table_rows"][0]["col1"], "rocket engines");
  EXPECT_EQ(a.json["table_rows"][0]["status"], "ok");
  const std::string snippet = a.json["code_snippet"];
  EXPECT_NE(snippet.find("<title>Rocket &lt;script&gt; engines</title>"), std::string::npos) << snippet;
  EXPECT_NE(snippet.find("\"name\": \"Rocket \\u003cscript\\u003e engines\""), std::string::npos) << snippet;
  // The answer's JSON carries no raw markup either.
  EXPECT_EQ(a.text.find("<script>"), std::string::npos);
}

TEST(QuestionAnswerTest, BotParityBranchesAndThePathOfTheChatGPTQuestion) {
  FixtureServer site;
  // Guarded by mu because the fixture handler runs on the server's thread while the test thread
  // changes the value between cases.
  std::string refused;  // the bot the site shuts out, set before each request
  std::mutex mu;
  site.HandlePrefix("/", [&](const FixtureRequest& r) {
    std::lock_guard lock(mu);
    // /llms.txt always answers 404, so every case reports the manifest as missing in metric 2.
    if (r.path == "/llms.txt") return FixtureResponse::Text("none", "text/plain", 404);
    if (!refused.empty() && r.Header("User-Agent").find(refused) != std::string::npos) {
      return FixtureResponse::Text("no", "text/plain", 403);
    }
    return FixtureResponse::Html(Page("<title>Home</title>", "<h1>Home</h1>"));
  });
  WebService web(AllowPrivate);
  const std::string domain = "127.0.0.1:" + std::to_string(site.Port());
  struct Case {
    const char* bot;
    const char* status;
    std::string headline;
  };
  // An empty name refuses nobody. The first two refused names each hit their own blocked headline.
  // The third falls to the general branch that counts the user agents that errored.
  const Case cases[] = {
      {"", "ok", "Yes — AI search crawlers can access " + domain + " without firewall blocks."},
      {"GPTBot", "crit", "Blocked — OpenAI crawlers are restricted from accessing " + domain + "."},
      {"ClaudeBot", "crit", "Blocked — Perplexity or Claude crawlers are restricted on " + domain + "."},
      {"Googlebot", "crit", "Attention Needed — 1 crawler user-agent(s) encountered errors on " + domain + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bot);
    {
      std::lock_guard lock(mu);
      refused = c.bot;
    }
    Answer a = Ask(web, "is-cloudflare-blocking-ai-bots", site.URL("/"));
    ASSERT_EQ(a.status, 200) << a.text;
    EXPECT_EQ(a.json["verdict_status"], c.status);
    EXPECT_EQ(a.json["verdict_headline"], c.headline);
    // There are five rows, one per crawler user agent. Only the row whose col1 equals the refused
    // name is crit, showing the 403.
    ASSERT_EQ(a.json["table_rows"].size(), 5u);
    EXPECT_EQ(a.json["metrics"][2]["value"], "Missing (/llms.txt 404)");
    for (const auto& row : a.json["table_rows"]) {
      const bool refused_bot = *c.bot && row["col1"] == c.bot;
      EXPECT_EQ(row["status"], refused_bot ? "crit" : "ok") << row.dump();
      if (refused_bot) EXPECT_EQ(row["col3"], "403 Blocked");
    }
  }
  // A path in the second input is checked on the domain; other text is ignored.
  Answer with_path = Ask(web, "is-chatgpt-blocked-from-my-website", site.URL("/"), " /pricing ");
  // The context is trimmed and starts with "/", so it is checked as a path on the same domain. The
  // five or more hits are at least one per user agent row. Text without a leading slash is
  // ignored.
  EXPECT_EQ(with_path.json["target_url"], site.URL("/pricing"));
  EXPECT_GE(site.Hits("/pricing"), 5);
  EXPECT_EQ(Ask(web, "is-chatgpt-blocked-from-my-website", site.URL("/"), "pricing").json["target_url"], site.URL("/"));
}

TEST(QuestionAnswerTest, LLMsTxtFoundAndMissing) {
  FixtureServer with, without;
  with.Handle("/llms.txt", [](const FixtureRequest&) {
    return FixtureResponse::Text("# Acme\n\n> Acme docs.\n\n## Docs\n- [Guide](/guide): the guide\n- [Gone](/gone)\n",
                                 "text/plain");
  });
  with.Handle("/guide", [](const FixtureRequest&) { return FixtureResponse::Html(Page("<title>G</title>", "g")); });
  with.Handle("/gone", [](const FixtureRequest&) { return FixtureResponse::Html("", 404); });
  WebService web(AllowPrivate);

  Answer found = Ask(web, "does-my-website-have-llms-txt", with.URL("/"));
  ASSERT_EQ(found.status, 200) << found.text;
  EXPECT_EQ(found.json["verdict_status"], "ok");
  // /guide answers 200 and /gone answers 404, giving one valid link and one broken link. The
  // broken link turns metric 3 crit.
  EXPECT_EQ(found.json["verdict_summary"], "Detected /llms.txt with 1 valid links and 1 broken links.");
  EXPECT_EQ(found.json["metrics"][3]["status"], "crit");

  Answer missing = Ask(web, "does-my-website-have-llms-txt", without.URL("/"), "Rocket engines");
  ASSERT_EQ(missing.status, 200) << missing.text;
  // The HTTP 404 comes from the fixture that has no handler for /llms.txt. The engine scores 0,
  // generates a manifest whose description line is the domain plus the context, and sends no
  // table.
  EXPECT_EQ(missing.json["verdict_badge"], "Missing (HTTP 404)");
  EXPECT_EQ(missing.json["metrics"][1]["value"], "0 / 100");
  const std::string domain = "127.0.0.1:" + std::to_string(without.Port());
  EXPECT_NE(missing.json["code_snippet"].get<std::string>().find("> " + domain + " — Rocket engines."), std::string::npos);
  EXPECT_FALSE(missing.json.contains("table_rows"));

  // The bot engine counts the manifest's links when it is there.
  EXPECT_EQ(Ask(web, "robots-txt-for-ai-search-engines", with.URL("/")).json["metrics"][2]["value"], "Found (2 links)");
}

TEST(QuestionAnswerTest, LLMsReadinessScore) {
  const struct {
    bool found;
    int lint, broken, score;
  } cases[] = {{false, 0, 0, 0}, {true, 0, 0, 100}, {true, 2, 1, 50}, {true, 6, 2, 20}, {true, 1, 0, 85}};
  for (const auto& c : cases) {
    audit::LLMsTxtReport r;
    r.Found = c.found;
    r.LintErrors.assign(c.lint, "lint");
    r.BrokenLinks = c.broken;
    EXPECT_EQ(LLMsReadinessScore(r), c.score) << c.lint << " " << c.broken;
  }
}

TEST(QuestionAnswerTest, RedirectTraceBranches) {
  FixtureServer site;
  site.Handle("/a", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/b"); });
  site.Handle("/b", [](const FixtureRequest&) { return FixtureResponse::Redirect(302, "/c"); });
  site.Handle("/c", [](const FixtureRequest&) { return FixtureResponse::Html(Page("<title>C</title>", "c")); });
  site.Handle("/loop", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/loop2"); });
  site.Handle("/loop2", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/loop"); });
  WebService web(AllowPrivate);

  Answer chain = Ask(web, "does-my-url-have-a-redirect-chain", site.URL("/a"));
  ASSERT_EQ(chain.status, 200) << chain.text;
  // /a redirects to /b, which redirects to /c: two hops and three rows. The redirect rows warn and
  // the final row is ok. The snippet proposes one direct 301 from /a to the final URL.
  EXPECT_EQ(chain.json["verdict_badge"], "Chain (2 Hops)");
  EXPECT_EQ(chain.json["table_rows"].size(), 3u);
  EXPECT_EQ(chain.json["table_rows"][0]["status"], "warn");
  EXPECT_EQ(chain.json["table_rows"][2]["status"], "ok");
  EXPECT_NE(chain.json["code_snippet"].get<std::string>().find("Redirect 301 /a " + site.URL("/c")), std::string::npos);

  Answer loop = Ask(web, "how-to-map-301-redirects-for-site-migration", site.URL("/loop"));
  // /loop and /loop2 redirect to each other, which is reported as a loop rather than as a long
  // chain.
  EXPECT_EQ(loop.json["verdict_status"], "crit");
  EXPECT_EQ(loop.json["verdict_badge"], "Redirect Loop");

  Answer clean = Ask(web, "does-my-url-have-a-redirect-chain", site.URL("/c"));
  EXPECT_EQ(clean.json["verdict_status"], "ok");
  EXPECT_TRUE(clean.json["verdict_badge"].get<std::string>().starts_with("Clean ("));
  ASSERT_EQ(clean.json["table_rows"].size(), 1u);
  EXPECT_EQ(clean.json["table_rows"][0]["status"], "ok");
}

// The list must not be empty, since front() and back() are read. Hop indexes start at 1, and
// has_chain is set only when there is more than one redirect, that is, more than two entries.
service::RedirectCheckReport Trace(std::vector<std::pair<std::string, int>> hops) {
  service::RedirectCheckReport t;
  for (size_t i = 0; i < hops.size(); ++i) t.hops.push_back({.hop_index = int(i) + 1, .url = hops[i].first, .status_code = hops[i].second});
  t.initial_url = hops.front().first;
  t.final_url = hops.back().first;
  t.hop_count = int(hops.size());
  t.has_chain = hops.size() > 2;
  return t;
}

// The four variants need https and www hosts no local fixture can be.
TEST(QuestionAnswerTest, CanonicalVariants) {
  const std::vector<std::string> variants = {"http://a.test", "http://www.a.test", "https://a.test", "https://www.a.test"};
  QuestionAnswerResponse unified;
  AnswerCanonicalVariants(unified, "a.test", variants,
                          {Trace({{"http://a.test", 301}, {"https://a.test/", 200}}),
                           Trace({{"http://www.a.test", 301}, {"https://a.test/", 200}}), Trace({{"https://a.test", 200}}),
                           Trace({{"https://www.a.test", 301}, {"https://A.test", 200}})});
  EXPECT_EQ(unified.verdict_badge, "Canonical Unified");
  for (const auto& row : unified.table_rows) EXPECT_EQ(row.status, "ok") << row.col1;
  EXPECT_EQ(unified.table_rows[0].col3, "1 redirect(s)");

  QuestionAnswerResponse chained;
  AnswerCanonicalVariants(chained, "a.test", variants,
                          {Trace({{"http://a.test", 301}, {"http://www.a.test", 301}, {"https://a.test", 200}}),
                           Trace({{"http://www.a.test", 301}, {"https://a.test", 200}}), Trace({{"https://a.test", 200}}),
                           Trace({{"https://www.a.test", 301}, {"https://a.test", 200}})});
  EXPECT_EQ(chained.verdict_status, "warn");
  EXPECT_EQ(chained.verdict_badge, "1 Canonical Targets");
  EXPECT_EQ(chained.table_rows[0].status, "warn");
  EXPECT_EQ(chained.table_rows[1].status, "ok");

  QuestionAnswerResponse unreachable;
  // Status 0 stands for a failed fetch, and each trace ends at its own URL, so four targets are
  // counted.
  AnswerCanonicalVariants(unreachable, "a.test", variants, {Trace({{"http://a.test", 0}}), Trace({{"http://www.a.test", 0}}),
                                                            Trace({{"https://a.test", 0}}), Trace({{"https://www.a.test", 0}})});
  EXPECT_EQ(unreachable.verdict_badge, "4 Canonical Targets");
  EXPECT_EQ(unreachable.table_rows[2].col4, "HTTP 0 (0 ms)");
}

TEST(QuestionAnswerTest, CompetitorShowdown) {
  FixtureServer mine, theirs;
  mine.Handle("/", [](const FixtureRequest&) { return FixtureResponse::Html(Page("<title>x</title>", "")); });
  theirs.Handle("/", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page("<title>A good title for the competitor site</title>", "<h1>Them</h1>"));
  });
  theirs.Handle("/llms.txt", [](const FixtureRequest&) { return FixtureResponse::Text("# Them\n"); });
  WebService web(AllowPrivate);
  // The second input is the competitor's URL. Its page has a longer title, an H1 and an llms.txt
  // that the first site lacks, so the competitor leads and the verdict warns.
  Answer a = Ask(web, "compare-website-seo-and-ai-readiness", mine.URL("/"), theirs.URL("/"));
  ASSERT_EQ(a.status, 200) << a.text;
  const std::string their_domain = "127.0.0.1:" + std::to_string(theirs.Port());
  EXPECT_EQ(a.json["verdict_status"], "warn");
  EXPECT_TRUE(a.json["verdict_badge"].get<std::string>().starts_with(their_domain + " Leads (+")) << a.text;
  ASSERT_EQ(a.json["table_rows"].size(), 4u);
  // Column 2 is headed by the competitor's host and port. Row 3 compares the llms.txt of both
  // sites and names the winner in col4.
  EXPECT_EQ(a.json["table_headers"][2], their_domain);
  EXPECT_EQ(a.json["table_rows"][3]["col2"], "Missing");
  EXPECT_EQ(a.json["table_rows"][3]["col3"], "Deployed");
  EXPECT_EQ(a.json["table_rows"][3]["col4"], their_domain);

  // A competitor that cannot be fetched is the answer's error.
  Answer failed = Ask(web, "compare-website-seo-and-ai-readiness", mine.URL("/"), "http://127.0.0.1:1/");
  EXPECT_EQ(failed.status, 400);
  EXPECT_TRUE(failed.text.starts_with("failed to inspect competitor http://127.0.0.1:1/: ")) << failed.text;
}

TEST(QuestionAnswerTest, SiteCrawlAndGroundingPackStoreTheirCrawls) {
  FixtureServer site;
  site.Handle("/", [](const FixtureRequest&) {
    return FixtureResponse::Html(Page("<title>Home of the crawled site</title>", "<h1>Home</h1><a href=\"/a\">a</a><a href=\"/x\">x</a>"));
  });
  site.Handle("/a", [](const FixtureRequest&) { return FixtureResponse::Html(Page("<title>Page A</title>", "<h1>A</h1>")); });
  WebService web(AllowPrivate);

  Answer grade = Ask(web, "website-seo-and-ai-search-score", site.URL("/"));
  ASSERT_EQ(grade.status, 200) << grade.text;
  const std::string report = grade.json["report_url"];
  // The report link points at a stored crawl whose ID starts with web_q_. The length floor keeps
  // the part after the prefix at least 52 characters long.
  ASSERT_TRUE(report.starts_with("/report/web_q_")) << report;
  EXPECT_GE(report.size(), std::string("/report/web_q_").size() + 19 + 1 + 32) << "unguessable ID";
  // The crawl reaches three URLs: the home page and /a answer 200, and /x has no handler and gives
  // the one error that turns metric 2 crit.
  EXPECT_EQ(grade.json["verdict_summary"], "Audited 3 URLs (2 healthy 2xx, 0 redirects, 1 errors).");
  EXPECT_EQ(grade.json["metrics"][2]["status"], "crit");
  EXPECT_EQ(grade.json["table_rows"].size(), 6u);
  // Fetching the report page proves the crawl was stored.
  EXPECT_EQ(web.Send("GET", report).status_code, 200);

  // A site that answers nothing gets the grade of an empty crawl.
  Answer empty = Ask(web, "does-my-page-have-broken-links", "http://127.0.0.1:1/");
  // An unreachable site still gets a 200 with zero counts and the full six rows.
  ASSERT_EQ(empty.status, 200) << empty.text;
  const std::string summary = empty.json["verdict_summary"];
  EXPECT_TRUE(summary.starts_with("Audited ") && summary.ends_with(" URLs (0 healthy 2xx, 0 redirects, 0 errors)."))
      << summary;
  EXPECT_EQ(empty.json["table_rows"].size(), 6u);

  Answer pack = Ask(web, "how-to-generate-llms-txt", site.URL("/"));
  ASSERT_EQ(pack.status, 200) << pack.text;
  EXPECT_EQ(pack.json["verdict_badge"], "3-File Pack Generated");
  EXPECT_NE(pack.json["code_snippet"].get<std::string>().find("# "), std::string::npos);
  // The pack runs a crawl but offers no report link.
  EXPECT_FALSE(pack.json.contains("report_url"));
}

TEST(QuestionAnswerTest, RefusalsAndBudget) {
  // A burst of 3 with a 10-minute refill means the fourth counted request is refused with 429.
  WebService web([](WebServerConfig& c) {
    c.Limits.live_check_burst = 3;
    c.Limits.live_check_interval = std::chrono::minutes(10);
  });
  // Wrong methods are refused with 405 before the body is read.
  for (const char* method : {"GET", "PUT"}) EXPECT_EQ(web.Send(method, "/api/q/answer").status_code, 405);
  // An empty body, text that is not JSON, a non-object and a slug of the wrong type all get the
  // same 400 text.
  for (const char* body : {"", "nope", "[1]", "{\"slug\":5}"}) {
    auto r = web.Send("POST", "/api/q/answer", body);
    EXPECT_EQ(r.status_code, 400) << body;
    EXPECT_EQ(r.body, "Invalid JSON payload\n");
  }
  // Those were refused before the budget; these three spend it.
  const std::pair<Answer, std::string> refusals[] = {
      {Ask(web, "no-such-question", "example.com"), "question not found: no-such-question\n"},
      {Ask(web, "is-my-page-indexable", "   "), "please enter a valid domain or URL\n"},
      {Ask(web, "is-my-page-indexable", "example.com", std::string(501, 'x')), "context too long (at most 500 bytes)\n"},
  };
  // An unknown slug, a blank URL and a context of 501 bytes, over the 500-byte limit, are refused
  // only after the budget has been charged.
  for (const auto& [answer, text] : refusals) {
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.text, text);
  }
  auto spent = web.Send("POST", "/api/q/answer", core::Json{{"slug", "is-my-page-indexable"}, {"url", "a.test"}}.dump());
  EXPECT_EQ(spent.status_code, 429);
  // Retry-After gives whole seconds, at least 1.
  EXPECT_GE(std::stoi(spent.headers.Get("Retry-After")), 1);
}

TEST(QuestionAnswerTest, ADefaultServiceFetchesNoPrivateAddress) {
  FixtureServer site;
  site.HandlePrefix("/", [](const FixtureRequest&) { return FixtureResponse::Html(Page("<title>t</title>", "")); });
  // A default service fetches only public addresses, so none of the requests below ever reaches
  // the loopback fixture.
  WebService web;
  Answer bots = Ask(web, "is-chatgpt-blocked-from-my-website", site.URL("/"));
  ASSERT_EQ(bots.status, 200) << bots.text;
  // Each bot row shows "Connection Failed", the page check is refused with 400, the crawl grades
  // as empty with 200, and the trace shows HTTP 0.
  for (const auto& row : bots.json["table_rows"]) EXPECT_EQ(row["col3"], "Connection Failed");
  EXPECT_EQ(Ask(web, "is-my-page-indexable", site.URL("/")).status, 400);
  Answer crawl = Ask(web, "website-seo-and-ai-search-score", site.URL("/"));
  EXPECT_EQ(crawl.status, 200);
  Answer trace = Ask(web, "does-my-url-have-a-redirect-chain", site.URL("/"));
  EXPECT_EQ(trace.json["table_rows"][0]["col3"], "HTTP 0");
  // Zero recorded requests proves that no engine reached the private address.
  EXPECT_EQ(site.Requests().size(), 0u);
}

// A visitor who leaves stops the work: with the request's context already
// ended, a crawl of a site that answers slowly ends at once.
TEST(QuestionAnswerTest, AnEndedContextStopsTheCrawl) {
  FixtureServer site;
  site.HandlePrefix("/", [](const FixtureRequest&) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return FixtureResponse::Html(Page("<title>slow</title>", "<a href=\"/n\">n</a>"));
  });
  testing::TempDir dir;
  auto store = db::NewSQLiteStore(dir.File("q.db")).value();
  // The engine is called directly with its own SQLite store in a temporary directory. public_only
  // is false so that the loopback fixture can be reached.
  QuestionAnswerEnv env{.store = store.get(), .fetch = {.public_only = false}};
  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  // Cancelling before the call means the crawl starts with its context already ended.
  cancel();
  auto answer = ExecuteQuestionAnswer(ctx, env, "website-seo-and-ai-search-score", site.URL("/"), "");
  // An ended context still yields an answer rather than an error. At most the first slow request
  // reaches the site, so the engine stops instead of waiting out each two-second reply.
  ASSERT_TRUE(answer) << answer.error().Message();
  EXPECT_LE(site.Requests().size(), 1u);
  (void)store->Close();
}

}  // namespace
}  // namespace vantrel::web

namespace vantrel::web {
namespace {

// A visitor who closes the connection mid-crawl stops the crawl, and the
// crawl keeps what it reached.
TEST(QuestionAnswerTest, AVisitorWhoLeavesStopsTheCrawlWhichKeepsWhatItReached) {
  FixtureServer site;
  std::string links;
  // Eleven sub-page links, each of which takes two seconds to answer, so the crawl cannot finish
  // before the visitor leaves.
  for (int i = 1; i <= 11; ++i) links += "<a href=\"/p" + std::to_string(i) + "\">p</a>";
  site.Handle("/", [links](const FixtureRequest&) { return FixtureResponse::Html(Page("<title>Home</title>", links)); });
  site.HandlePrefix("/p", [](const FixtureRequest&) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return FixtureResponse::Html(Page("<title>Slow</title>", "<h1>slow</h1>"));
  });
  WebService web(AllowPrivate);
  auto [ctx, leave] = core::WithCancel(core::Context::Background());
  // The context is captured by value so that the request thread holds its own handle while the
  // test thread cancels it.
  auto visit = std::async(std::launch::async, [&, ctx = ctx] {
    core::HttpRequest req{.method = "POST", .url = web.URL("/api/q/answer")};
    req.body = core::Json{{"slug", "does-my-page-have-broken-links"}, {"url", site.URL("/")}}.dump();
    return web.client.Do(ctx, req);
  });
  auto sub_pages = [&] {
    int n = 0;
    for (const auto& r : site.Requests()) n += r.path.starts_with("/p");
    return n;
  };
  while (sub_pages() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  leave();
  // The cancelled client request fails, so the future yields a falsy result.
  EXPECT_FALSE(visit.get());
  ASSERT_TRUE(web.Stop());  // waits for the crawl to end and write its last records
  // Fewer than eleven sub-pages requested shows that the crawl stopped early.
  EXPECT_LT(sub_pages(), 11);

  // Reopens the service's own database after Stop to check what the cut-short crawl kept.
  auto store = db::NewSQLiteStore(web.dir.File("web.db")).value();
  auto crawls = store->ListCrawls(core::Context::Background()).value();
  ASSERT_EQ(crawls.size(), 1u);
  EXPECT_TRUE(crawls[0].CrawlID.starts_with("web_q_"));
  EXPECT_GE(crawls[0].Status2xxCount, 1) << "the home page was stored";
  (void)store->Close();
}

}  // namespace
}  // namespace vantrel::web

namespace vantrel::web {
namespace {

// Only the answers that crawl wait for the grader's crawl gate: with its
// one turn held by a slow crawl, another crawl is turned away while a
// bot check still answers.
TEST(QuestionAnswerTest, OnlyCrawlsTakeTheCrawlGate) {
  FixtureServer slow, fast;
  // Atomic because the fixture handler's thread polls it while the test thread sets it.
  std::atomic<bool> release{false};
  slow.HandlePrefix("/", [&](const FixtureRequest&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return FixtureResponse::Html(Page("<title>Slow</title>", ""));
  });
  fast.HandlePrefix("/", [](const FixtureRequest&) { return FixtureResponse::Html(Page("<title>Fast</title>", "")); });
  WebService web([](WebServerConfig& c) {
    AllowPrivate(c);
    // One running crawl and no queue means a second crawl is refused at once instead of waiting.
    c.Limits.grader_running = 1;
    c.Limits.grader_queued = 0;
  });
  auto holding = std::async(std::launch::async, [&] { return Ask(web, "website-seo-and-ai-search-score", slow.URL("/")); });
  while (slow.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // The pack generation crawls, so it needs the gate that is held and is turned away; the bot
  // check after it does not crawl and answers normally.
  Answer turned_away = Ask(web, "how-to-generate-llms-txt", fast.URL("/"));
  EXPECT_EQ(turned_away.status, 429);
  EXPECT_EQ(turned_away.text, "The crawler is busy; try again in a moment\n");
  Answer bots = Ask(web, "is-chatgpt-blocked-from-my-website", fast.URL("/"));
  EXPECT_EQ(bots.status, 200) << bots.text;
  // Releasing the slow handler lets the held crawl finish with a 200.
  release = true;
  EXPECT_EQ(holding.get().status, 200);
}

}  // namespace
}  // namespace vantrel::web
