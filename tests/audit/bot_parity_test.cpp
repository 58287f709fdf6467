/*
 * Checks the bot parity auditor. It fetches one URL once per BotProfiles entry, uses Googlebot's
 * answer as the baseline and compares each AI crawler's status, X-Robots-Tag noindex and body size
 * against it. A FixtureServer answers by the token BotOf finds in the User-Agent. Each SiteCase
 * thus scripts what every profile receives and lists, in the order found, the expected messages,
 * rule IDs and severities. Further tests pin request headers, redirect limits, scheme checks, the
 * timeout and its default, cancellation, the body cap, refusal of bad URLs before any connection,
 * and the JSON form.
 */
#include "audit/bot_parity.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/fixture_server.h"

namespace vantrel::audit {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::FixtureServer;

// The profile a request came from, by its user agent's product token.
std::string BotOf(const FixtureRequest& req) {
  // The search is for "Name/", so only a product token followed by a version matches; a request
  // without any of the four tokens gets "".
  const std::string ua = req.Header("User-Agent");
  for (const char* name : {"GPTBot", "ClaudeBot", "PerplexityBot", "Googlebot"}) {
    if (ua.find(std::string(name) + "/") != std::string::npos) return name;
  }
  return "";
}

// An HTML body of exactly the given size; the size comparisons below depend on these byte counts.
FixtureResponse Page(size_t bytes) { return FixtureResponse::Html(std::string(bytes, 'x')); }

// One site per case: the handler answers by profile.
struct SiteCase {
  const char* name;
  std::function<FixtureResponse(const std::string& bot)> answer;
  std::vector<std::string> discrepancies;
  std::vector<std::string> rule_ids;  // in the order found
  std::vector<std::string> severities;
  bool ai_friendly;
};

const std::vector<SiteCase>& SiteCases() {
  // A function-local static, so the cases exist before INSTANTIATE_TEST_SUITE_P asks for their
  // count and names.
  static const std::vector<SiteCase> cases = {
      {"healthy", [](const std::string&) { return Page(5000); }, {}, {}, {}, true},
      {"gptbot_blocked",
       [](const std::string& bot) {
         return bot == "GPTBot" ? FixtureResponse::Text("forbidden", "text/plain", 403) : Page(5000);
       },
       {"GPTBot blocked with HTTP 403 while Googlebot received 200 OK"},
       {"AI_BOT_BLOCKED"},
       {"critical"},
       false},
      {"all_ai_blocked",
       [](const std::string& bot) {
         if (bot == "Googlebot") return Page(5000);
         // Each AI bot gets a different failing status (ClaudeBot 401, GPTBot 403, PerplexityBot
         // 503), and each message names its bot's code.
         return FixtureResponse::Text("no", "text/plain", bot == "ClaudeBot" ? 401 : bot == "GPTBot" ? 403 : 503);
       },
       {"GPTBot blocked with HTTP 403 while Googlebot received 200 OK",
        "ClaudeBot blocked with HTTP 401 while Googlebot received 200 OK",
        "PerplexityBot blocked with HTTP 503 while Googlebot received 200 OK"},
       {"AI_BOT_BLOCKED", "AI_BOT_BLOCKED", "AI_BOT_BLOCKED"},
       {"critical", "critical", "critical"},
       false},
      {"rate_limited_is_not_blocked",
       [](const std::string& bot) {
         // A 429 is not treated as blocking: there is no finding and the site stays AI friendly.
         return bot == "Googlebot" ? Page(5000) : FixtureResponse::Text("slow down", "text/plain", 429);
       },
       {},
       {},
       {},
       true},
      {"claudebot_noindex",
       [](const std::string& bot) {
         FixtureResponse r = Page(5000);
         // The header value is mixed case and carries nofollow too, and noindex is still detected.
         if (bot == "ClaudeBot") r.headers.emplace_back("X-Robots-Tag", "NoIndex, nofollow");
         return r;
       },
       {"ClaudeBot delivered noindex directive via X-Robots-Tag while Googlebot did not"},
       {"AI_BOT_NOINDEX"},
       {"warning"},
       false},
      {"noindex_for_everyone_is_parity",
       [](const std::string&) {
         FixtureResponse r = Page(5000);
         // Noindex for every bot, the baseline included, is parity, so nothing is reported.
         r.headers.emplace_back("X-Robots-Tag", "noindex");
         return r;
       },
       {},
       {},
       {},
       true},
      {"perplexity_gets_a_tenth",
       [](const std::string& bot) { return Page(bot == "PerplexityBot" ? 2000 : 20000); },
       {"PerplexityBot received vastly different payload size (2000 bytes vs Googlebot's 20000 bytes, ~90% delta)"},
       {"AI_CLOAKING_SUSPECTED"},
       {"warning"},
       true},
      {"one_fifth_of_10kb",
       [](const std::string& bot) { return Page(bot == "GPTBot" ? 2048 : 10240); },
       {"GPTBot received vastly different payload size (2048 bytes vs Googlebot's 10240 bytes, ~80% delta)"},
       {"AI_CLOAKING_SUSPECTED"},
       {"warning"},
       true},
      {"much_larger_payload",
       [](const std::string& bot) { return Page(bot == "ClaudeBot" ? 16000 : 4000); },
       {"ClaudeBot received vastly different payload size (16000 bytes vs Googlebot's 4000 bytes, ~300% delta)"},
       {"AI_CLOAKING_SUSPECTED"},
       {"warning"},
       true},
      {"baseline_of_exactly_2048_bytes",
       [](const std::string& bot) { return Page(bot == "Googlebot" ? 2048 : 10); },
       {},
       {},
       {},
       true},
      {"blocked_and_noindexed_together",
       [](const std::string& bot) {
         // One bot can have two findings; blocking is listed before noindex.
         if (bot != "GPTBot") return Page(5000);
         FixtureResponse r = FixtureResponse::Text("no", "text/plain", 403);
         r.headers.emplace_back("X-Robots-Tag", "noindex");
         return r;
       },
       {"GPTBot blocked with HTTP 403 while Googlebot received 200 OK",
        "GPTBot delivered noindex directive via X-Robots-Tag while Googlebot did not"},
       {"AI_BOT_BLOCKED", "AI_BOT_NOINDEX"},
       {"critical", "warning"},
       false},
      {"baseline_fails",
       [](const std::string& bot) {
         FixtureResponse r = FixtureResponse::Text("no", "text/plain", 403);
         // The baseline connection is reset, so nothing can be compared: the three 403s give no
         // finding.
         if (bot == "Googlebot") r.reset = true;
         return r;
       },
       {},
       {},
       {},
       true},
  };
  return cases;
}

class BotParitySiteTest : public ::testing::TestWithParam<size_t> {};

TEST_P(BotParitySiteTest, DiscrepanciesAndFindings) {
  const SiteCase& c = SiteCases()[GetParam()];
  FixtureServer server;
  server.Handle("/page", [&c](const FixtureRequest& req) { return c.answer(BotOf(req)); });
  auto auditor = NewBotParityAuditor(std::chrono::milliseconds(5000));
  const std::string url = server.URL("/page");
  // The crawl ID given here is copied into every issue.
  auto report = auditor.AuditURL(core::Context::Background(), url, "crawl_7");

  EXPECT_EQ(report.TargetURL, url);
  EXPECT_FALSE(report.CheckedAt.IsZero());
  // Each profile has a response, even when its fetch failed.
  ASSERT_EQ(report.Responses.size(), 4u);
  for (const auto& p : BotProfiles()) {
    ASSERT_TRUE(report.Responses.contains(p.Name)) << p.Name;
    EXPECT_EQ(report.Responses[p.Name].BotName, p.Name);
  }
  EXPECT_EQ(report.Discrepancies, c.discrepancies);
  ASSERT_EQ(report.DetectedIssues.size(), c.rule_ids.size());
  for (size_t i = 0; i < c.rule_ids.size(); ++i) {
    const auto& issue = report.DetectedIssues[i];
    EXPECT_EQ(issue.RuleID, c.rule_ids[i]);
    EXPECT_EQ(issue.Severity, c.severities[i]);
    EXPECT_EQ(issue.Category, "indexability");
    EXPECT_EQ(issue.Message, c.discrepancies[i]);
    EXPECT_EQ(issue.URL, url);
    EXPECT_EQ(issue.CrawlID, "crawl_7");
    // Every finding has an impact score of 0.
    EXPECT_EQ(issue.ImpactScore, 0);
    EXPECT_FALSE(issue.CreatedAt.IsZero());
  }
  EXPECT_EQ(report.IsAIFriendly, c.ai_friendly);
  // Each profile fetched the page once. A connection closed without an answer
  // may be retried once by the transport on a fresh connection when it was a
  // reused one, so the baseline's reset can cost one more request.
  const bool baseline_resets = c.answer("Googlebot").reset;
  EXPECT_GE(server.Hits("/page"), 4);
  // Four hits at least, and five only when the baseline's reset may cost a retry.
  EXPECT_LE(server.Hits("/page"), baseline_resets ? 5 : 4);
}

// Cases are indexed rather than passed by value, and each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Sites, BotParitySiteTest, ::testing::Range<size_t>(0, SiteCases().size()),
                         [](const auto& info) { return std::string(SiteCases()[info.param].name); });

