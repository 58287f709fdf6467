/*
 * Checks that MarkdownFence returns a run of backticks longer than the longest backtick run in the
 * text, and never shorter than three. Empty text and short runs give three, a line of three inside
 * gives four, and a run of five gives six.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/markdown.h"

namespace vantrel::core {
namespace {

struct FenceCase {
  const char* name;
  std::string text;
  std::string fence;
};

class MarkdownFenceTest : public ::testing::TestWithParam<FenceCase> {};

TEST_P(MarkdownFenceTest, LongerThanAnyRunInside) { EXPECT_EQ(MarkdownFence(GetParam().text), GetParam().fence); }

INSTANTIATE_TEST_SUITE_P(Texts, MarkdownFenceTest,
                         ::testing::Values(FenceCase{"empty", "", "```"}, FenceCase{"plain", "plain", "```"},
                                           FenceCase{"short_runs", "a `b` ``c``", "```"},
                                           FenceCase{"closing_line_inside", "x\n```\ny", "````"},
                                           FenceCase{"long_run", "`````", "``````"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::core
