// The start methods' rules, down to the crawler configuration they make.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/crawl_options.h"
#include "crawler/config.h"

namespace vantrel::app {
namespace {

// With a negative rate, the rate becomes (3 × workers + 1) / 2 in integer division, e.g. 10
// workers give 31 / 2 = 15. Burst is the larger of workers and half the rate: 4 workers at 75 give
// 37. A rate of 0 leaves burst at its default.
TEST(CrawlOptionsTest, PaceAndBurstFollowWorkersAndRate) {
  const int default_burst = crawler::DefaultCrawlerConfig().FrontierConfig.Burst;
  struct Case {
    int concurrency, rps;
    int want_workers;
    double want_rps;
    int want_burst;
  } cases[] = {
      {10, -1, 10, 15, 10},             // the pace that suits ten workers
      {30, -1, 30, 45, 30},             // burst follows the workers
      {0, -1, 10, 15, 10},              // default workers
      {7, -5, 7, 11, 10},               // any negative rate: (3*7+1)/2
      {10, 0, 10, 0, default_burst},    // no rate limit, burst untouched
      {10, 15, 10, 15, 10},
      {4, 75, 4, 75, 37},               // half the rate
      {50, 40, 50, 40, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "concurrency " << c.concurrency << ", rps " << c.rps);
    // PlainCrawlRequest takes the seed, max URLs, workers and rate, with none of the options or
    // scope.
    auto cfg = service::BuildCrawlerConfig(PlainCrawlRequest("crawl_1", {"https://a.test/", 0, c.concurrency, c.rps}));
    EXPECT_EQ(cfg.Concurrency, c.want_workers);
    EXPECT_EQ(cfg.FrontierConfig.RequestsPerSecond, c.want_rps);
    EXPECT_EQ(cfg.FrontierConfig.Burst, c.want_burst);
  }
}

// Zero or negative limits keep the defaults; only values above zero replace them.
TEST(CrawlOptionsTest, LimitsAboveZeroReplaceTheDefaults) {
  const auto defaults = crawler::DefaultCrawlerConfig();
  struct Case {
    int max_urls, concurrency;
    int want_max, want_workers;
  } cases[] = {{0, 0, defaults.FrontierConfig.MaxURLs, defaults.Concurrency},
               {-3, -2, defaults.FrontierConfig.MaxURLs, defaults.Concurrency},
               {250, 20, 250, 20}};
  for (const auto& c : cases) {
    auto cfg = service::BuildCrawlerConfig(
        StagingCrawlRequest("crawl_2", {"https://a.test/", c.max_urls, c.concurrency, 15}, "user", "pw"));
    EXPECT_EQ(cfg.FrontierConfig.MaxURLs, c.want_max) << c.max_urls;
    EXPECT_EQ(cfg.Concurrency, c.want_workers) << c.concurrency;
    EXPECT_EQ(cfg.CrawlID, "crawl_2");
    EXPECT_EQ(cfg.BasicAuthUser, "user");
    EXPECT_EQ(cfg.BasicAuthPassword, "pw");
  }
}

// Preset names match regardless of case but are not trimmed, so " gptbot" falls back to the
// default agent, just as an unknown or empty preset does.
TEST(CrawlOptionsTest, PresetsPickTheAgent) {
  const std::string google = "http://www.google.com/bot.html";
  struct Case {
    std::string preset, agent;
  } cases[] = {
      {"googlebot_mobile",
       "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/W.X.Y.Z Mobile Safari/537.36 (compatible; Googlebot/2.1; +" + google + ")"},
      {"Googlebot_Desktop", "Mozilla/5.0 (compatible; Googlebot/2.1; +" + google + ")"},
      {"GPTBOT", "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2; +https://openai.com/gptbot)"},
      {"polite", crawler::kDefaultUserAgent},
      {"", crawler::kDefaultUserAgent},
      {" gptbot", crawler::kDefaultUserAgent},
  };
  for (const auto& c : cases) {
    auto cfg = service::BuildCrawlerConfig(
        OptionsCrawlRequest("crawl_3", {"https://a.test/", 0, 0, 15}, true, true, c.preset));
    EXPECT_EQ(cfg.UserAgent, c.agent) << c.preset;
    EXPECT_TRUE(cfg.FrontierConfig.IncludeSubdomains);
    EXPECT_TRUE(cfg.EnableJSRendering);
    EXPECT_TRUE(cfg.SmartHybridJS);
  }
  // A request with only a seed leaves the other limits at their defaults, and the false flags turn
  // the options off.
  auto plain = service::BuildCrawlerConfig(OptionsCrawlRequest("crawl_4", {"https://a.test/"}, false, false, ""));
  EXPECT_FALSE(plain.FrontierConfig.IncludeSubdomains);
  EXPECT_FALSE(plain.EnableJSRendering);
  EXPECT_FALSE(plain.SmartHybridJS);
}

TEST(CrawlOptionsTest, ScopeReachesTheCrawlerConfiguration) {
  const auto defaults = crawler::DefaultCrawlerConfig().FrontierConfig;
  // Parses and builds in one step. If parsing fails, the expectation is recorded and an empty
  // scope is used so the test can go on.
  auto config = [](const core::Json& scope) {
    auto parsed = ParseCrawlScope(scope);
    EXPECT_TRUE(parsed) << parsed.error().Message();
    return service::BuildCrawlerConfig(
               ScopedCrawlRequest("crawl_5", {"https://a.test/", 50, 0, 15}, true, false, "gptbot", parsed.value_or(CrawlScope{})))
        .FrontierConfig;
  };
  // A negative maxExternalURLs is kept as -1 rather than replaced by the default.
  auto full = config({{"includePatterns", {"/docs/", ""}},
                      {"excludePatterns", {"\\.pdf$"}},
                      {"maxDepth", 3},
                      {"checkExternalLinks", false},
                      {"maxExternalURLs", -1}});
  EXPECT_EQ(full.IncludePatterns, std::vector<std::string>{"/docs/"});  // an empty line is no pattern
  EXPECT_EQ(full.ExcludePatterns, std::vector<std::string>{"\\.pdf$"});
  EXPECT_EQ(full.MaxDepth, 3);
  EXPECT_FALSE(full.CheckExternalLinks);
  EXPECT_EQ(full.MaxExternalURLs, -1);
  EXPECT_EQ(full.MaxURLs, 50);
  EXPECT_TRUE(full.IncludeSubdomains);  // the options still apply

  // Null, an empty object and fields set to null all count as unset and keep the defaults.
  for (const core::Json& empty : {core::Json(nullptr), core::Json::object(),
                                  core::Json{{"maxDepth", nullptr}, {"checkExternalLinks", nullptr}}}) {
    auto cfg = config(empty);
    EXPECT_TRUE(cfg.IncludePatterns.empty());
    EXPECT_EQ(cfg.MaxDepth, defaults.MaxDepth);
    EXPECT_EQ(cfg.CheckExternalLinks, defaults.CheckExternalLinks);
    EXPECT_EQ(cfg.MaxExternalURLs, defaults.MaxExternalURLs);
  }

  // Each wrong type, unknown field or bad pattern is refused with a message naming the field or
  // pattern.
  const std::pair<core::Json, std::string> bad[] = {
      {core::Json::array(), "scope: must be an object"},
      {{{"include", {"/docs/"}}}, "scope: unknown field \"include\""},
      {{{"includePatterns", "/docs/"}}, "scope: includePatterns must be a list of strings"},
      {{{"excludePatterns", {"/a", 3}}}, "scope: excludePatterns must be a list of strings"},
      {{{"maxDepth", 2.5}}, "scope: maxDepth must be a whole number"},
      {{{"maxExternalURLs", "10"}}, "scope: maxExternalURLs must be a whole number"},
      {{{"checkExternalLinks", 1}}, "scope: checkExternalLinks must be true or false"},
      {{{"excludePatterns", {"[a-"}}},
       "scope: exclude pattern \"[a-\" is not a valid regular expression: missing ]: [a-"},
  };
  for (const auto& [scope, want] : bad) {
    auto parsed = ParseCrawlScope(scope);
    ASSERT_FALSE(parsed) << scope.dump();
    EXPECT_EQ(parsed.error().Message(), want);
  }
}

TEST(CrawlOptionsTest, StartURLGetsHTTPSUnlessItHasAScheme) {
  struct Case {
    std::string in, out;
  } cases[] = {{"example.com", "https://example.com"},
               {"  example.com/path \n", "https://example.com/path"},
               {"http://example.com", "http://example.com"},
               {"https://example.com", "https://example.com"},
               // A typed scheme stays: the crawl refuses all but http(s) by name.
               {"HTTP://example.com", "HTTP://example.com"},
               {"ftp://example.com", "ftp://example.com"},
               {"htp://example.com", "htp://example.com"},
               {"mailto:team@example.com", "mailto:team@example.com"},
               // A host with a port names no scheme.
               {"localhost:8080/docs", "https://localhost:8080/docs"},
               {"example.com:8443", "https://example.com:8443"},
               {"   ", ""},
               {"", ""}};
  // Trims whitespace and adds https only when no scheme is typed. "localhost:8080" counts as a
  // host and port, and input of only whitespace becomes empty.
  for (const auto& c : cases) EXPECT_EQ(NormalizeStartURL(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vantrel::app