TEST(BotParity, FindingDetails) {
  FixtureServer server;
  server.Handle("/page", [](const FixtureRequest& req) {
    const std::string bot = BotOf(req);
    if (bot == "GPTBot") return FixtureResponse::Text("no", "text/plain", 403);
    // GPTBot is blocked, ClaudeBot gets noindex, and PerplexityBot gets 100 bytes against 5000,
    // one finding of each kind.
    FixtureResponse r = Page(bot == "PerplexityBot" ? 100 : 5000);
    if (bot == "ClaudeBot") r.headers.emplace_back("X-Robots-Tag", "noindex");
    return r;
  });
  auto report = NewBotParityAuditor(std::chrono::milliseconds(5000))
                    .AuditURL(core::Context::Background(), server.URL("/page"), "c");
  ASSERT_EQ(report.DetectedIssues.size(), 3u);
  // Findings come in the order blocked, noindex, size, each with its own fixed details text.
  EXPECT_EQ(report.DetectedIssues[0].Details,
            "WAF or server rules are blocking GPTBot. Site will be invisible in AI search answers.");
  EXPECT_EQ(report.DetectedIssues[1].Details,
            "Site allows traditional search indexing but explicitly prohibits AI search models.");
  EXPECT_EQ(report.DetectedIssues[2].Details,
            "Severe content size disparity indicates bot cloaking, dynamic payload strip, or interstitial challenge.");
}

