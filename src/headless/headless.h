// The headless subsystem: what other subsystems may use.
//   HeadlessRenderer  loads pages in a headless browser and returns the DOM
//                     its scripts built (one browser per renderer, a few tabs)
//   NeedsJSRendering  the cheap test whether a page is worth rendering
//   PrintHTMLToPDF    a self-contained HTML page printed to PDF
//                     (pdf_printer.h)
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/http_client.h"
#include "headless/browser_locator.h"
#include "headless/pdf_printer.h"
#include "headless/tab_slots.h"

namespace vantrel::headless {

class Browser;

// Rendering on a stranger's behalf. The browser then opens no connection
// of its own: every request of the page (the document, each redirect hop,
// subresources, form posts, navigations by script) is fetched by Client,
// whose public-address guard is always on and which never follows a
// redirect itself, or refused; new windows are refused; a document that was
// refused or could not be fetched shows one fixed page, and a render whose
// page ends on it fails with "page load refused or failed", never with the
// network's or the browser's error text.
struct RenderGuard {
  core::HttpClientOptions Client;
  // Later requests of the page are refused.
  int MaxRequestsPerPage = 100;
  size_t MaxBytesPerPage = 32u << 20;  // response bodies served to the page
};

struct HeadlessConfig {
  int MaxConcurrentTabs = 2;                        // below 1 counts as 1
  std::chrono::milliseconds PageTimeout{12000};     // from opening the tab to having the HTML
  std::string WaitSelector = "body";                // must be visible; empty means "body"
  // Where the browser start reads VANTREL_CHROME, PATH and TMPDIR (the
  // parent of its temporary profile); the process environment when unset.
  EnvLookup Env;
  // Set for renders on a stranger's behalf; the browser renders what it is
  // asked for, from any address, when unset.
  std::optional<RenderGuard> Guard;
};

struct RenderResult {
  std::string TargetURL;     // as passed in
  std::string Title;         // after scripts ran; empty when unreadable
  std::string HydratedHTML;  // outer HTML of the root element after scripts ran
  int64_t ResponseTimeMs = 0;
};

class HeadlessRenderer {
 public:
  explicit HeadlessRenderer(HeadlessConfig cfg);
  // Closes.
  ~HeadlessRenderer();
  HeadlessRenderer(const HeadlessRenderer&) = delete;
  HeadlessRenderer& operator=(const HeadlessRenderer&) = delete;

  // Loads url in a tab of the shared browser (started on first use), lets
  // its scripts settle and returns the title and the outer HTML. Waits for a
  // free tab first; the whole page is bounded by PageTimeout and by ctx.
  // Errors: "headless renderer is closed"; the context's error while waiting
  // for a tab; "devtools navigate (URL): cause" when the browser cannot be
  // started or the page does not load and show the wait selector in time;
  // "devtools outerHTML (URL): cause" when the HTML cannot be read.
  core::Result<RenderResult> RenderPage(const core::Context& ctx, const std::string& url);

  // Ends the browser with every open tab (renders in flight fail) and
  // removes its profile directory. Idempotent.
  void Close();

 private:
  core::Result<std::shared_ptr<Browser>> browser();
  core::Result<RenderResult> renderInTab(const core::Context& ctx, Browser& browser, const std::string& url,
                                         std::chrono::steady_clock::time_point start);

  HeadlessConfig cfg_;
  std::unique_ptr<core::HttpClient> guard_http_;  // with a guard: fetches every request of its pages
  TabSlots slots_;
  std::mutex mu_;  // guards isClosed_ and browser_
  bool isClosed_ = false;
  std::mutex launch_mu_;  // one browser start at a time
  std::shared_ptr<Browser> browser_;
};

core::Result<std::unique_ptr<HeadlessRenderer>> NewHeadlessRenderer(int maxTabs,
                                                                    std::chrono::milliseconds pageTimeout,
                                                                    std::string waitSelector);

// True when the raw HTML looks like a script-built page: a framework root
// marker (id="__next", id="root", id="app", ng-version=, data-reactroot)
// with fewer than 50 visible words, or a noscript notice asking to enable
// JavaScript with fewer than 30. Case-insensitive.
bool NeedsJSRendering(std::string_view html, int visibleWords);

}  // namespace vantrel::headless
