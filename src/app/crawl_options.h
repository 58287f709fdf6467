// How the desktop's three start methods turn their arguments into a crawl
// request: the URL form, the user-agent presets and the rate rules. Pure
// functions, so the rules are tested without running a crawl.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/error.h"
#include "core/json.h"
#include "service/crawl_runner.h"

namespace vantrel::app {

// Trims white space and puts "https://" in front unless the text is empty
// or already names a scheme: "https://example.com" and "htp://example.com"
// stay as typed (the crawl then refuses a scheme other than http(s) with a
// clear message instead of crawling the host "htp").
std::string NormalizeStartURL(std::string_view url);

// The agent of a preset ("googlebot_mobile", "googlebot_desktop", "gptbot",
// any case); empty for every other value (the crawl keeps its default).
std::string UserAgentForPreset(std::string_view preset);

// Pace of a crawl. A negative requests-per-second asks for the pace that
// suits the worker count ((3 x workers + 1) / 2); 0 switches rate limiting
// off and keeps the default burst (unset here); above 0 the burst is the
// largest of 10, the workers and half the rate.
struct CrawlPace {
  int requests_per_second = 0;
  std::optional<int> burst;
};
CrawlPace PaceFor(int workers, int requests_per_second);

// The arguments every start method shares. Values of 0 or less for
// max_urls and concurrency keep the defaults.
struct StartArguments {
  std::string url;  // as the caller gave it
  int max_urls = 0;
  int concurrency = 0;
  int requests_per_second = 0;
};

// StartCrawl: credentials written into the URL are the crawl's basic auth.
service::CrawlRequest PlainCrawlRequest(const std::string& crawl_id, const StartArguments& args);
// StartCrawlWithOptions: scope, rendering (smart hybrid) and agent preset.
service::CrawlRequest OptionsCrawlRequest(const std::string& crawl_id, const StartArguments& args,
                                          bool include_subdomains, bool render_js, std::string_view preset);
// The scope object of StartCrawlWithScope, every field optional:
// "includePatterns" and "excludePatterns" (lists of regular expressions;
// empty entries are dropped), "maxDepth" (above 0 the deepest link depth),
// "checkExternalLinks" (true or false) and "maxExternalURLs" (their budget:
// 0 as many as the URL budget, below 0 no limit). Null is the empty scope.
// Fails with "scope: ..." for a value that is not an object, an unknown
// field, a field of the wrong type and, through CheckScopePatterns, a
// pattern that does not compile.
struct CrawlScope {
  std::vector<std::string> include_patterns;
  std::vector<std::string> exclude_patterns;
  int max_depth = 0;
  std::optional<bool> check_external_links;
  std::optional<int> max_external_urls;
};
core::Result<CrawlScope> ParseCrawlScope(const core::Json& scope);
// StartCrawlWithScope: StartCrawlWithOptions's request within the scope.
service::CrawlRequest ScopedCrawlRequest(const std::string& crawl_id, const StartArguments& args,
                                         bool include_subdomains, bool render_js, std::string_view preset,
                                         const CrawlScope& scope);
// StartStagingCrawl: the given user name and password, unchanged.
service::CrawlRequest StagingCrawlRequest(const std::string& crawl_id, const StartArguments& args,
                                          const std::string& username, const std::string& password);

}  // namespace vantrel::app
