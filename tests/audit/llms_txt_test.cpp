/*
 * Exercises the llms.txt support. ParseLLMsTxt turns markdown into a title, summary, sections and
 * links. LLMsTxtAuditor fetches the file from a local FixtureServer, checks for a full version,
 * probes the listed links, and turns missing files, lint errors and broken links into findings.
 * GenerateLLMsTxt builds a file from crawl nodes. Audit tests register handlers, run one audit
 * through AuditOK, then inspect both the report and the requests the server recorded, so methods
 * and headers sent are checked too.
 */
#include "audit/llms_txt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture_server.h"

namespace vantrel::audit {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::FixtureServer;

// The file fetch and the link probes identify themselves with different agents, so tests can tell
// which kind of request reached the server.
constexpr const char* kFetchAgent = "Vantrel/1.0 (+https://vantrel.app)";
constexpr const char* kProbeAgent = "Vantrel/1.0 (+https://vantrel.app/source)";

// An empty body carrying only the status, for handlers whose answer matters by its code alone.
FixtureResponse Status(int status) { return FixtureResponse::Text("", "text/plain", status); }

// The body is captured by value, so the handler keeps its own copy after the caller's string is
// gone.
void Serve(FixtureServer& server, const std::string& path, std::string body) {
  server.Handle(path, [body](const FixtureRequest&) { return FixtureResponse::Text(body); });
}

// The timeout is forced to five seconds, whatever the caller passed. The audit starts from a deep
// page with a query, so the report must derive its base from the origin. A failed audit is
// recorded as a test failure and an empty report is returned, so later expectations fail instead
// of dereferencing an error.
LLMsTxtReport AuditOK(const FixtureServer& server, LLMsTxtAuditorOptions options = {}) {
  options.timeout = std::chrono::seconds(5);
  LLMsTxtAuditor auditor(std::move(options));
  auto got = auditor.Audit(core::Context::Background(), server.URL("/some/page?q=1"), "crawl_7");
  EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Message());
  return got ? *got : LLMsTxtReport{};
}

// Collects one string member of each issue through a pointer to member, keeping issue order.
std::vector<std::string> Fields(const std::vector<db::AuditIssue>& issues, std::string db::AuditIssue::*field) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.*field);
  return out;
}

