/*
 * Checks FindCanonicalisedPages against one crawl holding every state a canonical target can be
 * in, and checks URLHost against absolute and relative URLs. Each reported page is read back as
 * "path problem target-status", so one assertion compares the order, the problem label and the
 * status given to the target.
 */
#include "analysis/canonical_targets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::analysis {
namespace {

// Canonical defaults to empty, meaning the page names none, and the page is indexable unless told
// otherwise.
db::CrawlNode Page(const std::string& url, int64_t status, const std::string& canonical = "", bool indexable = true) {
  return {.URL = url, .StatusCode = status, .Canonical = canonical, .IsIndexable = indexable};
}

TEST(CanonicalTargetsTest, EachPagePointingElsewhereGetsItsTargetsState) {
  const std::string s = "https://site.test";
  const std::vector<db::CrawlNode> nodes = {
      Page(s + "/self", 200, s + "/self"),
      Page(s + "/self-fragment", 200, s + "/self-fragment#top"),
      Page(s + "/none", 200),
      Page(s + "/good", 200, s + "/target"),
      Page(s + "/target", 200, s + "/target"),
      Page(s + "/to-missing", 200, s + "/missing"),
      Page(s + "/to-redirect", 200, s + "/moved"),
      Page(s + "/moved", 301),
      Page(s + "/to-error", 200, s + "/broken"),
      Page(s + "/broken", 404),
      Page(s + "/to-chain", 200, s + "/good"),
      Page(s + "/to-noindex", 200, s + "/hidden"),
      Page(s + "/hidden", 200, "", false),
      Page(s + "/to-other-host", 200, "https://OTHER.test/target"),
  };
  const auto summary = FindCanonicalisedPages(nodes);
  std::vector<std::string> got;
  for (const auto& p : summary.Pages) {
    got.push_back(p.URL.substr(s.size()) + " " + p.Problem + " " + std::to_string(p.TargetStatus));
  }
  // Pages whose canonical is empty or is the page itself are not listed, even when the canonical
  // adds a fragment. The six problem pages come in path order, then /good with an empty problem.
  // Targets that were never crawled or sit on another host report status 0.
  const std::vector<std::string> want = {
      "/to-chain canonicalised 200", "/to-error error 404",         "/to-missing not_crawled 0",
      "/to-noindex non_indexable 200", "/to-other-host external 0", "/to-redirect redirects 301",
      "/good  200",
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(summary.WithProblem, 6);
  // The first entry, /to-chain, carries the canonical of its target /good, which is /target.
  EXPECT_EQ(summary.Pages.front().TargetCanonical, s + "/target");
}

TEST(CanonicalTargetsTest, HostsAreReadFromAbsoluteURLsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://Site.Test/a", "site.test"}, {"http://u:p@h.test:8080/x?y", "h.test:8080"},
      {"https://h.test", "h.test"},         {"/relative", ""},
  };
  // The host is lower-cased and keeps its port, while user info, path and query are dropped. A
  // relative URL gives an empty host.
  for (const auto& [url, host] : cases) EXPECT_EQ(URLHost(url), host) << url;
}

}  // namespace
}  // namespace vantrel::analysis
