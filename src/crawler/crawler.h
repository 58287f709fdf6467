// The crawler subsystem: what other subsystems may use.
//   engine.h      CrawlerEngine: one whole crawl (NewCrawlerEngine,
//                 DefaultCrawlerConfig, CrawlProgress)
//   normalizer.h  NormalizeURL, IsInternalURL and their configuration
//   frontier.h    the crawl's work queue (Frontier, CrawlItem, FrontierConfig)
//   sitemap.h     sitemap discovery (SitemapEngine), AuditSitemapVsCrawl and
//                 GenerateCleanSitemapXML
#pragma once

#include "crawler/engine.h"
#include "crawler/frontier.h"
#include "crawler/normalizer.h"
#include "crawler/sitemap.h"