// Matches the recorded path exactly and keeps the order the server saw the requests in, which the
// HEAD-then-GET checks rely on.
std::vector<FixtureRequest> RequestsFor(const FixtureServer& server, const std::string& path) {
  std::vector<FixtureRequest> out;
  for (const auto& r : server.Requests()) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

// ---- Parsing ---------------------------------------------------------------

struct ParseCase {
  const char* name;
  std::string text;
  std::string title;
  std::string summary;
  // One entry per section: "Name: title|url|description, ..."
  std::vector<std::string> sections;
};

// Renders each section as its name and a colon, then " title|url|description," per link. A section
// with no links comes out as just "Name:", and an empty description leaves the bar right before
// the comma.
std::vector<std::string> Describe(const LLMsTxtReport& r) {
  std::vector<std::string> out;
  for (const auto& s : r.Sections) {
    std::string line = s.Name + ":";
    for (const auto& l : s.Links) line += " " + l.Title + "|" + l.URL + "|" + l.Description + ",";
    out.push_back(line);
  }
  return out;
}

TEST(ParseLLMsTxtTest, Rules) {
  // Root-relative targets such as /docs are joined to the base, while absolute targets and ones
  // like guide.md stay as written. A note is taken only when a colon follows the link, and it is
  // trimmed; that is why X gets none. Only the first H1 and the first quote count, and ### lines
  // stay in the current section. A line over kMaxLLMsTxtLine ends the reading, losing the later
  // link and quote.
  const ParseCase cases[] = {
      {"full file, root-relative target and note after a colon",
       "# Acme  \n\n>   Rockets for everyone \n\n## Docs\n- [Start](/docs):   Read first\n"
       "- [API](https://x.test/api)\n\n## Empty\n## More\n* [Guide](guide.md):no space\n",
       "Acme",
       "Rockets for everyone",
       {"Docs: Start|https://a.test/docs|Read first, API|https://x.test/api|,", "Empty:",
        "More: Guide|guide.md|no space,"}},
      {"links before any heading go to General",
       "- [A](/a)\n- [B](/b): b\n",
       "",
       "",
       {"General: A|https://a.test/a|, B|https://a.test/b|b,"}},
      {"second H1 and second quote are ordinary lines",
       "# One\n# Two [T](/t)\n> S1\n> also [Q](/q): note\n# Three\n",
       "One",
       "S1",
       {"General: T|https://a.test/t|, Q|https://a.test/q|note,"}},
      {"deeper headings are not sections; first link of a line only",
       "## Sec\n### Sub [D](/d)\nsee [X](/x) and [Y](/y): why\n",
       "",
       "",
       {"Sec: D|https://a.test/d|, X|https://a.test/x|,"}},
      {"CRLF lines and a quote without space",
       "# T\r\n>S\r\n\r\n- [L](/l): n\r\n",
       "T",
       "S",
       {"General: L|https://a.test/l|n,"}},
      {"empty brackets and text without links are ignored",
       "[](/none)\n[a] (/b)\nplain words\n",
       "",
       "",
       {}},
      {"a line longer than 64 KiB ends the reading",
       "# Kept\n- [A](/a)\n" + std::string(kMaxLLMsTxtLine + 1, 'x') + "\n- [B](/b)\n> late\n",
       "Kept",
       "",
       {"General: A|https://a.test/a|,"}},
      {"a line of exactly 64 KiB is still read",
       std::string(kMaxLLMsTxtLine, ' ') + "\n- [B](/b)\n",
       "",
       "",
       {"General: B|https://a.test/b|,"}},
  };
  // Every case also checks that TotalLinks equals the links summed over all sections.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LLMsTxtReport r;
    ParseLLMsTxt(c.text, "https://a.test", r);
    EXPECT_EQ(r.Title, c.title);
    EXPECT_EQ(r.Summary, c.summary);
    EXPECT_EQ(Describe(r), c.sections);
    int links = 0;
    for (const auto& s : r.Sections) links += static_cast<int>(s.Links.size());
    EXPECT_EQ(r.TotalLinks, links);
  }
}

// ---- Audit -----------------------------------------------------------------

TEST(LLMsTxtAuditTest, ValidFileIsParsedProbedAndSerialised) {
  FixtureServer server;
  // The Blog target is an absolute URL on the same server, so it is probed like the root-relative
  // Start link.
  Serve(server, "/llms.txt",
        "# Acme\n> Rockets.\n## Docs\n- [Start](/docs):   Read first\n- [Blog](" + server.URL("/blog") + ")\n");
  server.Handle("/docs", [](const FixtureRequest&) { return Status(200); });
  server.Handle("/blog", [](const FixtureRequest&) { return Status(204); });

  LLMsTxtReport r = AuditOK(server);
  EXPECT_EQ(r.BaseURL, server.Origin());
  EXPECT_TRUE(r.Found);
  EXPECT_FALSE(r.HasFullVersion);  // /llms-full.txt answers 404
  EXPECT_TRUE(r.LintErrors.empty());
  EXPECT_TRUE(r.DetectedIssues.empty());

  const std::string o = server.Origin();
  // The dump fixes key order. It also shows that the Blog link, which has no description, omits
  // that key, that full_location is absent without a full version, and that empty lint and issue
  // lists serialise as [] rather than null.
  EXPECT_EQ(core::DumpJSON(ToJson(r)),
            R"({"base_url":")" + o + R"(","found":true,"location":")" + o +
                R"(/llms.txt","has_full_version":false,"title":"Acme","summary":"Rockets.",)"
                R"("sections":[{"name":"Docs","links":[)"
                R"({"title":"Start","url":")" + o + R"(/docs","description":"Read first","status_code":200,"is_broken":false},)"
                R"({"title":"Blog","url":")" + o + R"(/blog","status_code":204,"is_broken":false}]}],)"
                R"("total_links":2,"broken_links":0,"lint_errors":[],"detected_issues":[]})");

  // The fetch and the probes say who they are; the full-version check sends
  // no agent of its own.
  auto fetch = RequestsFor(server, "/llms.txt");
  ASSERT_EQ(fetch.size(), 1u);
  EXPECT_EQ(fetch[0].method, "GET");
  EXPECT_EQ(fetch[0].Header("User-Agent"), kFetchAgent);
  auto full = RequestsFor(server, "/llms-full.txt");
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].method, "HEAD");
  EXPECT_NE(full[0].Header("User-Agent"), kFetchAgent);
  EXPECT_NE(full[0].Header("User-Agent"), kProbeAgent);
  auto probe = RequestsFor(server, "/docs");
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0].method, "HEAD");
  EXPECT_EQ(probe[0].Header("User-Agent"), kProbeAgent);
}

