// Service: the one layer that does I/O on a caller's behalf. Run modes
// (ci, desktop, MCP, web) go through it instead of driving the engine and
// the store themselves.
//
// - CrawlRequest, BuildCrawlerConfig, NewCrawl, RunCrawl, NewCrawlID
//   (crawl_runner.h): start a crawl from a request.
// - LoadCrawlData, CrawlData (crawl_loader.h): a stored crawl's nodes,
//   internal edges and issues for an analysis, with the callers' error texts.
// - RequireCrawl (crawl_loader.h): "crawl not found: <id>" for an unknown crawl.
// - GradeCrawl, CrawlGrade, UnreachableReason (crawl_grade.h): the grade of a
//   stored crawl, or no grade for a site that answered nothing.
// - CheckSeedScheme, SeedScheme (seed_url.h): only http(s) sites are crawled.
// - CheckLLMsTxt, CheckJSHydration (live_checks.h): live checks of a site.
// - BuildCIAudit (ci_audit.h): the figures of the ci report.
// - LoadAgencySite, GenerateCompetitorShowdownHTMLFromStore,
//   GenerateLeadCaptureWidgetHTMLFromStore (agency_pages.h): the agency
//   pages of stored crawls.
// - VisitorFetch (visitor_fetch.h): how checks visitors ask for reach the
//   network (the public-address guard, the service's user agent).
// - ExecuteAIBotCheck (ai_bot_check.h), ExecuteRedirectCheck
//   (redirect_check.h), ExecuteSinglePageSEOCheck (seo_check.h): the live
//   checks behind the web service's micro-tools and question diagnostics.
#pragma once

#include "service/agency_pages.h"
#include "service/ai_bot_check.h"
#include "service/ci_audit.h"
#include "service/crawl_grade.h"
#include "service/crawl_loader.h"
#include "service/crawl_runner.h"
#include "service/live_checks.h"
#include "service/redirect_check.h"
#include "service/seed_url.h"
#include "service/seo_check.h"
#include "service/visitor_fetch.h"