TEST(BotParity, SendsEachProfilesHeadersToExactlyTheURLGiven) {
  FixtureServer server;
  server.Handle("/exact", [](const FixtureRequest&) { return Page(3000); });
  // Query keys out of order and a repeated key test that the target is sent unchanged.
  const std::string url = server.URL("/exact?b=2&a=1&a=0");
  auto report = NewBotParityAuditor(std::chrono::milliseconds(5000))
                    .AuditURL(core::Context::Background(), url, "c");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  std::vector<std::string> agents;
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/exact?b=2&a=1&a=0");
    // Every profile sends the same Accept and Accept-Language, so only the User-Agent differs.
    EXPECT_EQ(r.Header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(r.Header("Accept-Language"), "en-US,en;q=0.9");
    agents.push_back(r.Header("User-Agent"));
  }
  for (const auto& p : BotProfiles()) {
    // Each profile's exact User-Agent string appears among the four requests.
    EXPECT_NE(std::find(agents.begin(), agents.end(), p.UserAgent), agents.end()) << p.Name;
    const auto& resp = report.Responses[p.Name];
    EXPECT_EQ(resp.StatusCode, 200);
    // ContentLength is the size of the body read, here the 3000 bytes sent.
    EXPECT_EQ(resp.ContentLength, 3000);
    EXPECT_EQ(resp.ContentType, "text/html; charset=utf-8");
    EXPECT_EQ(resp.ErrorMessage, "");
    EXPECT_GE(resp.ResponseTimeMs, 0);
  }
}