TEST(LLMsTxtAuditTest, FullVersionFoundByHead) {
  FixtureServer server;
  Serve(server, "/llms.txt", "# A\n> B\n- [C](/c)\n");
  server.Handle("/c", [](const FixtureRequest&) { return Status(200); });
  // A 200 answer here sets HasFullVersion and FullLocation together, and ToJson emits the latter
  // as full_location.
  server.Handle("/llms-full.txt", [](const FixtureRequest&) { return FixtureResponse::Text("full"); });

  LLMsTxtReport r = AuditOK(server);
  EXPECT_TRUE(r.HasFullVersion);
  EXPECT_EQ(r.FullLocation, server.URL("/llms-full.txt"));
  EXPECT_EQ(ToJson(r).value("full_location", ""), server.URL("/llms-full.txt"));
}

TEST(LLMsTxtAuditTest, MissingFileIsOneFindingAndNoLint) {
  struct Case {
    const char* name;
    FixtureResponse answer;
  };
  FixtureResponse reset;
  reset.reset = true;
  // A 500 counts as missing even though its body is a valid file, and a reset connection counts
  // the same. In each case Location is still filled, no lint runs, and the full-version check is
  // skipped.
  const Case cases[] = {
      {"404", Status(404)},
      {"500", FixtureResponse::Text("# Title\n> S\n- [A](/a)\n", "text/plain", 500)},
      {"no answer", reset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    server.Handle("/llms.txt", [answer = c.answer](const FixtureRequest&) { return answer; });
    LLMsTxtReport r = AuditOK(server);
    EXPECT_FALSE(r.Found);
    EXPECT_EQ(r.Location, server.URL("/llms.txt"));
    EXPECT_TRUE(r.LintErrors.empty());
    EXPECT_TRUE(r.Sections.empty());
    ASSERT_EQ(r.DetectedIssues.size(), 1u);
    const db::AuditIssue& i = r.DetectedIssues[0];
    EXPECT_EQ(i.RuleID, "LLMS_TXT_MISSING");
    EXPECT_EQ(i.Category, "indexability");
    EXPECT_EQ(i.Severity, "info");
    EXPECT_EQ(i.Message, "Missing /llms.txt file");
    EXPECT_EQ(i.Details,
              "Implementing /llms.txt provides curated, markdown-structured context for LLM crawlers & developer "
              "agents.");
    EXPECT_EQ(i.URL, server.URL("/llms.txt"));
    EXPECT_EQ(i.CrawlID, "crawl_7");
    EXPECT_EQ(i.ImpactScore, 0);
    EXPECT_EQ(RequestsFor(server, "/llms-full.txt").size(), 0u);
  }
}

TEST(LLMsTxtAuditTest, RedirectedFileIsFound) {
  FixtureServer server;
  // The 301 is followed, so the file is read from its new path. A title and summary without links
  // leave exactly the one lint error.
  server.Handle("/llms.txt", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/static/llms.txt"); });
  Serve(server, "/static/llms.txt", "# Moved\n> Here\n");
  LLMsTxtReport r = AuditOK(server);
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(r.Title, "Moved");
  EXPECT_EQ(r.LintErrors, std::vector<std::string>{"No markdown hyperlinks found in document"});
}

TEST(LLMsTxtAuditTest, LintErrorsBecomeFindings) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> lint;
    std::vector<std::string> sections;
  };
  // Lint errors come in a fixed order (H1, then summary, then links), and each becomes one finding
  // in that order. The HTML page yields all three because its <h1> and <a href> are not markdown,
  // and without markdown links no section is created.
  const Case cases[] = {
      {"links only", "- [A](/a)\n- [B](/b)\n",
       {"Missing H1 project title (# Project Name)", "Missing summary blockquote (> Summary description)"},
       {"General"}},
      {"no H1", "> S\n## Docs\n- [A](/a)\n", {"Missing H1 project title (# Project Name)"}, {"Docs"}},
      {"HTML page",
       "<!doctype html>\n<html><head><title>Home</title></head>\n<body><h1>Welcome</h1>\n"
       "<a href=\"/a\">A</a></body></html>\n",
       {"Missing H1 project title (# Project Name)", "Missing summary blockquote (> Summary description)",
        "No markdown hyperlinks found in document"},
       {}},
      {"empty file", "",
       {"Missing H1 project title (# Project Name)", "Missing summary blockquote (> Summary description)",
        "No markdown hyperlinks found in document"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server;
    Serve(server, "/llms.txt", c.body);
    // Every other path answers 200, so probes add no broken-link findings to the lint ones
    // compared below.
    server.HandlePrefix("/", [](const FixtureRequest&) { return Status(200); });

    LLMsTxtReport r = AuditOK(server);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.LintErrors, c.lint);
    std::vector<std::string> names;
    for (const auto& s : r.Sections) names.push_back(s.Name);
    EXPECT_EQ(names, c.sections);
    std::vector<std::string> messages;
    for (const auto& l : c.lint) messages.push_back("Invalid /llms.txt syntax: " + l);
    EXPECT_EQ(Fields(r.DetectedIssues, &db::AuditIssue::Message), messages);
    for (const auto& i : r.DetectedIssues) {
      EXPECT_EQ(i.RuleID, "LLMS_TXT_LINT_ERROR");
      EXPECT_EQ(i.Category, "metadata");
      EXPECT_EQ(i.Severity, "warning");
      EXPECT_EQ(i.Details, "Ensure /llms.txt adheres to the standard: # Title, > Summary, and - [Doc](url): notes.");
    }
  }
}

TEST(LLMsTxtAuditTest, ProbesJudgeLinksHeadFirstThenGet) {
  FixtureServer server;
  Serve(server, "/llms.txt",
        "# A\n> B\n## S\n- [ok](/ok)\n- [gone](/gone)\n- [nohead](/nohead)\n- [nohead gone](/nohead-gone)\n"
        "- [down](/down)\n- [moved](/moved)\n");
  server.Handle("/ok", [](const FixtureRequest&) { return Status(200); });
  server.Handle("/gone", [](const FixtureRequest&) { return Status(404); });
  // HEAD is refused with 405, so the prober retries with GET. Only the GET's status, 200, enters
  // the report, not its 100000-byte body.
  server.Handle("/nohead", [](const FixtureRequest& req) {
    return req.method == "HEAD" ? Status(405) : FixtureResponse::Text(std::string(100000, 'x'));
  });
  // Here the GET retry gives 503, so the link ends broken with that status rather than 405.
  server.Handle("/nohead-gone", [](const FixtureRequest& req) { return Status(req.method == "HEAD" ? 405 : 503); });
  // No HTTP answer at all gives status 0 and counts as broken.
  server.Handle("/down", [](const FixtureRequest&) {
    FixtureResponse r;
    r.reset = true;
    return r;
  });
  // The redirect is followed to /ok, so the link reports 200 and is not broken.
  server.Handle("/moved", [](const FixtureRequest&) { return FixtureResponse::Redirect(302, "/ok"); });

  LLMsTxtReport r = AuditOK(server);
  ASSERT_EQ(r.Sections.size(), 1u);
  struct Want {
    int status;
    bool broken;
  };
  const Want want[] = {{200, false}, {404, true}, {200, false}, {503, true}, {0, true}, {200, false}};
  ASSERT_EQ(r.Sections[0].Links.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(r.Sections[0].Links[i].URL);
    EXPECT_EQ(r.Sections[0].Links[i].StatusCode, want[i].status);
    EXPECT_EQ(r.Sections[0].Links[i].IsBroken, want[i].broken);
  }
  EXPECT_EQ(r.BrokenLinks, 3);
  // Findings follow the file order, whatever order the probes ended in.
  EXPECT_EQ(Fields(r.DetectedIssues, &db::AuditIssue::Message),
            (std::vector<std::string>{"Broken documentation link in /llms.txt: " + server.URL("/gone"),
                                      "Broken documentation link in /llms.txt: " + server.URL("/nohead-gone"),
                                      "Broken documentation link in /llms.txt: " + server.URL("/down")}));
  // Details carry the final probe status, with 0 where no response came back.
  EXPECT_EQ(Fields(r.DetectedIssues, &db::AuditIssue::Details),
            (std::vector<std::string>{"Probe returned HTTP status 404", "Probe returned HTTP status 503",
                                      "Probe returned HTTP status 0"}));
  for (const auto& i : r.DetectedIssues) {
    EXPECT_EQ(i.RuleID, "LLMS_TXT_BROKEN_LINK");
    EXPECT_EQ(i.Category, "links");
    EXPECT_EQ(i.Severity, "warning");
    EXPECT_EQ(i.URL, server.URL("/llms.txt"));
  }

  auto methods = [&](const std::string& path) {
    std::vector<std::string> out;
    for (const auto& req : RequestsFor(server, path)) {
      out.push_back(req.method);
      EXPECT_EQ(req.Header("User-Agent"), kProbeAgent) << path;
    }
    return out;
  };
  // A 404 to HEAD is not retried, while a 405 is followed by a GET, and every probe request
  // carries the probe agent.
  EXPECT_EQ(methods("/gone"), std::vector<std::string>{"HEAD"});
  EXPECT_EQ(methods("/nohead"), (std::vector<std::string>{"HEAD", "GET"}));
  EXPECT_EQ(methods("/nohead-gone"), (std::vector<std::string>{"HEAD", "GET"}));
}

TEST(LLMsTxtAuditTest, OnlyTheFirst25LinksAreProbedAtMost8AtATime) {
  FixtureServer server;
  std::string body = "# A\n> B\n## One\n";
  // Thirty links, with p11 onward under a second section, so the 25-probe limit must count across
  // sections in file order.
  for (int i = 1; i <= 30; ++i) {
    if (i == 11) body += "## Two\n";
    body += "- [p" + std::to_string(i) + "](/p" + std::to_string(i) + ")\n";
  }
  Serve(server, "/llms.txt", body);
  std::atomic<int> in_flight{0}, most{0};
  // Each call raises in_flight and lifts most to it with a compare-exchange loop. On failure
  // compare_exchange_weak reloads seen, and the loop stops once most is at least now. The 150 ms
  // sleep keeps probes overlapping, so the peak shows how many run at once.
  server.HandlePrefix("/p", [&](const FixtureRequest&) {
    int now = ++in_flight;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    --in_flight;
    return Status(404);
  });

  LLMsTxtReport r = AuditOK(server);
  EXPECT_EQ(r.TotalLinks, 30);
  EXPECT_EQ(r.BrokenLinks, 25);
  EXPECT_EQ(r.DetectedIssues.size(), 25u);
  for (int i = 1; i <= 30; ++i) {
    EXPECT_EQ(server.Hits("/p" + std::to_string(i)), i <= 25 ? 1 : 0) << i;
  }
  // p30 was never probed. It keeps status 0 but, unlike an unreachable link, is not marked broken.
  const LLMsTxtLink& last = r.Sections[1].Links.back();
  EXPECT_EQ(last.StatusCode, 0);
  EXPECT_FALSE(last.IsBroken);
  // At most 8 probes run at once, and more than one does.
  EXPECT_LE(most.load(), 8);
  EXPECT_GT(most.load(), 1);
}

TEST(LLMsTxtAuditTest, FileLargerThanTheCapIsParsedUpToTheLastWholeLine) {
  FixtureServer server;
  const std::string head = "# Big\n> Summary\n- [A](/a)\n";
  // The cap ends inside the second link line: that partial line is dropped
  // rather than read as a link with a cut-off target.
  Serve(server, "/llms.txt", head + "- [B](/bbbbbbbbbbbbbbbbbbbbbbbb): note\n" + std::string(5000, '-') + "\n- [C](/c)\n");
  server.HandlePrefix("/", [](const FixtureRequest&) { return Status(200); });

  LLMsTxtAuditorOptions options;
  // The cap ends 12 bytes into the second link line, after "- [B](/bbbbb". So parsing keeps only
  // the first link, and the rest of the body, C included, is never read.
  options.max_body_bytes = head.size() + 12;
  LLMsTxtReport r = AuditOK(server, options);
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(r.Title, "Big");
  EXPECT_EQ(r.TotalLinks, 1);
  ASSERT_EQ(r.Sections.size(), 1u);
  ASSERT_EQ(r.Sections[0].Links.size(), 1u);
  EXPECT_EQ(r.Sections[0].Links[0].URL, server.URL("/a"));
  EXPECT_EQ(server.Hits("/a"), 1);
  EXPECT_EQ(server.Requests().size(), 3u);  // the file, the full-version check and /a
}

TEST(LLMsTxtAuditTest, Errors) {
  LLMsTxtAuditor auditor = NewLLMsTxtAuditor(std::chrono::seconds(1));

  // Port 99999 is above 65535, so parsing the seed fails before any request, and the error carries
  // the parse seed url prefix.
  auto bad = auditor.Audit(core::Context::Background(), "http://a.test:99999/", "c");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("parse seed url: ")) << bad.error().Message();

  LLMsTxtReport partial;
  partial.Title = "stale";
  // Without a scheme, the seed gives an empty scheme and host, so the base becomes "://" and the
  // llms.txt URL fails to parse. The partial report passed by pointer loses its stale title, and
  // it still receives BaseURL and Location.
  auto no_scheme = auditor.Audit(core::Context::Background(), "a.test", "c", &partial);
  ASSERT_FALSE(no_scheme.has_value());
  EXPECT_EQ(no_scheme.error().Message(), R"(parse ":///llms.txt": missing protocol scheme)");
  EXPECT_EQ(partial.BaseURL, "://");
  EXPECT_EQ(partial.Location, ":///llms.txt");
  EXPECT_EQ(partial.Title, "");
  EXPECT_FALSE(partial.Found);
}

// ---- Generation ------------------------------------------------------------

db::CrawlNode Page(std::string url, std::string title, std::string description = "", double score = 0) {
  db::CrawlNode n;
  n.URL = url;
  n.NormalizedURL = std::move(url);
  n.StatusCode = 200;
  n.IsIndexable = true;
  n.Title = std::move(title);
  n.MetaDescription = std::move(description);
  n.LinkScore = score;
  return n;
}

TEST(GenerateLLMsTxtTest, Cases) {
  // A blank title falls back to the trimmed H1, giving "Join us". The untitled page below has
  // neither, so its URL becomes the link text.
  db::CrawlNode h1_only = Page("https://a.test/careers/jobs", "  ", "", 1);
  h1_only.H1 = " Join us ";
  db::CrawlNode untitled = Page("https://a.test/careers/", "");
  db::CrawlNode not_found = Page("https://a.test/blog/old", "Old");
  not_found.StatusCode = 404;
  db::CrawlNode noindex = Page("https://a.test/blog/hidden", "Hidden");
  noindex.IsIndexable = false;

  struct Case {
    const char* name;
    std::string site_name;
    std::string summary;
    std::string base;
    std::vector<db::CrawlNode> nodes;
    std::string want;
  };
  // Without a site name, the title and summary come from the home node, trimmed. With an
  // unparsable base and no home node, "Site Documentation" fills the header and summary, and pages
  // from other hosts still appear. A parsable base with no nodes uses host and port as the title.
  // Sections follow the first path segment: /posts/ and /Blog/ share Blog & Articles, /apis/ is
  // API Reference, and an unknown segment is capitalised, as Zeta.
  const Case cases[] = {
      {"home page title and description",
       "",
       "",
       "https://a.test",
       {Page("https://a.test/docs/start", "Start", "Begin here"),
        Page("https://a.test/", "  Acme Rockets ", " Rockets for all. ")},
       "# Acme Rockets\n\n> Rockets for all.\n\n"
       "## Overview\n\n- [Acme Rockets](https://a.test/): Rockets for all.\n\n"
       "## Documentation\n\n- [Start](https://a.test/docs/start): Begin here\n"},
      {"unparsable base and no home node",
       "",
       "",
       "http://a.test:99999",
       {Page("https://b.test/pricing", "Plans")},
       "# Site Documentation\n\n> Curated documentation and key pages for Site Documentation.\n\n"
       "## Pricing\n\n- [Plans](https://b.test/pricing)\n"},
      {"host as title, nothing to list",
       "",
       "",
       "https://a.test:8443/",
       {},
       "# a.test:8443\n\n> Curated documentation and key pages for a.test:8443.\n"},
      {"sections, order and exclusions",
       "Acme",
       "Given summary",
       "https://a.test/",
       {Page("https://a.test/posts/one", "One", "", 1), Page("https://a.test/blog/two", "Two", "", 5),
        Page("https://a.test/Blog/three/", "Three", "", 3), h1_only, untitled,
        Page("https://a.test/apis/v1", "V1"), Page("https://a.test/index.html", "Index"),
        Page("https://a.test", "Home", "Home page", 2), Page("https://other.test/blog/x", "Elsewhere"), not_found,
        noindex, Page("https://a.test/zeta", "Z"), Page("http://[bad/", "Broken")},
       "# Acme\n\n> Given summary\n\n"
       "## Overview\n\n- [Home](https://a.test): Home page\n- [Index](https://a.test/index.html)\n\n"
       "## API Reference\n\n- [V1](https://a.test/apis/v1)\n\n"
       "## Blog & Articles\n\n- [Two](https://a.test/blog/two)\n- [Three](https://a.test/Blog/three/)\n"
       "- [One](https://a.test/posts/one)\n\n"
       "## Careers\n\n- [Join us](https://a.test/careers/jobs)\n- [https://a.test/careers/](https://a.test/careers/)\n\n"
       "## Zeta\n\n- [Z](https://a.test/zeta)\n"},
  };
  // In the last case, other hosts, the 404, the noindex page and the unparsable URL are dropped.
  // Both the bare host and /index.html land in Overview, which comes first, and the later sections
  // here run alphabetically. Links are sorted by LinkScore, highest first: Two (5), Three (3), One
  // (1). A link without a description gets no colon.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GenerateLLMsTxt(c.site_name, c.summary, c.base, c.nodes), c.want);
  }
}

}  // namespace
}  // namespace vantrel::audit
