#include "app/crawl_options.h"

#include "service/seed_url.h"

#include <algorithm>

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
  if (args.max_urls > 0) request.max_urls = args.max_urls;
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

service::CrawlRequest StagingCrawlRequest(const std::string& crawl_id, const StartArguments& args,
                                          const std::string& username, const std::string& password) {
  service::CrawlRequest request = BaseRequest(crawl_id, args);
  request.basic_auth = std::make_pair(username, password);
  return request;
}

}  // namespace vantrel::app
