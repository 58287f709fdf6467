#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "headless/browser.h"
#include "headless/headless.h"
#include "headless/request_guard.h"
#include "headless/tab.h"

namespace vantrel::headless {
namespace {

// Resolves once no DOM change has been seen for 200 ms, at the latest after
// 2 s, so that pages with endless animations cannot use up the page time.
constexpr const char* kSettleScript = R"JS(new Promise((resolve) => {
  let quiet = null;
  let cap = null;
  const observer = new MutationObserver(() => {
    clearTimeout(quiet);
    quiet = setTimeout(done, 200);
  });
  function done() {
    observer.disconnect();
    clearTimeout(quiet);
    clearTimeout(cap);
    resolve(true);
  }
  observer.observe(document.documentElement, {childList: true, subtree: true, attributes: true});
  quiet = setTimeout(done, 200);
  cap = setTimeout(done, 2000);
}))JS";

constexpr const char* kOuterHTMLScript = R"JS((() => {
  const root = document.documentElement;
  if (!root) throw new Error("document has no root element");
  return root.outerHTML;
})())JS";

// The one answer of a guarded render whose page could not be shown: the
// same whatever the network or the guard said.
constexpr const char* kRefusedLoad = "page load refused or failed";

}  // namespace

HeadlessRenderer::HeadlessRenderer(HeadlessConfig cfg) : cfg_(std::move(cfg)), slots_(cfg_.MaxConcurrentTabs) {
  cfg_.MaxConcurrentTabs = slots_.Capacity();
  if (cfg_.WaitSelector.empty()) cfg_.WaitSelector = "body";
  if (!cfg_.Env) cfg_.Env = ProcessEnv();
  if (cfg_.Guard) {
    // Each hop is a request of its own, checked on its own.
    cfg_.Guard->Client.public_only = true;
    cfg_.Guard->Client.max_redirects = 0;
    auto& body_cap = cfg_.Guard->Client.max_body_bytes;
    if (body_cap == 0 || body_cap > cfg_.Guard->MaxBytesPerPage) body_cap = cfg_.Guard->MaxBytesPerPage;
    guard_http_ = std::make_unique<core::HttpClient>(cfg_.Guard->Client);
  }
}

HeadlessRenderer::~HeadlessRenderer() { Close(); }

core::Result<std::unique_ptr<HeadlessRenderer>> NewHeadlessRenderer(int maxTabs,
                                                                    std::chrono::milliseconds pageTimeout,
                                                                    std::string waitSelector) {
  HeadlessConfig cfg;
  cfg.MaxConcurrentTabs = maxTabs;
  cfg.PageTimeout = pageTimeout;
  cfg.WaitSelector = std::move(waitSelector);
  return std::make_unique<HeadlessRenderer>(std::move(cfg));
}

void HeadlessRenderer::Close() {
  {
    std::lock_guard lock(mu_);
    if (isClosed_) return;
    isClosed_ = true;
  }
  // A start in progress finishes first, so no browser appears after Close.
  std::shared_ptr<Browser> browser;
  {
    std::lock_guard launch(launch_mu_);
    std::lock_guard lock(mu_);
    browser = std::move(browser_);
  }
  if (browser) browser->Shutdown();
}

core::Result<std::shared_ptr<Browser>> HeadlessRenderer::browser() {
  std::lock_guard launch(launch_mu_);
  std::shared_ptr<Browser> gone;
  {
    std::lock_guard lock(mu_);
    if (isClosed_) return core::Fail("headless renderer is closed");
    if (browser_ && browser_->Alive()) return browser_;
    gone = std::move(browser_);
  }
  // A browser that crashed or exited is replaced; its leftovers go first.
  if (gone) gone->Shutdown();
  auto started = Browser::Launch(cfg_.Env, cfg_.Guard.has_value());
  if (!started) return core::Fail(core::Wrap("start browser", started.error()));
  std::lock_guard lock(mu_);
  browser_ = *started;
  return browser_;
}

core::Result<RenderResult> HeadlessRenderer::RenderPage(const core::Context& ctx, const std::string& url) {
  {
    std::lock_guard lock(mu_);
    if (isClosed_) return core::Fail("headless renderer is closed");
  }
  if (auto took = slots_.Acquire(ctx); !took) return core::Fail(took.error());

  auto [page_ctx, cancel] = core::WithTimeout(ctx, cfg_.PageTimeout);
  const auto start = std::chrono::steady_clock::now();
  core::Result<RenderResult> result = [&]() -> core::Result<RenderResult> {
    auto b = browser();
    if (!b) return core::Fail(core::Wrap(fmt::format("devtools navigate ({})", url), b.error()));
    return renderInTab(page_ctx, **b, url, start);
  }();
  cancel();
  slots_.Release();
  return result;
}

core::Result<RenderResult> HeadlessRenderer::renderInTab(const core::Context& ctx, Browser& browser,
                                                         const std::string& url,
                                                         std::chrono::steady_clock::time_point start) {
  const std::string navigate_context = fmt::format("devtools navigate ({})", url);
  if (guard_http_ && !IsWebURL(url)) return core::Fail(core::Wrap(navigate_context, core::Error(kRefusedLoad)));
  auto tab = Tab::Open(ctx, browser.Client());
  if (!tab) return core::Fail(core::Wrap(navigate_context, tab.error()));
  // Declared after the tab, so it stops before the tab closes.
  std::unique_ptr<RequestGuard> guard;
  if (guard_http_) {
    auto started = RequestGuard::Start(ctx, browser.Client(), (*tab)->Session(), (*tab)->Target(), *guard_http_,
                                       cfg_.Guard->MaxRequestsPerPage, cfg_.Guard->MaxBytesPerPage);
    if (!started) return core::Fail(core::Wrap(navigate_context, started.error()));
    guard = std::move(*started);
  }
  auto refused = [&] { return guard && guard->MainDocumentFailed(); };
  if (auto loaded = (*tab)->Navigate(ctx, url); !loaded) {
    // The browser's text for a page that did not load would tell what the
    // network said; a context or connection error tells nothing of the kind.
    if (guard && loaded.error().Message().starts_with(kPageLoadError)) {
      return core::Fail(core::Wrap(navigate_context, core::Error(kRefusedLoad)));
    }
    return core::Fail(core::Wrap(navigate_context, loaded.error()));
  }
  if (auto shown = (*tab)->WaitVisible(ctx, cfg_.WaitSelector); !shown) {
    if (refused()) return core::Fail(core::Wrap(navigate_context, core::Error(kRefusedLoad)));
    return core::Fail(core::Wrap(navigate_context, shown.error()));
  }

  (void)(*tab)->Evaluate(ctx, kSettleScript, true);

  RenderResult out;
  out.TargetURL = url;
  if (auto title = (*tab)->Evaluate(ctx, "document.title"); title && title->is_string()) {
    out.Title = std::move(title->get_ref<std::string&>());
  }
  auto html = (*tab)->Evaluate(ctx, kOuterHTMLScript);
  if (!html) return core::Fail(core::Wrap(fmt::format("devtools outerHTML ({})", url), html.error()));
  if (!html->is_string()) return core::Fail(fmt::format("devtools outerHTML ({}): not a string", url));
  out.HydratedHTML = std::move(html->get_ref<std::string&>());
  if (refused()) return core::Fail(core::Wrap(navigate_context, core::Error(kRefusedLoad)));
  out.ResponseTimeMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return out;
}

}  // namespace vantrel::headless
