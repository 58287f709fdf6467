/*
 * Thin wrappers that tie the crawl to the headless renderer: they build one renderer, close it,
 * pass on the decision whether a page needs rendering, and return just the hydrated HTML of a
 * render.
 */
#include "crawler/render_step.h"

#include "headless/headless.h"

namespace vantrel::crawler {

std::shared_ptr<headless::HeadlessRenderer> NewCrawlRenderer() {
  auto renderer = headless::NewHeadlessRenderer(2, std::chrono::seconds(12), "body");
  // A failed construction yields a null pointer rather than an error, so callers test the pointer
  // before rendering.
  if (!renderer) return nullptr;
  return std::shared_ptr<headless::HeadlessRenderer>(std::move(*renderer));
}

void CloseCrawlRenderer(headless::HeadlessRenderer& renderer) { renderer.Close(); }

bool PageNeedsRendering(std::string_view html, int visible_words) {
  return headless::NeedsJSRendering(html, visible_words);
}

core::Result<std::string> RenderHydratedHTML(headless::HeadlessRenderer& renderer, const core::Context& ctx,
                                             const std::string& url) {
  auto result = renderer.RenderPage(ctx, url);
  if (!result) return core::Fail(result.error());
  return std::move(result->HydratedHTML);
}

}  // namespace vantrel::crawler
