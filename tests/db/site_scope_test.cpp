#include "db/site_scope.h"

#include <gtest/gtest.h>

namespace vantrel::db {
namespace {

TEST(SiteScopeTest, HostKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.Example.com:8443/a?b#c", "example.com"},
      {"http://user:pw@example.com/", "example.com"},
      {"http://[::1]:8080/x", "[::1]"},
      {"http://127.0.0.1:9000", "127.0.0.1"},
      {"https://www./", "www."},  // nothing left after "www.": kept as written
      {"/relative", ""},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(SiteHostKey(url), want) << url;
}

TEST(SiteScopeTest, StartPagesDrawTheLine) {
  auto node = [](const char* url, int64_t depth) {
    CrawlNode n;
    n.URL = n.NormalizedURL = url;
    n.Depth = depth;
    return n;
  };
  const std::vector<CrawlNode> nodes = {
      node("http://site.test/", 0),           // the seed redirects...
      node("https://shop.test/", 0),          // ...to another host, also a start page
      node("https://www.site.test/a", 1),     // a host and its www. form are one
      node("https://shop.test:8443/b", 2),    // the port makes no other host
      node("https://cdn.site.test/c", 1),     // a sub-domain is another host
      node("https://other.test/d", 1),
  };
  const SiteScope scope(nodes);
  std::vector<bool> own;
  for (const auto& n : nodes) own.push_back(scope.Contains(n));
  EXPECT_EQ(own, (std::vector<bool>{true, true, true, true, false, false}));
  EXPECT_EQ(scope.CountSiteNodes(nodes), 4);
  // Without a start page every node is the site's own.
  const std::vector<CrawlNode> headless = {node("https://other.test/d", 1)};
  EXPECT_EQ(SiteScope(headless).CountSiteNodes(headless), 1);
}

}  // namespace
}  // namespace vantrel::db