TEST(BotParity, ProfilesInTheirOrder) {
  const auto& p = BotProfiles();
  // Googlebot is first, as the baseline, followed by the three AI crawlers in a fixed order.
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].Name, "Googlebot");
  EXPECT_EQ(p[0].UserAgent, "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)");
  EXPECT_EQ(p[1].Name, "GPTBot");
  EXPECT_TRUE(p[1].UserAgent.starts_with("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2; +"));
  EXPECT_EQ(p[2].Name, "ClaudeBot");
  EXPECT_TRUE(p[2].UserAgent.starts_with("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; ClaudeBot/1.0; +"));
  EXPECT_EQ(p[3].Name, "PerplexityBot");
  EXPECT_TRUE(
      p[3].UserAgent.starts_with("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; PerplexityBot/1.0; +"));
  // Every User-Agent closes its comment with ")".
  for (const auto& profile : p) EXPECT_TRUE(profile.UserAgent.ends_with(")")) << profile.Name;
}

TEST(BotParity, TwelveRedirectsStopAfterTen) {
  FixtureServer server;
  server.HandlePrefix("/hop/", [](const FixtureRequest& req) {
    const int n = std::stoi(req.path.substr(5));
    // /hop/0 needs twelve redirects to reach a page, two more than the auditor follows.
    if (n >= 12) return Page(5000);
    return FixtureResponse::Redirect(302, "/hop/" + std::to_string(n + 1));
  });
  auto report = NewBotParityAuditor(std::chrono::milliseconds(5000))
                    .AuditURL(core::Context::Background(), server.URL("/hop/0"), "c");
  ASSERT_EQ(report.Responses.size(), 4u);
  for (const auto& [name, r] : report.Responses) {
    // Status 0 marks a fetch that produced no answer; its error names the stop.
    EXPECT_EQ(r.StatusCode, 0) << name;
    EXPECT_NE(r.ErrorMessage.find("stopped after 10 redirects"), std::string::npos) << name << ": " << r.ErrorMessage;
    EXPECT_EQ(r.ContentLength, 0) << name;
  }
  // All four profiles fail alike, so nothing is compared or reported.
  EXPECT_TRUE(report.Discrepancies.empty());
  EXPECT_TRUE(report.DetectedIssues.empty());
  EXPECT_TRUE(report.IsAIFriendly);
  // Ten requests per profile: the original and nine redirects followed.
  for (int n = 0; n < 10; ++n) EXPECT_EQ(server.Hits("/hop/" + std::to_string(n)), 4) << n;
  // The tenth redirect's target, /hop/10, is never requested.
  EXPECT_EQ(server.Hits("/hop/10"), 0);
}

TEST(BotParity, NineRedirectsAreFollowed) {
  FixtureServer server;
  server.HandlePrefix("/hop/", [](const FixtureRequest& req) {
    const int n = std::stoi(req.path.substr(5));
    // Nine redirects lead to /hop/9, within the limit, so every profile gets the page.
    if (n >= 9) return Page(3000);
    return FixtureResponse::Redirect(301, "/hop/" + std::to_string(n + 1));
  });
  auto report = NewBotParityAuditor(std::chrono::milliseconds(5000))
                    .AuditURL(core::Context::Background(), server.URL("/hop/0"), "c");
  for (const auto& [name, r] : report.Responses) {
    EXPECT_EQ(r.StatusCode, 200) << name << ": " << r.ErrorMessage;
    EXPECT_EQ(r.ContentLength, 3000) << name;
  }
}

TEST(BotParity, RedirectToAnotherSchemeIsNotFollowed) {
  FixtureServer server;
  // A redirect to a file: URL is refused, and its error names the scheme.
  server.Handle("/away", [](const FixtureRequest&) { return FixtureResponse::Redirect(302, "file:///etc/passwd"); });
  auto report = NewBotParityAuditor(std::chrono::milliseconds(5000))
                    .AuditURL(core::Context::Background(), server.URL("/away"), "c");
  for (const auto& [name, r] : report.Responses) {
    EXPECT_EQ(r.StatusCode, 0) << name;
    EXPECT_NE(r.ErrorMessage.find("unsupported protocol scheme \"file\""), std::string::npos) << r.ErrorMessage;
  }
}

