// The live checks behind the micro-tools against fixture sites on
// 127.0.0.1: what each reports, where it stops, and that the public-address
// guard keeps every form of a local destination out of reach.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "service/ai_bot_check.h"
#include "service/redirect_check.h"
#include "service/seo_check.h"
#include "support/fixture_server.h"

namespace vantrel::service {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::FixtureServer;

// One background context, passed to every check call in this file.
const core::Context bg = core::Context::Background();

// Fixture sites live on loopback: checks of them run with the guard off.
VisitorFetch Open() { return {.public_only = false, .public_base_url = "https://seo.example.com"}; }

// The server is destroyed when this function returns, which closes its listening socket. The URL
// it hands back therefore names a loopback port with nothing listening, and a check against it
// fails to connect.
std::string DeadURL() {
  FixtureServer gone;  // its port refuses once it is gone
  return gone.URL("/");
}

// Counts every recorded request on any path, including ones that fell through to the 404 answer.
int Requests(const FixtureServer& s) { return static_cast<int>(s.Requests().size()); }

// Each bot gets one result, in a fixed order. Only the crawler refused by the fixture's rule is
// flagged as blocked. A 429 is not a block. Redirects are followed only up to a limit, and URLs
// that are unreachable or cannot be requested both come back as connection errors.
TEST(AIBotCheckTest, FiveBotsInOrderAndWhoIsShutOut) {
  FixtureServer site;
  site.Handle("/", [](const FixtureRequest& r) {
    // A firewall rule against one crawler only.
    if (r.Header("User-Agent").find("GPTBot/") != std::string::npos) return FixtureResponse::Text("no", "text/plain", 403);
    return FixtureResponse::Html("<title>ok</title>");
  });
  site.Handle("/busy", [](const FixtureRequest&) { return FixtureResponse::Text("slow down", "text/plain", 429); });
  // Builds the chain /hop0 → /hop1 → … → /hop5 → /hop6, where /hop6 has no handler. Each bot
  // starts at /hop0 and follows four redirects, so its last request is /hop4, and that 302 is what
  // it reports.
  for (int i = 0; i < 6; ++i) {
    site.Handle("/hop" + std::to_string(i), [i](const FixtureRequest&) {
      return FixtureResponse::Redirect(302, "/hop" + std::to_string(i + 1));
    });
  }

  auto results = ExecuteAIBotCheck(bg, site.URL("/"), Open());
  // ASSERT stops the test here, so the loop below never indexes names past its five entries.
  ASSERT_EQ(results.size(), 5u);
  const std::vector<std::string> names = {"Googlebot", "GPTBot", "OAI-SearchBot", "ClaudeBot", "PerplexityBot"};
  for (size_t i = 0; i < results.size(); ++i) {
    const auto& r = results[i];
    EXPECT_EQ(r.bot_name, names[i]);
    EXPECT_NE(r.user_agent.find(names[i] + "/"), std::string::npos) << r.user_agent;
    const bool gpt = r.bot_name == "GPTBot";
    EXPECT_EQ(r.status_code, gpt ? 403 : 200) << r.bot_name;
    EXPECT_EQ(r.is_blocked, gpt) << r.bot_name;
    EXPECT_EQ(r.block_type, gpt ? "403_WAF_or_AccessDenied" : "none") << r.bot_name;
  }
  // Index 3 is the fourth bot in the fixed order; its full user agent string is pinned exactly.
  EXPECT_EQ(results[3].user_agent, "Mozilla/5.0 (compatible; ClaudeBot/1.0; +claudebot@anthropic.com)");
  // At this point the recorded requests are only the five bot requests to "/", and each must carry
  // the same Accept header.
  for (const auto& req : site.Requests()) {
    EXPECT_EQ(req.Header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  }

  for (const auto& r : ExecuteAIBotCheck(bg, site.URL("/busy"), Open())) {
    EXPECT_EQ(r.status_code, 429);
    // The same 429 for every bot must leave every result unblocked with block type "none".
    EXPECT_FALSE(r.is_blocked) << "429 is a rate limit, not a block";
    EXPECT_EQ(r.block_type, "none");
  }

  // Four redirects are followed; the fifth redirect answer is the result.
  for (const auto& r : ExecuteAIBotCheck(bg, site.URL("/hop0"), Open())) EXPECT_EQ(r.status_code, 302) << r.bot_name;
  // Five bots each reach /hop4 once, so it has five hits, and no bot goes on to /hop5.
  EXPECT_EQ(site.Hits("/hop4"), 5);
  EXPECT_EQ(site.Hits("/hop5"), 0);

  for (const auto& r : ExecuteAIBotCheck(bg, DeadURL(), Open())) {
    EXPECT_EQ(r.status_code, 0);
    // Unlike a 429, an unreachable site counts as blocked.
    EXPECT_TRUE(r.is_blocked);
    EXPECT_EQ(r.block_type, "connection_error");
    EXPECT_FALSE(r.error.empty());
  }
  // The space inside the host makes the URL impossible to send. The result still reads as a
  // connection error, but latency 0 shows no request left.
  for (const auto& r : ExecuteAIBotCheck(bg, "https://exa mple.com/", Open())) {
    EXPECT_EQ(r.block_type, "connection_error");
    EXPECT_EQ(r.latency_ms, 0) << "a URL that cannot be requested is never sent";
  }
}

TEST(RedirectCheckTest, LoopsChainsAndWhereTheTraceEnds) {
  FixtureServer site;
  // /a and /b redirect to each other by absolute URL. The handlers capture site by reference so
  // they can build those URLs.
  site.Handle("/a", [&](const FixtureRequest&) { return FixtureResponse::Redirect(301, site.URL("/b")); });
  site.Handle("/b", [&](const FixtureRequest&) { return FixtureResponse::Redirect(302, site.URL("/a")); });
  site.Handle("/one", [](const FixtureRequest&) { return FixtureResponse::Redirect(301, "/final"); });
  // "one" has no leading slash, so it resolves against /two and becomes /one.
  site.Handle("/two", [](const FixtureRequest&) { return FixtureResponse::Redirect(302, "one"); });
  site.Handle("/final", [](const FixtureRequest&) { return FixtureResponse::Html("<title>end</title>"); });
  // A 301 with no Location header at all.
  site.Handle("/bare", [](const FixtureRequest&) { return FixtureResponse::Text("", "text/plain", 301); });
  // Builds a chain of 307s from /n0 to /n12, longer than the trace is allowed to follow.
  for (int i = 0; i < 12; ++i) {
    site.Handle("/n" + std::to_string(i), [i](const FixtureRequest&) {
      return FixtureResponse::Redirect(307, "/n" + std::to_string(i + 1));
    });
  }

  // The trace requests /a, then /b, sees /a again and stops. That gives two hops, and final_url is
  // /b, the last URL actually requested, not the loop target.
  auto loop = ExecuteRedirectCheck(bg, site.URL("/a"), "", Open());
  EXPECT_TRUE(loop.has_loop);
  EXPECT_EQ(loop.hop_count, 2);
  EXPECT_EQ(loop.final_url, site.URL("/b"));
  EXPECT_EQ(site.Hits("/a"), 1) << "a URL seen before is not requested again";

  auto one = ExecuteRedirectCheck(bg, site.URL("/one"), "", Open());
  // Two hops (/one then /final 200) are not yet a chain.
  ASSERT_EQ(one.hop_count, 2);
  EXPECT_FALSE(one.has_chain);
  EXPECT_FALSE(one.has_loop);
  EXPECT_EQ(one.hops[0].location, site.URL("/final")) << "a relative Location is reported absolute";
  EXPECT_EQ(one.hops[1].status_code, 200);
  EXPECT_EQ(one.final_url, site.URL("/final"));
  // The total is the plain sum of the per-hop latencies: here hop 0 plus hop 1.
  EXPECT_EQ(one.total_latency_ms, one.hops[0].latency_ms + one.hops[1].latency_ms);

  // /two → /one → /final makes three hops, which counts as a chain. hop_index is 1-based, so the
  // first hop is 1 and the third is 3.
  auto two = ExecuteRedirectCheck(bg, site.URL("/two"), "", Open());
  ASSERT_EQ(two.hop_count, 3);
  EXPECT_TRUE(two.has_chain);
  EXPECT_EQ(two.hops[0].hop_index, 1);
  EXPECT_EQ(two.hops[2].hop_index, 3);
  EXPECT_EQ(two.hops[1].url, site.URL("/one"));

  // A redirect status with no Location ends the trace after one hop. final_url stays the requested
  // URL and the hop's location is "".
  auto bare = ExecuteRedirectCheck(bg, site.URL("/bare"), "", Open());
  EXPECT_EQ(bare.hop_count, 1);
  EXPECT_EQ(bare.final_url, site.URL("/bare"));
  EXPECT_EQ(bare.hops[0].location, "");

  // /n0 through /n9 are requested, which is ten hops. The trace then stops even though /n9 still
  // redirects, so final_url is /n9.
  auto longest = ExecuteRedirectCheck(bg, site.URL("/n0"), "", Open());
  EXPECT_EQ(longest.hop_count, 10);
  EXPECT_EQ(longest.final_url, site.URL("/n9"));
  EXPECT_EQ(site.Hits("/n10"), 0) << "at most ten requests";

  const std::string dead = DeadURL();
  // A refused connection still yields one hop, with status 0 and an error, and final_url is the
  // input URL.
  auto unreachable = ExecuteRedirectCheck(bg, dead, "", Open());
  ASSERT_EQ(unreachable.hop_count, 1);
  EXPECT_EQ(unreachable.hops[0].status_code, 0);
  EXPECT_FALSE(unreachable.hops[0].error.empty());
  EXPECT_EQ(unreachable.final_url, dead);

  // The service's own user agent unless the caller names one.
  (void)ExecuteRedirectCheck(bg, site.URL("/final"), "", Open());
  (void)ExecuteRedirectCheck(bg, site.URL("/final"), "Custom/2", Open());
  // The last two recorded requests are the two traces of /final just above: the default user agent
  // first, then the caller's.
  auto reqs = site.Requests();
  ASSERT_GE(reqs.size(), 2u);
  // The default user agent embeds the fetch setting's public_base_url.
  EXPECT_EQ(reqs[reqs.size() - 2].Header("User-Agent"), "Vantrel/1.0 (+https://seo.example.com)");
  EXPECT_EQ(reqs.back().Header("User-Agent"), "Custom/2");

  // An unparsable input yields no hops at all and an empty final_url, unlike the unreachable case,
  // which records one hop and keeps the input.
  auto json = ToJson(ExecuteRedirectCheck(bg, "::not a url", "", Open()));
  EXPECT_EQ(json["hops"], core::Json::array()) << "an empty list, never null";
  EXPECT_EQ(json["final_url"], "");
}

// n is converted to size_t, so callers pass a non-negative count.
std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// One page passes every check, one fails the title and description lengths, and one fails nearly
// everything. The test also covers how structured data types are collected and how a canonical URL
// is matched against the page's own address.
TEST(SEOCheckTest, ScoresAndStructuredData) {
  FixtureServer site;
  const std::string title = Repeat('t', 30);
  const std::string desc = Repeat('d', 70);
  // Doubled braces are fmt escapes for literal JSON braces. The title is padded with spaces that
  // the report must trim. The two JSON-LD blocks, an object and an array, name Organization twice.
  site.Handle("/good", [&](const FixtureRequest&) {
    return FixtureResponse::Html(fmt::format(
        "<html><head><title>  {}  </title><meta name=description content=\"{}\">"
        "<link rel=canonical href=\"{}\">"
        "<script type=\"application/ld+json\">{{\"@context\":\"https://schema.org\",\"@type\":\"Organization\","
        "\"name\":\"A\",\"url\":\"https://a.example\"}}</script>"
        "<script type=\"application/ld+json\">[{{\"@type\":\"WebSite\"}},{{\"@type\":\"Organization\"}}]</script>"
        "</head><body><h1>Main heading</h1><h2>Sub</h2><img src=a.png alt=A><p>Some words about crawling "
        "crawling sites</p></body></html>",
        title, desc, site.URL("/good/")));
  });
  // A 29-character title and a 161-character description; there is no canonical link and no
  // structured data.
  site.Handle("/plain", [&](const FixtureRequest&) {
    return FixtureResponse::Html(fmt::format("<html><head><title>{}</title><meta name=description content=\"{}\">"
                                             "</head><body><h1>x</h1><p>text</p></body></html>",
                                             Repeat('t', 29), Repeat('d', 161)));
  });
  // No title, description or h1; a canonical link pointing at another host; an image without alt
  // text.
  site.Handle("/worst", [&](const FixtureRequest&) {
    return FixtureResponse::Html("<link rel=canonical href=\"https://elsewhere.example/\"><img src=a.png>");
  });

  auto good = ExecuteSinglePageSEOCheck(bg, site.URL("/good"), Open());
  ASSERT_TRUE(good) << good.error().Message();
  EXPECT_EQ(good->status_code, 200);
  EXPECT_EQ(good->title, title);
  EXPECT_EQ(good->title_length, 30);
  EXPECT_EQ(good->title_pixel_width, 255);
  EXPECT_EQ(good->desc_pixel_width, 406);
  // The canonical is the request URL plus "/", and it still counts as self.
  EXPECT_TRUE(good->is_canonical_self) << "a trailing slash on either side does not matter";
  EXPECT_EQ(good->score, 100);
  // Types are collected across both JSON-LD blocks, deduplicated in first-seen order:
  // Organization, WebSite, with the second Organization dropped.
  EXPECT_EQ(good->schema_types, (std::vector<std::string>{"Organization", "WebSite"}));
  ASSERT_TRUE(good->keyword_alignment);
  // The alignment's URL is the requested URL, not the canonical with its trailing slash.
  EXPECT_EQ(good->keyword_alignment->URL, site.URL("/good"));
  EXPECT_EQ(site.Requests().back().Header("User-Agent"), "Vantrel/1.0 (+https://seo.example.com)");

  auto plain = ExecuteSinglePageSEOCheck(bg, site.URL("/plain"), Open());
  ASSERT_TRUE(plain);
  // Together with the good page, this fixes the title bound between 29 (invalid) and 30 (valid).
  // The description is invalid at 161 characters and valid at 70.
  EXPECT_FALSE(plain->title_valid);
  EXPECT_FALSE(plain->desc_valid);
  EXPECT_EQ(plain->score, 70);
  EXPECT_TRUE(plain->schema_types.empty());
  // An empty type list serializes as [], not null.
  EXPECT_EQ(ToJson(*plain)["schema_types"], core::Json::array());

  auto worst = ExecuteSinglePageSEOCheck(bg, site.URL("/worst"), Open());
  ASSERT_TRUE(worst);
  EXPECT_EQ(worst->score, 40);

  EXPECT_TRUE(IsCanonicalSelf("https://a.example/", "https://a.example"));
  EXPECT_FALSE(IsCanonicalSelf("https://A.example", "https://a.example")) << "byte for byte";
  // Two empty strings are never a self-canonical match.
  EXPECT_FALSE(IsCanonicalSelf("", ""));

  auto dead = ExecuteSinglePageSEOCheck(bg, DeadURL(), Open());
  // A connection failure makes the Result hold an error instead of a report.
  EXPECT_FALSE(dead);
}

// The page is built from repeated five-byte "word " units. A decoded cap of kSEOCheckMaxBody bytes
// can hold at most kSEOCheckMaxBody / 5 whole words, plus one cut at the boundary.
TEST(SEOCheckTest, ACompressedBombIsCutAtTheDecodedCap) {
  FixtureServer site;
  // About 20 MiB of words that compress to a few dozen KiB.
  std::string page = "<html><body><p>";
  while (page.size() < 20u * 1024 * 1024) page += "word ";
  // The handler captures page by reference. Each request re-compresses it through the server's
  // gzip option.
  site.Handle("/bomb", [&](const FixtureRequest&) {
    FixtureResponse r = FixtureResponse::Html(page);
    r.gzip = true;
    return r;
  });
  auto report = ExecuteSinglePageSEOCheck(bg, site.URL("/bomb"), Open());
  ASSERT_TRUE(report) << report.error().Message();
  EXPECT_GT(report->word_count, 0);
  EXPECT_LE(report->word_count, static_cast<int>(kSEOCheckMaxBody / 5) + 1);
}

TEST(MicroToolChecksTest, ASiteThatNeverAnswersIsGivenUpOnInTime) {
  FixtureServer site;
  // The "/" prefix catches every path except /trickle, because exact handlers are looked up before
  // prefixes.
  site.HandlePrefix("/", [](const FixtureRequest&) {
    FixtureResponse r = FixtureResponse::Html("late");
    r.delay = std::chrono::seconds(120);
    return r;
  });
  // A page whose body trickles in far slower than the check waits.
  std::string slow_page = "<html><head><title>A page that never finishes loading</title></head><body><h1>Slow</h1>";
  while (slow_page.size() < 64 * 1024) slow_page += "<p>more words arrive slowly</p>";
  // The page is about 64 KiB, sent as 1 KiB chunks with a one-second pause after each chunk.
  // Finishing would take about 64 seconds, longer than the 60-second bound below. The title sits
  // in the first chunk.
  site.Handle("/trickle", [&](const FixtureRequest&) {
    FixtureResponse r = FixtureResponse::Html(slow_page);
    r.body_trickle = std::chrono::seconds(1);
    return r;
  });
  using Clock = std::chrono::steady_clock;
  Clock::duration bot_took{}, trace_took{}, seo_took{}, cut_took{};
  // Starting as a failure means a check whose thread never assigned it still reads as failed.
  core::Result<SinglePageSEOCheckReport> cut = core::Fail("not run");
  std::vector<AIBotCheckResult> bots;
  RedirectCheckReport trace;
  core::Result<SinglePageSEOCheckReport> seo = core::Fail("not run");
  {
    // All four checks run at once. Each jthread joins when the enclosing block closes, so the
    // reads below see every thread's writes. Each thread writes only its own result and duration.
    std::jthread a([&] {
      auto t = Clock::now();
      bots = ExecuteAIBotCheck(bg, site.URL("/"), Open());
      bot_took = Clock::now() - t;
    });
    std::jthread b([&] {
      auto t = Clock::now();
      trace = ExecuteRedirectCheck(bg, site.URL("/"), "", Open());
      trace_took = Clock::now() - t;
    });
    std::jthread d([&] {
      auto t = Clock::now();
      cut = ExecuteSinglePageSEOCheck(bg, site.URL("/trickle"), Open());
      cut_took = Clock::now() - t;
    });
    std::jthread c([&] {
      auto t = Clock::now();
      seo = ExecuteSinglePageSEOCheck(bg, site.URL("/"), Open());
      seo_took = Clock::now() - t;
    });
  }
  // Generous bounds: the checks' own limits are 10, 8 and 12 seconds.
  const auto bound = std::chrono::seconds(60);
  EXPECT_LT(bot_took, bound);
  EXPECT_LT(trace_took, bound);
  EXPECT_LT(seo_took, bound);
  EXPECT_LT(cut_took, bound);
  // A site that never answers is reported the same way as one that cannot be reached.
  for (const auto& r : bots) EXPECT_EQ(r.block_type, "connection_error");
  ASSERT_EQ(trace.hop_count, 1);
  EXPECT_EQ(trace.hops[0].status_code, 0);
  EXPECT_FALSE(seo);
  // A body cut off by the time limit is still parsed, so the report keeps whatever had arrived.
  ASSERT_TRUE(cut) << "what arrived is checked: " << cut.error().Message();
  EXPECT_EQ(cut->status_code, 200);
  EXPECT_EQ(cut->title, "A page that never finishes loading");
}

// The guard table: every way a visitor can point a check at this machine or
// its network is refused before anything is fetched.
TEST(MicroToolChecksTest, TheGuardRefusesEveryLocalDestination) {
  // Answers every path, so any request that got through would show up in its log.
  FixtureServer inside;
  inside.HandlePrefix("/", [](const FixtureRequest&) { return FixtureResponse::Html("<title>secret</title>"); });
  // The "public" site is a fixture too; the guard's test hook lets its one
  // address and port through, and nothing else.
  FixtureServer outside;
  // A permitted host whose one page redirects to the inside server.
  outside.Handle("/go", [&](const FixtureRequest&) { return FixtureResponse::Redirect(302, inside.URL("/admin")); });
  const int port = inside.Port();
  VisitorFetch guarded{.public_only = true,
                       .public_base_url = "https://seo.example.com",
                       .resolve_overrides = {fmt::format("rebind.example:{}:127.0.0.1", port),
                                             fmt::format("www.public.example:{}:127.0.0.1", outside.Port())},
                       .guard_exceptions = {fmt::format("127.0.0.1:{}", outside.Port())}};
  // Covers loopback by literal, by name and by IPv6; private and link-local ranges; decimal, octal
  // and hex spellings; an IPv4-mapped IPv6 form; a host name that resolves to loopback; and a
  // permitted site that redirects inward.
  const std::vector<std::string> cases = {
      fmt::format("http://127.0.0.1:{}/", port),        fmt::format("http://localhost:{}/", port),
      fmt::format("http://[::1]:{}/", port),            "http://10.0.0.1/",
      "http://192.168.1.1/",                            "http://172.16.0.1/",
      "http://169.254.169.254/latest/meta-data/",       fmt::format("http://2130706433:{}/", port),
      fmt::format("http://0177.0.0.1:{}/", port),       fmt::format("http://0x7f.0.0.1:{}/", port),
      fmt::format("http://[::ffff:127.0.0.1]:{}/", port), fmt::format("http://rebind.example:{}/", port),
      fmt::format("http://www.public.example:{}/go", outside.Port()),
  };
  // Every refusal is recognized by this phrase in the error text.
  auto refused = [](const std::string& text) { return text.find("is not public") != std::string::npos; };
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    for (const auto& r : ExecuteAIBotCheck(bg, url, guarded)) {
      EXPECT_EQ(r.status_code, 0) << r.bot_name;
      EXPECT_TRUE(refused(r.error)) << r.error;
    }
    auto trace = ExecuteRedirectCheck(bg, url, "", guarded);
    ASSERT_FALSE(trace.hops.empty());
    EXPECT_EQ(trace.hops.back().status_code, 0);
    // For the redirecting case the refused hop is the second one, so the check looks at the last
    // hop, not the first.
    EXPECT_TRUE(refused(trace.hops.back().error)) << trace.hops.back().error;
    auto seo = ExecuteSinglePageSEOCheck(bg, url, guarded);
    ASSERT_FALSE(seo);
    EXPECT_TRUE(refused(seo.error().Message())) << seo.error().Message();
  }
  // Even the redirect target on the inside server was never requested.
  EXPECT_EQ(Requests(inside), 0) << "nothing was fetched";
  // The allowed host answered each tool's first request: five bots, one hop, one page.
  EXPECT_EQ(outside.Hits("/go"), 7);
  // This extra trace raises the /go hit count to eight, after the check above. final_url is the
  // refused target, even though that URL was never fetched.
  auto trace = ExecuteRedirectCheck(bg, cases.back(), "", guarded);
  ASSERT_EQ(trace.hop_count, 2);
  EXPECT_EQ(trace.hops[0].status_code, 302);
  EXPECT_EQ(trace.hops[1].url, inside.URL("/admin")) << "the refused hop is shown";
  EXPECT_EQ(trace.final_url, inside.URL("/admin"));
}

}  // namespace
}  // namespace vantrel::service
