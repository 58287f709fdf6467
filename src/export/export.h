// Reports and exports: what other subsystems may use. Pure text builders
// over records they are given; nothing here reads the store or the network.
//
// - FormatCIReport, CIReportInput (ci_report.h): the Markdown audit the ci
//   command prints.
// - GenerateExecutiveMarkdownReport, ExecutiveReportInput
//   (executive_report.h): the one-crawl Markdown deliverable for managers.
// - MarkdownText, MarkdownCode (markdown_text.h): outside texts made safe
//   for Markdown lines and table cells.
#pragma once

#include "export/ci_report.h"
#include "export/executive_report.h"
#include "export/markdown_text.h"
