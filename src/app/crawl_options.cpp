/*
 * Turns the front end's start arguments into service::CrawlRequest values. BaseRequest fills the
 * seed, limits and pacing; the option, scoped and staging builders layer their own fields on top
 * of it. ParseCrawlScope checks a JSON scope object field by field before ScopedCrawlRequest
 * copies it in, and PaceFor derives the request rate and burst from the worker count.
 */
#include "app/crawl_options.h"

#include "service/seed_url.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/strings.h"
#include "crawler/config.h"

namespace vantrel::app {

namespace {

constexpr const char* kGoogleBotInfo = "http://www.google.com/bot.html";
constexpr const char* kGPTBotInfo = "https://openai.com/gptbot";

// The fields every start method sets the same way.
service::CrawlRequest BaseRequest(const std::string& crawl_id, const StartArguments& args) {
  service::CrawlRequest request;
  request.crawl_id = crawl_id;
  request.seed_url = args.url;
  // Zero or negative keeps the request's default.
  if (args.max_urls > 0) request.max_urls = args.max_urls;
  // The worker count feeds only the pace; the request keeps its default concurrency unless one is
  // given.
  int workers = crawler::DefaultCrawlerConfig().Concurrency;
  if (args.concurrency > 0) {
    request.concurrency = args.concurrency;
    workers = args.concurrency;
  }
  CrawlPace pace = PaceFor(workers, args.requests_per_second);
  request.requests_per_second = pace.requests_per_second;
  request.burst = pace.burst;
  return request;
}

}  // namespace

std::string NormalizeStartURL(std::string_view url) {
  std::string out(core::TrimSpace(url));
  if (out.empty() || out.starts_with("http://") || out.starts_with("https://") || !service::SeedScheme(out).empty()) {
    return out;
  }
  return "https://" + out;
}

std::string UserAgentForPreset(std::string_view preset) {
  // Matched in lower case, so any capitalisation of a preset works; an unknown preset gives "".
  const std::string key = core::ToLowerASCII(preset);
  if (key == "googlebot_mobile") {
    return std::string(
               "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
               "Chrome/W.X.Y.Z Mobile Safari/537.36 (compatible; Googlebot/2.1; +") +
           kGoogleBotInfo + ")";
  }
  if (key == "googlebot_desktop") return std::string("Mozilla/5.0 (compatible; Googlebot/2.1; +") + kGoogleBotInfo + ")";
  if (key == "gptbot") {
    return std::string("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2; +") + kGPTBotInfo +
           ")";
  }
  return "";
}

CrawlPace PaceFor(int workers, int requests_per_second) {
  CrawlPace pace;
  // A negative rate means automatic, (3w+1)/2: 5 workers give 16/2 = 8 requests per second and a
  // burst of max(10, 5, 4) = 10. A rate of 0 leaves the burst at its default. An explicit 100 with
  // 8 workers gives a burst of 50.
  pace.requests_per_second = requests_per_second < 0 ? (3 * workers + 1) / 2 : requests_per_second;
  if (pace.requests_per_second > 0) pace.burst = std::max({10, workers, pace.requests_per_second / 2});
  return pace;
}

service::CrawlRequest PlainCrawlRequest(const std::string& crawl_id, const StartArguments& args) {
  // The engine takes credentials written into the seed as the crawl's basic
  // auth and keeps them out of every stored URL.
  return BaseRequest(crawl_id, args);
}

service::CrawlRequest OptionsCrawlRequest(const std::string& crawl_id, const StartArguments& args,
                                          bool include_subdomains, bool render_js, std::string_view preset) {
  service::CrawlRequest request = BaseRequest(crawl_id, args);
  request.include_subdomains = include_subdomains;
  request.render_js = render_js;
  request.user_agent = UserAgentForPreset(preset);
  return request;
}

namespace {

// A list of strings without its empty entries.
core::Result<std::vector<std::string>> PatternList(const core::Json& v, std::string_view field) {
  std::vector<std::string> out;
  // A null field counts as an empty list; a single value that is not a string fails the whole
  // list.
  if (v.is_null()) return out;
  if (!v.is_array()) return core::Fail(fmt::format("scope: {} must be a list of strings", field));
  for (const auto& item : v) {
    if (!item.is_string()) return core::Fail(fmt::format("scope: {} must be a list of strings", field));
    if (auto p = item.get<std::string>(); !p.empty()) out.push_back(std::move(p));
  }
  return out;
}

// Accepts 3 and 3.0 but not 3.5, strings, booleans or anything outside int's range.
core::Result<int> WholeNumber(const core::Json& v, std::string_view field) {
  if (v.is_number_integer()) {
    const auto n = v.get<int64_t>();
    if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) return static_cast<int>(n);
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d == std::trunc(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) {
      return static_cast<int>(d);
    }
  }
  return core::Fail(fmt::format("scope: {} must be a whole number", field));
}

}  // namespace

core::Result<CrawlScope> ParseCrawlScope(const core::Json& scope) {
  CrawlScope out;
  // A null scope gives all defaults; a null field is skipped and keeps its default.
  if (scope.is_null()) return out;
  if (!scope.is_object()) return core::Fail("scope: must be an object");
  for (const auto& [key, value] : scope.items()) {
    if (key == "includePatterns" || key == "excludePatterns") {
      auto list = PatternList(value, key);
      if (!list) return core::Fail(std::move(list.error()));
      (key == "includePatterns" ? out.include_patterns : out.exclude_patterns) = std::move(*list);
    } else if (key == "maxDepth" || key == "maxExternalURLs") {
      if (value.is_null()) continue;
      auto n = WholeNumber(value, key);
      if (!n) return core::Fail(std::move(n.error()));
      if (key == "maxDepth") {
        out.max_depth = *n;
      } else {
        out.max_external_urls = *n;
      }
    } else if (key == "checkExternalLinks") {
      if (value.is_null()) continue;
      if (!value.is_boolean()) return core::Fail("scope: checkExternalLinks must be true or false");
      out.check_external_links = value.get<bool>();
    } else {
      // An unknown key fails the whole scope rather than being ignored.
      return core::Fail(fmt::format("scope: unknown field \"{}\"", key));
    }
  }
  // The patterns are checked through a scratch request with service::CheckScopePatterns, and its
  // error gets the "scope: " prefix.
  service::CrawlRequest request;
  request.include_patterns = out.include_patterns;
  request.exclude_patterns = out.exclude_patterns;
  if (auto st = service::CheckScopePatterns(request); !st) {
    return core::Fail(fmt::format("scope: {}", st.error().Message()));
  }
  return out;
}

service::CrawlRequest ScopedCrawlRequest(const std::string& crawl_id, const StartArguments& args,
                                         bool include_subdomains, bool render_js, std::string_view preset,
                                         const CrawlScope& scope) {
  // The option fields come first; the scope's five fields are then set over them.
  service::CrawlRequest request = OptionsCrawlRequest(crawl_id, args, include_subdomains, render_js, preset);
  request.include_patterns = scope.include_patterns;
  request.exclude_patterns = scope.exclude_patterns;
  request.max_depth = scope.max_depth;
  request.check_external_links = scope.check_external_links;
  request.max_external_urls = scope.max_external_urls;
  return request;
}

service::CrawlRequest StagingCrawlRequest(const std::string& crawl_id, const StartArguments& args,
                                          const std::string& username, const std::string& password) {
  service::CrawlRequest request = BaseRequest(crawl_id, args);
  // Staging credentials are set as basic auth; this request gets no subdomain, rendering or
  // user-agent options.
  request.basic_auth = std::make_pair(username, password);
  return request;
}

}  // namespace vantrel::app
