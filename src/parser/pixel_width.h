// Estimated rendered width of a search-result title or snippet.
#pragma once

#include <string_view>

namespace vantrel::parser {

// Sum of the per-character widths at 20 px (a fixed table of Latin letters,
// digits and punctuation; 11.0 for anything else) scaled to `font_size_px`,
// rounded half up. Each invalid UTF-8 byte counts as one unknown character.
int CalculatePixelWidth(std::string_view text, int font_size_px);

}  // namespace vantrel::parser
