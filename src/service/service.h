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
// - SiteURL, SiteDomain (site_url.h): the address a stored crawl is about.
// - LoadAgencyPitch, AgencyPitch (agency_pitch.h): a crawl's figures and a
//   quick llms.txt check for the teardown and the outreach playbook.
// - BuildExecutiveReport (executive_export.h): the executive report of a
//   stored crawl with its live checks.
// - WriteCrawlJSON, WriteIssuesCSV, ByteSink (dataset_export.h): the whole
//   dataset and the findings CSV, written piece by piece as they are read.
#pragma once

#include "service/agency_pages.h"
#include "service/ai_bot_check.h"
#include "service/agency_pitch.h"
#include "service/ci_audit.h"
#include "service/crawl_grade.h"
#include "service/crawl_loader.h"
#include "service/crawl_runner.h"
#include "service/dataset_export.h"
#include "service/executive_export.h"
#include "service/live_checks.h"
#include "service/redirect_check.h"
#include "service/seed_url.h"
#include "service/seo_check.h"
#include "service/site_url.h"
#include "service/visitor_fetch.h"
