// A crawl's scope as a caller asks for it: include and exclude patterns,
// the depth limit and the external link checks with their budget, each
// honoured by a real crawl of a small site that links to another one.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "db/sqlite_store.h"
#include "service/crawl_runner.h"
#include "support/fixture_server.h"

namespace vantrel::service {
namespace {

using testing::FixtureResponse;
using testing::FixtureServer;

// The site: the home page links to two documentation pages, a blog post, a
// private page and three pages of another host; one documentation page
// leads two levels deeper.
class ScopeSite {
 public:
  ScopeSite() {
    // "localhost" is another host than the site's 127.0.0.1: its links are external.
    const std::string other = "http://localhost:" + std::to_string(other_.Port());
    Page("/", {"/docs/a", "/docs/b", "/blog/x", "/private/y", other + "/e1", other + "/e2", other + "/e3"});
    Page("/docs/a", {"/docs/deep/1"});
    Page("/docs/deep/1", {"/docs/deep/2"});
    for (const char* p : {"/docs/b", "/blog/x", "/private/y", "/docs/deep/2"}) Page(p, {});
    other_.HandlePrefix("/", [](const auto&) { return FixtureResponse::Html("<html><title>Other</title></html>"); });
  }

  std::string Seed() const { return site_.URL("/"); }
  std::string Path(const std::string& url) const {
    return url.starts_with(site_.Origin()) ? url.substr(site_.Origin().size()) : "external " + url;
  }
  int ExternalFetches() const { return static_cast<int>(other_.Requests().size()); }

 private:
  void Page(const std::string& path, const std::vector<std::string>& links) {
    std::string body = "<html><head><title>" + path + "</title></head><body>";
    for (const auto& l : links) body += "<a href=\"" + l + "\">" + l + "</a>";
    body += "</body></html>";
    site_.Handle(path, [body](const auto&) { return FixtureResponse::Html(body); });
  }

  FixtureServer site_;
  FixtureServer other_;
};

class CrawlScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = db::NewSQLiteStore(dir_.File("scope.db"));
    ASSERT_TRUE(s) << s.error().Message();
    store_ = std::move(*s);
  }

  // The site's paths the crawl stored (sorted), and its external URLs as a count.
  struct Crawled {
    std::set<std::string> paths;
    int external = 0;
  };
  Crawled Crawl(CrawlRequest request) {
    request.crawl_id = "crawl_" + std::to_string(++runs_);
    request.seed_url = site_.Seed();
    request.requests_per_second = 0;
    auto run = RunCrawl(core::Context::Background(), store_.get(), request);
    EXPECT_EQ(RunFailure(run), "");
    Crawled out;
    auto nodes = store_->GetAllNodes(core::Context::Background(), request.crawl_id);
    EXPECT_TRUE(nodes) << nodes.error().Message();
    if (!nodes) return out;
    for (const auto& n : *nodes) {
      const std::string p = site_.Path(n.URL);
      if (p.starts_with("external ")) {
        ++out.external;
      } else {
        out.paths.insert(p);
      }
    }
    return out;
  }

  testing::TempDir dir_;
  std::unique_ptr<db::Store> store_;
  ScopeSite site_;
  int runs_ = 0;
};

TEST_F(CrawlScopeTest, PatternsAndDepthDecideWhichOfTheSitesPagesAreCrawled) {
  const std::set<std::string> all = {"/", "/docs/a", "/docs/b", "/blog/x", "/private/y", "/docs/deep/1", "/docs/deep/2"};
  EXPECT_EQ(Crawl({}).paths, all);

  CrawlRequest include;
  include.include_patterns = {"/docs/"};
  // The seed is crawled though it does not match; everything else must.
  EXPECT_EQ(Crawl(include).paths, (std::set<std::string>{"/", "/docs/a", "/docs/b", "/docs/deep/1", "/docs/deep/2"}));

  CrawlRequest exclude;
  exclude.exclude_patterns = {"/private/", "blog"};
  EXPECT_EQ(Crawl(exclude).paths, (std::set<std::string>{"/", "/docs/a", "/docs/b", "/docs/deep/1", "/docs/deep/2"}));

  CrawlRequest both;  // an exclude pattern wins over an include pattern
  both.include_patterns = {"/docs/", "/blog/"};
  both.exclude_patterns = {"/deep/"};
  both.max_depth = 1;
  EXPECT_EQ(Crawl(both).paths, (std::set<std::string>{"/", "/docs/a", "/docs/b", "/blog/x"}));

  CrawlRequest shallow;
  shallow.max_depth = 2;
  auto crawled = Crawl(shallow).paths;
  EXPECT_TRUE(crawled.contains("/docs/deep/1"));
  EXPECT_FALSE(crawled.contains("/docs/deep/2"));
}

TEST_F(CrawlScopeTest, ExternalChecksCanBeSwitchedOffOrGivenABudget) {
  struct Case {
    std::optional<bool> check;
    std::optional<int> budget;
    int max_urls;  // of the site's own pages; 0 the default
    int external;
  };
  for (const auto& c : {Case{std::nullopt, std::nullopt, 0, 3}, Case{false, std::nullopt, 0, 0}, Case{true, 2, 0, 2},
                        Case{false, 2, 0, 0}, Case{true, 0, 2, 2}, Case{true, -1, 2, 3}}) {
    SCOPED_TRACE(::testing::Message() << "check " << (c.check ? (*c.check ? "on" : "off") : "default") << ", budget "
                                      << (c.budget ? std::to_string(*c.budget) : "default") << ", max URLs "
                                      << c.max_urls);
    const int fetched_before = site_.ExternalFetches();
    CrawlRequest request;
    request.check_external_links = c.check;
    request.max_external_urls = c.budget;
    request.max_urls = c.max_urls;
    auto crawled = Crawl(request);
    EXPECT_EQ(crawled.external, c.external);
    EXPECT_EQ(site_.ExternalFetches() - fetched_before, c.external);
    // The site's own pages are never given up for them.
    EXPECT_EQ(crawled.paths.size(), c.max_urls > 0 ? static_cast<size_t>(c.max_urls) : 7u);
  }
}

TEST_F(CrawlScopeTest, AnInvalidPatternFailsBeforeAnythingIsCrawled) {
  for (auto [include, exclude, want] : {
           std::tuple{std::vector<std::string>{"/docs/", "(unclosed"}, std::vector<std::string>{},
                      "include pattern \"(unclosed\" is not a valid regular expression: missing ): (unclosed"},
           std::tuple{std::vector<std::string>{}, std::vector<std::string>{"*.pdf"},
                      "exclude pattern \"*.pdf\" is not a valid regular expression: no argument for repetition "
                      "operator: *"},
       }) {
    CrawlRequest request;
    request.crawl_id = "crawl_bad";
    request.seed_url = site_.Seed();
    request.include_patterns = include;
    request.exclude_patterns = exclude;
    auto run = RunCrawl(core::Context::Background(), store_.get(), request);
    EXPECT_EQ(RunFailure(run), want);
  }
  auto crawls = store_->ListCrawls(core::Context::Background());
  ASSERT_TRUE(crawls);
  EXPECT_TRUE(crawls->empty());
}

}  // namespace
}  // namespace vantrel::service
