/*
 * Checks URLIndex, which maps URL strings to uint32 positions and returns kMissing for URLs never
 * inserted.
 */
#include "analysis/url_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::analysis {
namespace {

TEST(URLIndexTest, FindsEveryURLBeyondItsExpectedSize) {
  std::vector<std::string> urls;
  for (int i = 0; i < 1000; ++i) urls.push_back("https://example.test/page-" + std::to_string(i));
  // The constructor argument is only a size hint; all thousand URLs must still be found.
  URLIndex index(4);  // grows past the first guess
  for (uint32_t i = 0; i < urls.size(); ++i) index.Insert(urls[i], i);
  for (uint32_t i = 0; i < urls.size(); ++i) ASSERT_EQ(index.Find(urls[i]), i) << urls[i];
  EXPECT_EQ(index.Find("https://example.test/page-1000"), URLIndex::kMissing);
  EXPECT_EQ(index.Find(""), URLIndex::kMissing);
}

TEST(URLIndexTest, LaterInsertOfSameURLWins) {
  std::string a = "/a";
  std::string b = "/b";
  std::string a_again = "/a";
  URLIndex index(3);
  index.Insert(a, 0);
  index.Insert(b, 1);
  // An equal string held in a different object replaces the position found for /a.
  index.Insert(a_again, 2);
  EXPECT_EQ(index.Find("/a"), 2u);
  EXPECT_EQ(index.Find("/b"), 1u);
}

}  // namespace
}  // namespace vantrel::analysis
