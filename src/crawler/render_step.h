// The crawl's use of the headless browser: a renderer per crawl (2 tabs,
// 12-second page time-out, wait for "body"), the decision whether a page
// needs it, and one render.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"

namespace vantrel::headless {
class HeadlessRenderer;
}

namespace vantrel::crawler {

// Null when no renderer can be made; the crawl then runs without rendering.
std::shared_ptr<headless::HeadlessRenderer> NewCrawlRenderer();
void CloseCrawlRenderer(headless::HeadlessRenderer& renderer);
bool PageNeedsRendering(std::string_view html, int visible_words);
// The hydrated HTML of url.
core::Result<std::string> RenderHydratedHTML(headless::HeadlessRenderer& renderer, const core::Context& ctx,
                                             const std::string& url);

}  // namespace vantrel::crawler
