// Printing a self-contained HTML page to PDF in a headless browser of its
// own: the page is set as the document of a blank tab with scripts and the
// network switched off, then printed with its backgrounds and its own page
// size (an @page rule) when it names one, US Letter otherwise.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "headless/browser_locator.h"

namespace vantrel::headless {

struct PDFPrintOptions {
  // Browser start, document and print together.
  std::chrono::milliseconds Timeout{30000};
  // Where the browser start reads VANTREL_CHROME, PATH and TMPDIR; the
  // process environment when unset.
  EnvLookup Env;
};

// The PDF bytes (beginning "%PDF"). The browser is started for this call
// and ended before it returns. Errors: "start browser: ...", "open tab:
// ...", "set document: ...", "print to pdf: ..." (the browser's text, the
// context's or the time-out's), "print to pdf: reply is not base64".
core::Result<std::string> PrintHTMLToPDF(const core::Context& ctx, std::string_view html,
                                         const PDFPrintOptions& options = {});

}  // namespace vantrel::headless
