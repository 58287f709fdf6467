// Reports and exports: what other subsystems may use. Pure text builders
// over records they are given; nothing here reads the store or the network.
//
// - FormatCIReport, CIReportInput (ci_report.h): the Markdown audit the ci
//   command prints.
// - GenerateExecutiveMarkdownReport, ExecutiveReportInput
//   (executive_report.h): the one-crawl Markdown deliverable for managers.
#pragma once

#include "export/ci_report.h"
#include "export/executive_report.h"
