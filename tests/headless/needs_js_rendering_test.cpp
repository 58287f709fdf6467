/*
 * Checks NeedsJSRendering on HTML snippets paired with a word count, each row naming the expected
 * verdict and the name printed when it fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "headless/headless.h"

namespace vantrel::headless {
namespace {

TEST(NeedsJSRendering, DecidesByMarkersAndWordCount) {
  const std::string root = R"(<html><body><div id="root"></div></body></html>)";
  const std::string noscript =
      "<html><body><NOSCRIPT>Please Enable JavaScript to view this site.</NOSCRIPT></body></html>";
  struct Case {
    const char* name;
    std::string html;
    int words;
    bool want;
  };
  // Pairs of rows pin the word thresholds: with the root marker 49 words still needs rendering and
  // 50 does not; with the noscript notice 29 does and 30 does not. Markers match in any letter
  // case but only with a double-quoted id, and the notice counts only inside a noscript element.
  const Case cases[] = {
      {"root marker, 49 words", root, 49, true},
      {"root marker, 50 words", root, 50, false},
      {"next marker", R"(<div id="__next"></div>)", 0, true},
      {"app marker in upper case", R"(<DIV ID="APP"></DIV>)", 10, true},
      {"angular version attribute", R"(<app-root ng-version="17.0.0"></app-root>)", 3, true},
      {"react root attribute", R"(<div data-reactroot=""></div>)", 3, true},
      {"single-quoted id is not a marker", R"(<div id='root'></div>)", 3, false},
      {"noscript notice, 29 words", noscript, 29, true},
      {"noscript notice, 30 words", noscript, 30, false},
      {"requires javascript notice", "<noscript>This app requires JavaScript.</noscript>", 5, true},
      {"noscript without a notice", "<noscript><img src=\"/pixel.gif\"></noscript>", 0, false},
      {"notice text without noscript", "<p>Please enable JavaScript.</p>", 0, false},
      {"plain page", "<html><body><p>Hello</p></body></html>", 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NeedsJSRendering(c.html, c.words), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vantrel::headless
