// Reports and exports: what other subsystems may use. Pure text builders
// over records they are given; nothing here reads the store or the network.
//
// - FormatCIReport, CIReportInput (ci_report.h): the Markdown audit the ci
//   command prints.
#pragma once

#include "export/ci_report.h"