TEST(BotParity, SiteThatNeverAnswersTimesOut) {
  FixtureServer server;
  server.Handle("/slow", [](const FixtureRequest&) {
    FixtureResponse r = Page(100);
    // The 3 s delay far exceeds the auditor's 300 ms timeout.
    r.delay = std::chrono::milliseconds(3000);
    return r;
  });
  auto auditor = NewBotParityAuditor(std::chrono::milliseconds(300));
  // Timeout() returns the positive value given.
  EXPECT_EQ(auditor.Timeout(), std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  auto report = auditor.AuditURL(core::Context::Background(), server.URL("/slow"), "c");
  const auto took = std::chrono::steady_clock::now() - start;
  // The four fetches run at once, each cut at the time-out.
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  ASSERT_EQ(report.Responses.size(), 4u);
  for (const auto& [name, r] : report.Responses) {
    EXPECT_EQ(r.StatusCode, 0) << name;
    EXPECT_FALSE(r.ErrorMessage.empty()) << name;
    // Each fetch ends close to the 300 ms timeout, at no less than 250 ms and well before the 3 s
    // reply.
    EXPECT_GE(r.ResponseTimeMs, 250) << name;
    EXPECT_LT(r.ResponseTimeMs, 2500) << name;
  }
  EXPECT_TRUE(report.Discrepancies.empty());
  EXPECT_TRUE(report.DetectedIssues.empty());
  EXPECT_TRUE(report.IsAIFriendly);
}

TEST(BotParity, CallersContextEndsTheFetches) {
  FixtureServer server;
  server.Handle("/slow", [](const FixtureRequest&) {
    FixtureResponse r = Page(100);
    r.delay = std::chrono::milliseconds(3000);
    return r;
  });
  // The context's 200 ms ends the fetches although the auditor itself allows 10 s.
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  auto report = NewBotParityAuditor(std::chrono::milliseconds(10000)).AuditURL(ctx, server.URL("/slow"), "c");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  for (const auto& [name, r] : report.Responses) EXPECT_EQ(r.StatusCode, 0) << name;
  // cancel releases the context's resources after use.
  cancel();
}

TEST(BotParity, ZeroTimeOutFallsBackToTheDefault) {
  // A zero or negative timeout is replaced by kBotParityDefaultTimeout.
  EXPECT_EQ(NewBotParityAuditor(std::chrono::milliseconds(0)).Timeout(), kBotParityDefaultTimeout);
  EXPECT_EQ(NewBotParityAuditor(std::chrono::milliseconds(-5)).Timeout(), kBotParityDefaultTimeout);
}

TEST(BotParity, BodyIsReadUpToTheCap) {
  FixtureServer server;
  // 3 MiB, larger than the cap, on every profile.
  server.Handle("/big", [](const FixtureRequest&) { return Page(3 * 1024 * 1024); });
  auto report = NewBotParityAuditor(std::chrono::milliseconds(10000))
                    .AuditURL(core::Context::Background(), server.URL("/big"), "c");
  for (const auto& [name, r] : report.Responses) {
    EXPECT_EQ(r.StatusCode, 200) << name << ": " << r.ErrorMessage;
    // ContentLength counts the bytes read, so it equals the cap rather than the size sent. Every
    // profile hits the same cap, so no size finding follows.
    EXPECT_EQ(r.ContentLength, static_cast<int64_t>(kBotParityMaxBody)) << name;
  }
  EXPECT_TRUE(report.Discrepancies.empty());
}

struct RefusedCase {
  const char* name;
  // The {origin} placeholder in url is filled in once the server's port is known.
  std::string url;     // "{origin}" stands for the fixture server's origin without "http://"
  std::string error;   // a part of each profile's error text
};

class BotParityRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(BotParityRefusedTest, ReportsAnErrorWithoutARequest) {
  FixtureServer server;
  // The server would answer anything, so a refused URL shows only as zero connections.
  server.HandlePrefix("/", [](const FixtureRequest&) { return Page(100); });
  std::string url = GetParam().url;
  if (auto at = url.find("{origin}"); at != std::string::npos) {
    url.replace(at, 8, "127.0.0.1:" + std::to_string(server.Port()));
  }
  auto report = NewBotParityAuditor(std::chrono::milliseconds(2000)).AuditURL(core::Context::Background(), url, "c");
  EXPECT_EQ(report.TargetURL, url);
  ASSERT_EQ(report.Responses.size(), 4u);
  for (const auto& [name, r] : report.Responses) {
    EXPECT_EQ(r.BotName, name);
    EXPECT_EQ(r.StatusCode, 0);
    EXPECT_NE(r.ErrorMessage.find(GetParam().error), std::string::npos) << r.ErrorMessage;
  }
  EXPECT_TRUE(report.Discrepancies.empty());
  EXPECT_TRUE(report.IsAIFriendly);
  // The sleep gives any connection that was started time to be accepted before the count is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server.ConnectionsAccepted(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    URLs, BotParityRefusedTest,
    ::testing::Values(
        RefusedCase{"file", "file:///etc/passwd", "unsupported URL scheme \"file\""},
        RefusedCase{"ftp", "ftp://{origin}/x", "unsupported URL scheme \"ftp\""},
        RefusedCase{"gopher", "gopher://{origin}/x", "unsupported URL scheme \"gopher\""},
        RefusedCase{"javascript", "javascript:alert(1)", "unsupported URL scheme \"javascript\""},
        RefusedCase{"relative", "/just/a/path", "not an absolute http or https URL"},
        RefusedCase{"empty", "", "not an absolute http or https URL"},
        RefusedCase{"no_host", "http://", "invalid URL"},
        RefusedCase{"empty_host_with_port", "http://:80/x", "invalid URL"},
        RefusedCase{"space", "http://{origin}/a b", "white space and control characters"},
        RefusedCase{"header_injection", "http://{origin}/a\r\nX-Evil: 1", "white space and control characters"},
        RefusedCase{"bad_port", "http://{origin}9/x", "invalid URL"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BotParity, JSONForm) {
  BotParityReport report;
  report.TargetURL = "https://ex.com/";
  // Five nanoseconds after a whole second show as nine fractional digits.
  report.CheckedAt = core::Time::FromUnix(1700000000, 5);
  BotResponse ok;
  ok.BotName = "Googlebot";
  ok.StatusCode = 200;
  ok.ContentLength = 10;
  ok.ContentType = "text/html";
  ok.ResponseTimeMs = 12;
  BotResponse failed;
  failed.BotName = "GPTBot";
  failed.ErrorMessage = "boom";
  report.Responses["Googlebot"] = ok;
  report.Responses["GPTBot"] = failed;
  auto j = ToJson(report);
  EXPECT_EQ(j["target_url"], "https://ex.com/");
  EXPECT_EQ(j["checked_at"], "2023-11-14T22:13:20.000000005Z");
  EXPECT_TRUE(j["discrepancies"].is_array());
  // An empty discrepancy list is serialised as [], while an empty issue list becomes null.
  EXPECT_TRUE(j["discrepancies"].empty());
  EXPECT_TRUE(j["detected_issues"].is_null());
  EXPECT_EQ(j["is_ai_friendly"], true);
  const auto& g = j["responses"]["Googlebot"];
  std::vector<std::string> keys;
  for (auto it = g.begin(); it != g.end(); ++it) keys.push_back(it.key());
  // Keys come out in a fixed order, and error_message is left out when it is empty.
  EXPECT_EQ(keys, (std::vector<std::string>{"bot_name", "status_code", "content_length", "content_type",
                                            "x_robots_tag", "has_noindex", "response_time_ms"}));
  EXPECT_EQ(j["responses"]["GPTBot"]["error_message"], "boom");

  report.Discrepancies.push_back("d");
  db::AuditIssue issue;
  issue.RuleID = "AI_BOT_BLOCKED";
  report.DetectedIssues.push_back(issue);
  j = ToJson(report);
  ASSERT_TRUE(j["detected_issues"].is_array());
  EXPECT_EQ(j["detected_issues"][0]["rule_id"], "AI_BOT_BLOCKED");
  // The JSON survives a dump and a parse, and the added discrepancy is still there.
  auto round = core::ParseJSON(core::DumpJSON(j));
  ASSERT_TRUE(round);
  EXPECT_EQ((*round)["discrepancies"][0], "d");
}

}  // namespace
}  // namespace vantrel::audit
