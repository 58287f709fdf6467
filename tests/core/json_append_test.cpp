/*
 * Checks that AppendJSONString adds exactly the bytes DumpJSON writes for the same string as a
 * JSON value, both with and without HTML escaping. The inputs cover quotes, control characters, an
 * embedded NUL, HTML characters, a line separator and invalid UTF-8. The leading "x" shows that
 * the function appends to out and does not overwrite it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "core/json.h"

namespace vantrel::core {
namespace {

// The appender writes a string exactly as the document writer does.
TEST(AppendJSONString, SameAsDumpJSON) {
  // The NUL case is built with an explicit length of 8, so the bytes after the NUL stay in the
  // string.
  const std::string cases[] = {"",
                               "plain",
                               "quote \" backslash \\ slash /",
                               "line\nfeed\rtab\t",
                               std::string("nul\0byte", 8),
                               "<script>&amp;</script>",
                               "caf\xC3\xA9 \xE2\x80\xA8 sep",
                               "bad \xFF utf8 \xC3"};
  for (const auto& s : cases) {
    for (bool html : {false, true}) {
      std::string out = "x";
      AppendJSONString(out, s, {.escape_html = html});
      EXPECT_EQ(out, "x" + DumpJSON(Json(s), {.escape_html = html})) << s;
    }
  }
}

}  // namespace
}  // namespace vantrel::core
