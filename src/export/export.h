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
#pragma once

#include "export/ci_report.h"
#include "export/executive_report.h"
#include "export/issues_csv.h"
#include "export/llm_fix_pack.h"
#include "export/remediation.h"
