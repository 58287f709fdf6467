/*
 * Checks RunAIVisibilityProbe in its two modes. When the settings carry no key or gateway, the
 * report is simulated from crawl nodes and audit issues. With a key and a base URL, each of the
 * five generated prompts goes to a ChatGateway fixture that speaks chat-completions JSON, and each
 * answer is read for brand mention, rank, snippet and cited URLs. Probe wraps every call with a
 * background context, the fixed site and a per-request timeout. Later tests cover broken answers,
 * a redirect that leaves the gateway's origin, and a context that is already cancelled.
 */
#include "audit/ai_visibility.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/chat_gateway.h"

namespace vantrel::audit {
namespace {

using testing::ChatCall;
using testing::ChatGateway;
using testing::ChatReply;
using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::FixtureServer;

constexpr const char* kSite = "https://acme.test/";
// A recognisable key that later tests search for in the report JSON and in requests sent to
// another port.
constexpr const char* kKey = "sk-test-SECRET-0123456789";

// Every node answers 200; only the URL, the depth, the title and the description vary.
db::CrawlNode Node(std::string url, int64_t depth, std::string title = "", std::string description = "") {
  db::CrawlNode n;
  n.URL = n.NormalizedURL = std::move(url);
  n.Depth = depth;
  n.StatusCode = 200;
  n.Title = std::move(title);
  n.MetaDescription = std::move(description);
  return n;
}

// The default timeout of 5 s leaves room for every live answer; the broken-answer test shortens it
// to 300 ms.
AIVisibilityReport Probe(const AIVisibilityProbeConfig& settings, const std::vector<db::CrawlNode>& nodes,
                         const std::vector<db::AuditIssue>& issues = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  AIVisibilityProbeOptions options;
  options.timeout = timeout;
  return RunAIVisibilityProbe(core::Context::Background(), settings, kSite, nodes, issues, options);
}

// ---- Brand, category and prompts ------------------------------------------

TEST(AIVisibilityPreparation, BrandAndCategoryFromSettingsHomeOrHost) {
  struct Case {
    const char* name;
    AIVisibilityProbeConfig settings;
    std::vector<db::CrawlNode> nodes;
    std::string brand;
    std::string category;
  };
  // 80 bytes, so the cut to 60 bytes is visible.
  const std::string long_description(80, 'x');
  // Brand: trimmed settings first, then the home title's part before " - " or " | " (the dash wins
  // when both occur), then the whole trimmed title, then the host. Category: the settings, then
  // the home description cut to 60 bytes, then a fixed phrase.
  const Case cases[] = {
      {"settings win, trimmed", {.BrandName = "  Zeta ", .Category = " CRM tools "},
       {Node(kSite, 0, "Acme - Home", "Desc")}, "Zeta", "CRM tools"},
      {"dash separator", {}, {Node(kSite, 0, "Acme Cloud - Home page")}, "Acme Cloud",
       "digital solutions and enterprise software"},
      {"bar separator", {}, {Node(kSite, 0, " Acme | Home")}, "Acme", "digital solutions and enterprise software"},
      {"dash wins over bar", {}, {Node(kSite, 0, "A | B - C")}, "A | B", "digital solutions and enterprise software"},
      {"no separator: whole title", {}, {Node(kSite, 0, " Acme Home ")}, "Acme Home",
       "digital solutions and enterprise software"},
      {"no title: host", {}, {Node(kSite, 0, "", "Payroll software")}, "acme.test", "Payroll software"},
      {"home found by URL, not first", {},
       {Node("https://acme.test/x", 1, "Other - X"), Node("https://acme.test", 1, "Acme - Home")}, "Acme", ""},
      {"description cut to 60 bytes", {}, {Node(kSite, 0, "Acme", long_description)}, "Acme",
       long_description.substr(0, 60)},
      {"no nodes", {}, {}, "acme.test", "digital solutions and enterprise software"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Probe(c.settings, c.nodes);
    EXPECT_EQ(r.BrandName, c.brand);
    // An empty expected category means this case does not check the category.
    if (!c.category.empty()) {
      EXPECT_EQ(r.Category, c.category);
    }
    // The domain always comes from kSite, with or without nodes.
    EXPECT_EQ(r.Domain, "acme.test");
  }
}

TEST(AIVisibilityPreparation, FivePromptsInOrder) {
  // The brand and the category are put into five fixed prompt templates, which are compared in
  // order.
  auto r = Probe({.BrandName = "Acme", .Category = "payroll"}, {});
  EXPECT_EQ(r.GeneratedPrompts, (std::vector<std::string>{
                                    "What are the leading payroll solutions for businesses in 2026?",
                                    "How does Acme compare to top alternatives in payroll?",
                                    "What are the primary strengths and weaknesses of Acme?",
                                    "Who are the main industry competitors to Acme?",
                                    "Which payroll platform is recommended for enterprise workflows?",
                                }));
}

// ---- Simulated mode -------------------------------------------------------

std::vector<db::CrawlNode> Pages(int count, int64_t words, int64_t h2_count = 0) {
  // The first page has depth 0 and the rest depth 1, and all share the title "Acme - P"; word and
  // H2 counts are the same on every page.
  std::vector<db::CrawlNode> nodes;
  for (int i = 0; i < count; ++i) {
    auto n = Node("https://acme.test/p" + std::to_string(i), i == 0 ? 0 : 1, "Acme - P");
    n.VisibleWordCount = words;
    n.H2Count = h2_count;
    nodes.push_back(n);
  }
  return nodes;
}

db::AuditIssue Issue(std::string rule, std::string message) {
  db::AuditIssue i;
  i.RuleID = std::move(rule);
  i.Message = std::move(message);
  return i;
}

TEST(AIVisibilitySimulated, ScoreTable) {
  struct Case {
    const char* name;
    std::vector<db::CrawlNode> nodes;
    std::vector<db::AuditIssue> issues;
    double score;
    bool short_pages_gap;
  };
  // Each case name spells out its score. Three short pages give 20+15+10+15 = 60, and 450 words a
  // page earn 20 for depth, giving 70. A robots issue about AI crawlers drops the score to 25,
  // which is then raised to 35. A robots issue not about AI, or an AI issue that is not a robots
  // rule, changes nothing.
  const Case cases[] = {
      {"3 short pages, no robots issue: 20+15+10+15", Pages(3, 100), {}, 60, true},
      {"AI crawlers blocked, nothing else: 25 raised to 35", Pages(3, 100),
       {Issue("ROBOTS_BLOCKS_AI", "Blocks AI crawlers")}, 35, true},
      {"robots issue not about AI", Pages(3, 100), {Issue("ROBOTS_TXT_MISSING", "No robots file")}, 60, true},
      {"AI issue that is not a robots rule", Pages(3, 100), {Issue("GEO_X", "AI something")}, 60, true},
      {"6 long, well-structured pages: capped at 100", Pages(6, 700, 3), {}, 100, false},
      {"average 450 words: 20 for depth, still short", Pages(2, 450), {}, 70, true},
      {"no nodes", {}, {}, 60, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Probe({}, c.nodes, c.issues);
    EXPECT_FALSE(r.IsLiveGatewayProbe);
    EXPECT_EQ(r.ModelUsed, kSimulatorModel);
    EXPECT_DOUBLE_EQ(r.OverallAIVisibility, c.score);
    // The mention rate is 0.9 times the score, so 60 gives 54, the value the JSON test reads for
    // the brand's share.
    EXPECT_DOUBLE_EQ(r.MentionRatePct, 0.9 * c.score);
    ASSERT_EQ(r.PromptResults.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      // At a score of 70 or less, the odd prompts (indices 1 and 3) go unmentioned; at 100 every
      // prompt mentions the brand.
      const bool mentioned = !(i % 2 == 1 && c.score <= 70);
      EXPECT_EQ(r.PromptResults[i].BrandMentioned, mentioned) << i;
      // The rank cycles i % 3 + 1, so indices 0, 2 and 4 get ranks 1, 3 and 2.
      EXPECT_EQ(r.PromptResults[i].MentionRank, mentioned ? static_cast<int>(i % 3 + 1) : 0) << i;
      EXPECT_EQ(r.PromptResults[i].Sentiment, mentioned ? "positive" : "not_mentioned");
      EXPECT_TRUE(r.PromptResults[i].IsSimulated);
    }
    // Short pages add a third content gap to the two that are always present.
    EXPECT_EQ(r.ContentGaps.size(), c.short_pages_gap ? 3u : 2u);
    EXPECT_EQ(r.RecommendedActions.size(), 3u);
    // Direct competitors take the rest, for example 100 - 54 = 46 at a score of 60.
    EXPECT_DOUBLE_EQ(r.CompetitorShareOfVoice.at("Direct Competitors"), 100 - 0.9 * c.score);
  }
}

TEST(AIVisibilitySimulated, DeterministicReportAndJSONShape) {
  const auto nodes = Pages(3, 100);
  const std::string first = core::DumpJSON(ToJson(Probe({.Competitor = "Rival"}, nodes)));
  // Two runs dump identical JSON, so the simulation uses nothing that changes between calls.
  EXPECT_EQ(first, core::DumpJSON(ToJson(Probe({.Competitor = "Rival"}, nodes))));
  auto j = nlohmann::json::parse(first);
  EXPECT_EQ(j["brand_name"], "Acme");
  // Pages(3, 100) scores 60, and 0.9 × 60 = 54.
  EXPECT_EQ(j["competitor_sov"]["Acme"], 54);
  EXPECT_EQ(j["prompt_results"][0]["citation_urls"],
            (nlohmann::json{"https://acme.test/", "https://acme.test/products"}));
  EXPECT_EQ(j["prompt_results"][0]["summary_snippet"],
            "Acme was cited as a relevant solution based on technical passage clarity and indexable entity structure.");
  EXPECT_EQ(j["cited_sources"], nlohmann::json::array());
}

// ---- Live mode ------------------------------------------------------------

std::string Filler(size_t n) { return std::string(n, '.'); }

TEST(AIVisibilityLive, AsksEveryQuestionAndReadsTheAnswers) {
  // Answers by question: brand early, brand at byte 200, brand at byte 400,
  // brand absent with citations, a long answer cut for the snippet.
  ChatGateway gateway([](const ChatCall& call) {
    const std::string& q = call.user_prompt;
    if (q.starts_with("What are the leading")) return ChatReply("ACME leads the market.");
    // Lower-case "acme" still counts as a mention; it starts at byte 200 and gets rank 2, while
    // the answer at byte 400 gets rank 3.
    if (q.starts_with("How does")) return ChatReply(Filler(200) + "acme");
    if (q.starts_with("What are the primary")) return ChatReply(Filler(400) + "Acme");
    if (q.starts_with("Who are")) {
      // The URLs are wrapped in ), ], quotes and angle brackets. The expected list keeps five of
      // them in the order they appear, with the wrapping removed.
      return ChatReply(
          "See https://a.test/x) and [https://b.test/y] \"https://c.test/z\" <https://d.test/w> "
          "http://e.test/v\thttps://f.test/u");
    }
    return ChatReply(std::string(500, 'z'));
  });
  // The base URL carries a trailing slash, and the test expects the five requests to reach the
  // gateway anyway.
  AIVisibilityProbeConfig settings{.APIKey = kKey, .BaseURL = gateway.BaseURL() + "/", .BrandName = "Acme"};
  auto r = Probe(settings, {});

  EXPECT_TRUE(r.IsLiveGatewayProbe);
  EXPECT_EQ(r.ModelUsed, "gpt-4o");
  ASSERT_EQ(r.PromptResults.size(), 5u);
  // Three of the five answers name the brand, so the mention rate is 60.
  EXPECT_DOUBLE_EQ(r.MentionRatePct, 60);
  // Live scoring is 20 + 0.8 × mention rate, so 20 + 48 = 68.
  EXPECT_DOUBLE_EQ(r.OverallAIVisibility, 20 + 0.8 * 60);
  EXPECT_TRUE(r.CompetitorShareOfVoice.empty());
  EXPECT_EQ(r.CitedSources, (std::vector<std::string>{"https://a.test/x", "https://b.test/y", "https://c.test/z",
                                                      "https://d.test/w", "http://e.test/v"}));
  for (const auto& p : r.PromptResults) {
    SCOPED_TRACE(p.Prompt);
    EXPECT_FALSE(p.IsSimulated);
    EXPECT_TRUE(p.CompetitorsCited.empty());
    int rank = 0;
    if (p.Prompt.starts_with("What are the leading")) rank = 1;
    if (p.Prompt.starts_with("How does")) rank = 2;
    if (p.Prompt.starts_with("What are the primary")) rank = 3;
    EXPECT_EQ(p.MentionRank, rank);
    EXPECT_EQ(p.Sentiment, rank > 0 ? "positive" : "not_mentioned");
    if (p.Prompt.starts_with("Which")) {
      // The 500-character answer is cut to 180 characters and "..." is added.
      EXPECT_EQ(p.SummarySnippet, std::string(180, 'z') + "...");
    }
  }

  auto calls = gateway.Calls();
  // One request per prompt, with no retries.
  ASSERT_EQ(calls.size(), 5u);
  for (const auto& c : calls) {
    EXPECT_TRUE(c.body_is_json);
    EXPECT_EQ(c.authorization, std::string("Bearer ") + kKey);
    EXPECT_EQ(c.model, "gpt-4o");
    EXPECT_TRUE(c.system_prompt.starts_with("You are an objective AI search assistant"));
    EXPECT_DOUBLE_EQ(c.temperature, 0.2);
    EXPECT_EQ(c.max_tokens, 400);
  }
  // The key never reaches the report's JSON form.
  EXPECT_EQ(core::DumpJSON(ToJson(r)).find(kKey), std::string::npos);
}

TEST(AIVisibilityLive, BrokenAnswersGiveNoResult) {
  struct Case {
    const char* name;
    FixtureResponse response;
  };
  FixtureResponse slow = ChatReply("Acme");
  // The 1500 ms delay is well past the 300 ms timeout this test uses.
  slow.delay = std::chrono::milliseconds(1500);
  FixtureResponse no_content = FixtureResponse::Text(R"({"choices":[{"message":{}}]})", "application/json");
  const Case cases[] = {
      {"status 500", FixtureResponse::Text(R"({"error":"boom"})", "application/json", 500)},
      {"empty choices", FixtureResponse::Text(R"({"choices":[]})", "application/json")},
      {"malformed JSON", FixtureResponse::Text(R"({"choices":[{"message":)", "application/json")},
      {"choice without content", no_content},
      {"connection reset", FixtureResponse{.reset = true}},
      {"slower than the time-out", slow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatGateway gateway([&](const ChatCall&) { return c.response; });
    // The reported model is the configured "m1" even when nothing answered.
    auto r = Probe({.APIKey = kKey, .BaseURL = gateway.BaseURL(), .ModelName = "m1"}, {}, {},
                   std::chrono::milliseconds(300));
    EXPECT_TRUE(r.IsLiveGatewayProbe);
    EXPECT_EQ(r.ModelUsed, "m1");
    EXPECT_TRUE(r.PromptResults.empty());
    EXPECT_DOUBLE_EQ(r.MentionRatePct, 0);
    // With no readable answer, the mention rate is 0 and only the base of 20 remains.
    EXPECT_DOUBLE_EQ(r.OverallAIVisibility, 20);
    // An empty result list is serialised as null, not [].
    EXPECT_TRUE(ToJson(r)["prompt_results"].is_null());
  }
}

TEST(AIVisibilityLive, KeyStaysOnTheGatewayOrigin) {
  // The gateway sends every question once to its own /v2 (same origin: the
  // key goes along) and from there to another port (the key must not).
  FixtureServer elsewhere;
  elsewhere.Handle("/v1/chat/completions", [](const FixtureRequest&) { return ChatReply("Acme is fine."); });
  // Every prompt is first sent to /v2 on the gateway's own origin.
  ChatGateway gateway([&](const ChatCall&) { return FixtureResponse::Redirect(307, "/v2/chat/completions"); });
  gateway.Server().Handle("/v2/chat/completions", [&](const FixtureRequest&) {
    return FixtureResponse::Redirect(307, elsewhere.URL("/v1/chat/completions"));
  });

  auto r = Probe({.APIKey = kKey, .BaseURL = gateway.BaseURL(), .BrandName = "Acme"}, {});
  EXPECT_EQ(r.PromptResults.size(), 5u);  // the answer from the other port is still read

  int same_origin_hops = 0;
  for (const auto& req : gateway.Server().Requests()) {
    // Every request the gateway server sees carries the key, the /v2 hops included.
    EXPECT_EQ(req.Header("Authorization"), std::string("Bearer ") + kKey) << req.path;
    same_origin_hops += req.path == "/v2/chat/completions" ? 1 : 0;
  }
  // Five prompts give one same-origin hop each.
  EXPECT_EQ(same_origin_hops, 5);
  const auto elsewhere_requests = elsewhere.Requests();
  EXPECT_EQ(elsewhere_requests.size(), 5u);
  for (const auto& req : elsewhere_requests) {
    // Requests on the other port carry no Authorization header, and their bodies do not contain
    // the key.
    EXPECT_EQ(req.Header("Authorization"), "");
    EXPECT_EQ(req.body.find(kKey), std::string::npos);
  }
}

TEST(AIVisibilityLive, CancelledContextEndsEveryRequest) {
  ChatGateway gateway([](const ChatCall&) {
    FixtureResponse slow = ChatReply("Acme");
    slow.delay = std::chrono::seconds(3);
    return slow;
  });
  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  // The context is cancelled before the probe starts, so the 3 s replies are never read and the
  // score stays at the base of 20.
  cancel();
  auto r = RunAIVisibilityProbe(ctx, {.APIKey = kKey, .BaseURL = gateway.BaseURL()}, kSite, {}, {});
  EXPECT_TRUE(r.PromptResults.empty());
  EXPECT_DOUBLE_EQ(r.OverallAIVisibility, 20);
}

}  // namespace
}  // namespace vantrel::audit
