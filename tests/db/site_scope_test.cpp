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

TEST(SiteScopeTest, AnswersByRecordTheRestByHost) {
  // Status 0: no answer, judged by the host.
  auto node = [](const char* url, int64_t depth, int64_t status = 0, const char* reason = "") {
    CrawlNode n;
    n.URL = n.NormalizedURL = url;
    n.Depth = depth;
    n.StatusCode = status;
    n.IndexabilityReason = reason;
    return n;
  };
  const std::vector<CrawlNode> nodes = {
      node("http://site.test/", 0, 301),      // the seed redirects...
      node("https://shop.test/", 0, 200),     // ...to another host, also a start page
      node("https://www.site.test/a", 1),     // a host and its www. form are one
      node("https://shop.test:8443/b", 2),    // the port makes no other host
      node("https://cdn.site.test/c", 1),     // a sub-domain is another host...
      node("https://other.test/d", 1),
      node("https://cdn.site.test/e", 1, 200, "Indexable"),  // ...unless it was crawled as the site's own
      node("https://other.test/f", 1, 404, kExternalCheckReason),  // an external check that answered
      node("https://shop.test/g", 1, 200, kExternalCheckReason),
  };
  const SiteScope scope(nodes);
  std::vector<bool> own;
  for (const auto& n : nodes) own.push_back(scope.Contains(n));
  EXPECT_EQ(own, (std::vector<bool>{true, true, true, true, false, false, true, false, false}));
  EXPECT_EQ(scope.CountSiteNodes(nodes), 5);
  // Without a start page every node is the site's own.
  const std::vector<CrawlNode> headless = {node("https://other.test/d", 1)};
  EXPECT_EQ(SiteScope(headless).CountSiteNodes(headless), 1);
}

}  // namespace
}  // namespace vantrel::db
