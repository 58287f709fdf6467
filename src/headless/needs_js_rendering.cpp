/*
 * Decides from the raw HTML and its visible word count whether a page seems built by scripts,
 * matching fixed markers in a lower-cased copy.
 */
#include <array>

#include "core/strings.h"
#include "headless/headless.h"

namespace vantrel::headless {

bool NeedsJSRendering(std::string_view html, int visibleWords) {
  const std::string lower = core::ToLowerASCII(html);
  auto contains = [&](std::string_view needle) { return lower.find(needle) != std::string::npos; };

  static constexpr std::array<std::string_view, 5> kFrameworkRoots = {
      R"(id="__next")", R"(id="root")", R"(id="app")", "ng-version=", "data-reactroot",
  };
  if (visibleWords < 50) {
    for (auto marker : kFrameworkRoots) {
      if (contains(marker)) return true;
    }
  }
  // Both phrases are matched anywhere in the page, not only inside the noscript element.
  return visibleWords < 30 && contains("<noscript") &&
         (contains("enable javascript") || contains("requires javascript"));
}

}  // namespace vantrel::headless
