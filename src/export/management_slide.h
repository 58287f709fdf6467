// The management slide: one page that shows, after a fix cycle, how the
// verification crawl compares with the baseline (a FeedbackLoopReport):
// score and grade, critical blockers, task closure, key-page health, the six
// dimensions, the verified wins and the next priorities.
//
// Two forms of the same content: Markdown, and one self-contained HTML page
// laid out as a 1920×1080 slide that prints as a single landscape page.
// Crawled text (the domain, task titles, layers, crawl IDs) is escaped for
// its target: core/markdown.h in the Markdown, HTML escaping in the page,
// whose content policy also lets no script run and nothing load. Neither
// form links anywhere.
//
// Pure and safe to call from any thread.
#pragma once

#include <string>

#include "analysis/feedback_loop.h"

namespace vantrel::exports {

// Verified wins and remaining priorities each form lists.
inline constexpr size_t kSlideMarkdownWins = 5;
inline constexpr size_t kSlideMarkdownPriorities = 5;
inline constexpr size_t kSlideHTMLWins = 4;
inline constexpr size_t kSlideHTMLPriorities = 3;

// A score delta with one decimal and its sign: "+2.0", "+0.0", "-2.5". A
// delta that rounds to zero reads "+0.0", never "-0.0".
std::string FormatScoreDelta(double delta);

// report may be null: the text then says there is no feedback loop data.
std::string GenerateManagementSlideMarkdown(const analysis::FeedbackLoopReport* report);
std::string GenerateManagementSlideHTML(const analysis::FeedbackLoopReport* report);

}  // namespace vantrel::exports
