// The URL tree of a crawl, level by level.
#include <gtest/gtest.h>

#include <functional>

#include "app/site_tree.h"

using namespace vantrel;
using vantrel::app::BuildTreeLevel;

namespace {

db::CrawlNode Node(const std::string& url, int64_t depth = 1, int64_t status = 200) {
  db::CrawlNode n;
  n.URL = n.NormalizedURL = url;
  n.Depth = depth;
  n.StatusCode = status;
  return n;
}

db::CrawlNode External(const std::string& url) {
  db::CrawlNode n = Node(url, 2);
  n.IndexabilityReason = db::kExternalCheckReason;
  return n;
}

std::vector<db::CrawlNode> Site() {
  return {
      Node("https://docs.test/", 0),
      Node("https://docs.test/about.html"),
      Node("https://docs.test/search?q=a"),
      Node("https://docs.test/library/"),
      Node("https://docs.test/library/intro.html", 1, 301),
      Node("https://docs.test/library/api/"),
      Node("https://docs.test/library/api/read.html"),
      Node("https://docs.test/library/api/write.html", 1, 404),
      Node("https://docs.test/library/api/v2/x?y=/z"),
      Node("https://www.docs.test/blog/post", 2),
      External("https://cdn.other.test/library/lib.js"),  // external checks: kept apart
      External("https://cdn.other.test/x.css"),
  };
}

TEST(SiteTreeTest, LevelsAddUpToEverySiteURLWithFilesAsLeaves) {
  const auto nodes = Site();
  auto root = BuildTreeLevel(nodes, "/", 100);
  EXPECT_EQ(root.SiteURLs, 10);
  EXPECT_EQ(root.Count, 10);
  EXPECT_EQ(root.ExternalURLs, 2);
  ASSERT_EQ(root.ExternalHosts.size(), 1u);
  EXPECT_EQ(root.ExternalHosts[0].Value, "cdn.other.test");
  // Files are leaves, never folders; the root page, a file and a query URL.
  std::vector<std::string> files;
  for (const auto& f : root.Files) files.push_back(f.Path);
  EXPECT_EQ(files, (std::vector<std::string>{"/", "/about.html", "/search?q=a"}));
  ASSERT_EQ(root.Folders.size(), 2u);
  EXPECT_EQ(root.Folders[0].Path, "/library/");
  EXPECT_EQ(root.Folders[0].Count, 6);
  EXPECT_EQ(root.Folders[0].Redirects, 1);
  EXPECT_EQ(root.Folders[0].Errors, 1);
  EXPECT_EQ(root.Folders[1].Path, "/blog/");

  // At every level the folders' counts and the files make the level's
  // count, and each folder's count is the count of its own level.
  std::function<void(const std::string&, int64_t)> walk = [&](const std::string& prefix, int64_t expected) {
    SCOPED_TRACE(prefix);
    auto level = BuildTreeLevel(nodes, prefix, 100);
    EXPECT_EQ(level.Count, expected);
    int64_t sum = level.FilesTotal;
    for (const auto& f : level.Folders) {
      sum += f.Count;
      walk(f.Path, f.Count);
    }
    EXPECT_EQ(sum, level.Count);
  };
  walk("/", root.SiteURLs);

  auto api = BuildTreeLevel(nodes, "library/api", 1);
  EXPECT_EQ(api.Prefix, "/library/api/");
  EXPECT_EQ(api.Count, 4);
  EXPECT_EQ(api.FilesTotal, 3);  // its own page and two files; the file list is cut to one
  ASSERT_EQ(api.Files.size(), 1u);
  ASSERT_EQ(api.Folders.size(), 1u);
  EXPECT_EQ(api.Folders[0].Path, "/library/api/v2/");  // a slash inside the query makes no folder
  EXPECT_EQ(BuildTreeLevel(nodes, "/library/api/v2/", 10).Files[0].Path, "/library/api/v2/x?y=/z");
}

}  // namespace
