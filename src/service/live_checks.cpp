/*
 * Runs checks against a live site at call time. CheckLLMsTxt wraps the llms.txt auditor in a
 * deadline of its own. CheckJSHydration fetches a page's HTML with a bounded client, renders the
 * same URL in a new headless renderer, and compares the two DOMs into a diff and issues. Each
 * step's failure is wrapped with the label of its step, and the renderer is created for one render
 * and then closed.
 */
#include "service/live_checks.h"

#include "core/context.h"
#include "core/http_client.h"
#include "core/url.h"
#include "headless/headless.h"

namespace vantrel::service {

namespace {

constexpr auto kHydrationFetchTimeout = std::chrono::seconds(10);
constexpr int kHydrationMaxRedirects = 10;
constexpr size_t kHydrationMaxBody = 10 * 1024 * 1024;
constexpr auto kHydrationRenderTimeout = std::chrono::seconds(12);
constexpr const char* kHydrationUserAgent = "Vantrel/1.0 (+https://vantrel.app)";

// With public_only the page renders on a stranger's behalf: every request
// the browser makes is fetched from public addresses only, by a client like
// the one that fetched the static HTML (without its redirects, which the
// browser follows hop by hop through the same guard).
core::Result<std::unique_ptr<headless::HeadlessRenderer>> NewHydrationRenderer(bool public_only) {
  // Without public_only, the plain renderer is used: two tabs, the render time-out, and a wait for
  // the body element.
  if (!public_only) return headless::NewHeadlessRenderer(2, kHydrationRenderTimeout, "body");
  headless::HeadlessConfig cfg;
  cfg.MaxConcurrentTabs = 2;
  cfg.PageTimeout = kHydrationRenderTimeout;
  cfg.WaitSelector = "body";
  // The guard's client shares the fetch time-out and the body cap of the static fetch. No redirect
  // limit is set here.
  cfg.Guard = headless::RenderGuard{.Client = {.timeout = kHydrationFetchTimeout, .max_body_bytes = kHydrationMaxBody}};
  return std::make_unique<headless::HeadlessRenderer>(std::move(cfg));
}

}  // namespace

std::optional<audit::LLMsTxtReport> CheckLLMsTxt(const std::string& site_url, const std::string& crawl_id,
                                                 std::chrono::milliseconds timeout) {
  // The same timeout both bounds the derived context and is given to the auditor. cancel()
  // releases the derived context once the audit has returned.
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), timeout);
  auto auditor = audit::NewLLMsTxtAuditor(timeout);
  auto report = auditor.Audit(ctx, site_url, crawl_id);
  cancel();
  if (!report) return std::nullopt;
  return std::move(*report);
}

core::Result<HydrationCheck> CheckJSHydration(const core::Context& ctx, const std::string& url,
                                              std::string_view crawl_id, bool public_only) {
  // The URL is parsed only to refuse a malformed one before any network call, and the parsed value
  // is discarded.
  if (auto parsed = core::ParseURL(url); !parsed) return core::Fail(core::Wrap("create request", parsed.error()));
  core::HttpClient client({.timeout = kHydrationFetchTimeout,
                           .max_redirects = kHydrationMaxRedirects,
                           .user_agent = kHydrationUserAgent,
                           .max_body_bytes = kHydrationMaxBody,
                           .public_only = public_only});
  auto response = client.Get(ctx, url);
  if (!response) return core::Fail(core::Wrap("fetch static HTML", response.error()));

  auto renderer = NewHydrationRenderer(public_only);
  if (!renderer) return core::Fail(core::Wrap("init headless renderer", renderer.error()));
  auto rendered = (*renderer)->RenderPage(ctx, url);
  (*renderer)->Close();
  if (!rendered) return core::Fail(core::Wrap("render dynamic page", rendered.error()));

  // The server's body is compared with the hydrated HTML. Both come from the same URL, but each
  // may have followed its own redirects.
  auto comparison = audit::CompareDOM(response->body, rendered->HydratedHTML, url, crawl_id);
  if (!comparison) return core::Fail(core::Wrap("compare DOM", comparison.error()));
  return HydrationCheck{std::move(comparison->Diff), std::move(comparison->Issues)};
}

}  // namespace vantrel::service
