// What a crawl is asked to do: the seed, the worker pool, time-outs, batch
// sizes, the frontier's scope and rate rules, rendering and credentials.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "crawler/frontier.h"

namespace vantrel::crawler {

struct CrawlerConfig {
  std::string CrawlID;
  std::string SeedURL;
  int Concurrency = 10;
  std::string UserAgent;
  std::chrono::milliseconds RequestTimeout{10'000};
  int BatchFlushSize = 100;
  std::chrono::milliseconds BatchFlushPeriod{500};
  crawler::FrontierConfig FrontierConfig;
  bool EnableJSRendering = false;
  bool SmartHybridJS = true;
  std::string BasicAuthUser;
  std::string BasicAuthPassword;
  // Sitemap discovery after the crawl: requests at most, and time at most.
  int MaxSitemapFiles = 1000;
  std::chrono::milliseconds SitemapTimeLimit{60'000};
  // Sitemap files of other sites are not read (crawls strangers start:
  // an index on their site must not send requests to others).
  bool SitemapSameSiteOnly = false;
  // Fetch only public addresses (pages, robots.txt, sitemaps): for crawls
  // of sites named by strangers, so they cannot reach this machine's
  // network. Off for the desktop and ci, where intranets are fair game.
  bool PublicOnly = false;
};

// Longest URL fetched, in bytes; a longer one is recorded as a failed page
// with the reason "URL too long (N bytes)" and never requested (servers
// refuse far shorter ones, and the HTTP library fails on huge ones).
inline constexpr size_t kMaxURLBytes = 8 * 1024;

// Bytes of an HTML body read per page; the rest is ignored.
inline constexpr size_t kMaxBodyBytes = 10 * 1024 * 1024;

// The agent every request of a crawl sends unless the caller changes it.
inline constexpr const char* kDefaultUserAgent = "Mozilla/5.0 (compatible; Vantrel/1.0; +https://vantrel.app/bot)";

// Ten workers, the default agent, 10 s per request, batches of 100 nodes
// or every 500 ms, the default frontier, no rendering, no credentials, at
// most 1,000 sitemap requests in at most 60 s.
CrawlerConfig DefaultCrawlerConfig();

}  // namespace vantrel::crawler
