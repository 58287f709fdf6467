// Service: the one layer that does I/O on a caller's behalf. Run modes
// (ci, desktop, MCP, web) go through it instead of driving the engine and
// the store themselves.
//
// - CrawlRequest, BuildCrawlerConfig, NewCrawl, RunCrawl, NewCrawlID
//   (crawl_runner.h): start a crawl from a request.
// - LoadCrawlData, CrawlData (crawl_loader.h): a stored crawl's nodes,
//   internal edges and issues for an analysis, with the callers' error texts.
// - CheckLLMsTxt, CheckJSHydration (live_checks.h): live checks of a site.
// - BuildCIAudit (ci_audit.h): the figures of the ci report.
// - LoadAgencySite, GenerateCompetitorShowdownHTMLFromStore,
//   GenerateLeadCaptureWidgetHTMLFromStore (agency_pages.h): the agency
//   pages of stored crawls.
#pragma once

#include "service/agency_pages.h"
#include "service/ci_audit.h"
#include "service/crawl_loader.h"
#include "service/crawl_runner.h"
#include "service/live_checks.h"
