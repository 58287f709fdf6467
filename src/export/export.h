// Reports and exports: what other subsystems may use. Pure text builders
// over records they are given; nothing here reads the store or the network.
//
// - FormatCIReport, CIReportInput (ci_report.h): the Markdown audit the ci
//   command prints.
// - GenerateExecutiveMarkdownReport, ExecutiveReportInput
//   (executive_report.h): the one-crawl Markdown deliverable for managers.
// - FlattenRedirectChains, the five redirect rule generators and
//   GenerateAllRemediations (remediation.h): redirect chains followed to
//   their end and written as Next.js, Vercel, Netlify, nginx and Cloudflare
//   rules.
// - GenerateIssuesCSV (issues_csv.h): a crawl's findings as CSV.
// - BuildLLMFixPack, FormatLLMFixPrompt (llm_fix_pack.h): a crawl's defects
//   as tasks for an AI coding assistant, and the Markdown prompt.
// - AgencyBrand, DefaultAgencyBrand, SafeLinkURL, SafeWebhookURL,
//   SafeCSSColor (agency_brand.h): the agency's white-label record.
// - computeProjectedScore (agency_figures.h): the score after fixes.
// - GenerateProspectTeardownHTML (prospect_teardown.h),
//   GenerateColdOutreachTemplates (cold_outreach.h): the prospect teardown
//   page and the outreach playbook.
// - GenerateCompetitorShowdownHTML, ShowdownSite (competitor_showdown.h):
//   a prospect's crawl against a competitor's.
// - GenerateLeadCaptureWidgetHTML (lead_widget.h): the lead-capture grader
//   page.
// - GenerateDeveloperActionReport (dev_report.h): a crawl as a Markdown work
//   order for engineers, grouped by who fixes what.
// - GenerateManagementSlideMarkdown, GenerateManagementSlideHTML
//   (management_slide.h): a feedback-loop report as one before-and-after
//   slide, in Markdown and as a printable HTML page.
// - MarkdownPrintPage, MarkdownToHTML (markdown_page.h): a Markdown report
//   as a printable HTML page.
// - GenerateGraderLandingHTML, GenerateGraderErrorHTML (grader_landing.h):
//   the stand-alone grader's own pages.
#pragma once

#include "export/agency_brand.h"
#include "export/agency_figures.h"
#include "export/ci_report.h"
#include "export/cold_outreach.h"
#include "export/competitor_showdown.h"
#include "export/dev_report.h"
#include "export/executive_report.h"
#include "export/grader_landing.h"
#include "export/issues_csv.h"
#include "export/lead_widget.h"
#include "export/llm_fix_pack.h"
#include "export/management_slide.h"
#include "export/markdown_page.h"
#include "export/prospect_teardown.h"
#include "export/remediation.h"
