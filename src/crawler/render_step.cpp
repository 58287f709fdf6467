#include "crawler/render_step.h"

namespace vantrel::crawler {

// Rendering joins the crawl once the headless renderer is built; until
// then a crawl with rendering on runs on the server HTML alone.
std::shared_ptr<headless::HeadlessRenderer> NewCrawlRenderer() { return nullptr; }
void CloseCrawlRenderer(headless::HeadlessRenderer&) {}
bool PageNeedsRendering(std::string_view, int) { return false; }
core::Result<std::string> RenderHydratedHTML(headless::HeadlessRenderer&, const core::Context&, const std::string&) {
  return core::Fail("headless rendering is not available in this build");
}

}  // namespace vantrel::crawler
