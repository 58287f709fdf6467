/*
 * Checks the URL-level diff between two crawls. DiffCrawlURLs pairs baseline and new nodes by URL
 * and reports each as added, removed, or changed with the list of differing fields, attaching
 * before and after snapshots. Page builds one indexable 200 page with every compared field set.
 * With copies a node and applies a change, so each case differs from the baseline only in the
 * fields it edits. Matches and CheckURLChangeFilter then test the kind and field filters over such
 * changes.
 */
#include "analysis/url_changes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vantrel::analysis {
namespace {

db::CrawlNode Page(const std::string& path) {
  db::CrawlNode n;
  n.URL = "https://site.test" + path;
  n.NormalizedURL = n.URL;
  n.StatusCode = 200;
  n.IsIndexable = true;
  n.Title = "T";
  n.MetaDescription = "D";
  n.H1 = "H";
  n.Canonical = n.URL;
  return n;
}

// The node is taken by value, so the lambda edits a copy and the caller's node stays untouched.
db::CrawlNode With(db::CrawlNode n, auto change) {
  change(n);
  return n;
}

TEST(URLChangesTest, EachFieldOfOneURL) {
  const db::CrawlNode p = Page("/");
  struct Case {
    const char* name;
    db::CrawlNode after;
    std::vector<std::string> fields;
  };
  // The field names used are status, title, description, h1, canonical and indexability.
  // Indexability changes when the reason alone changes, even though IsIndexable stays the same.
  const Case cases[] = {
      {"unchanged", p, {}},
      {"link score and word count are not compared", With(p, [](auto& n) { n.LinkScore = 90; n.VisibleWordCount = 7; }), {}},
      {"status", With(p, [](auto& n) { n.StatusCode = 301; }), {"status"}},
      {"title", With(p, [](auto& n) { n.Title = "U"; }), {"title"}},
      {"description emptied", With(p, [](auto& n) { n.MetaDescription = ""; }), {"description"}},
      {"h1", With(p, [](auto& n) { n.H1 = "h"; }), {"h1"}},
      {"canonical", With(p, [](auto& n) { n.Canonical = "https://site.test/other"; }), {"canonical"}},
      {"indexability reason alone", With(p, [](auto& n) { n.IndexabilityReason = "x"; }), {"indexability"}},
      {"several, in field order",
       With(p, [](auto& n) { n.IsIndexable = false; n.Title = "U"; n.StatusCode = 404; }),
       {"status", "title", "indexability"}},
  };
  // Each case diffs a one-page baseline against a one-page crawl of the same URL, so a non-empty
  // result is one changed entry.
  for (const Case& c : cases) {
    auto changes = DiffCrawlURLs({p}, {c.after});
    if (c.fields.empty()) {
      EXPECT_TRUE(changes.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(changes.size(), 1u) << c.name;
    EXPECT_EQ(changes[0].Kind, "changed") << c.name;
    EXPECT_EQ(changes[0].Fields, c.fields) << c.name;
    ASSERT_TRUE(changes[0].Before && changes[0].After) << c.name;
    EXPECT_EQ(changes[0].Before->Status, 200) << c.name;
    EXPECT_EQ(changes[0].After->Status, c.after.StatusCode) << c.name;
  }
}

TEST(URLChangesTest, AddedChangedAndRemovedInOrder) {
  const db::CrawlNode dup_old = With(Page("/dup"), [](auto& n) { n.Title = "first"; });
  const std::vector<db::CrawlNode> before = {Page("/"), Page("/gone"), dup_old, Page("/dup"), Page("/gone2")};
  const std::vector<db::CrawlNode> after = {Page("/new"), With(Page("/"), [](auto& n) { n.H1 = "X"; }), Page("/dup"),
                                            With(Page("/x"), [](auto& n) { n.URL = "https://site.test/X"; })};
  auto changes = DiffCrawlURLs(before, after);
  std::vector<std::string> got;
  // Entries follow the new crawl's order for added and changed pages, then removals in baseline
  // order. The unchanged /dup yields no entry.
  for (const auto& c : changes) got.push_back(c.Kind + " " + c.URL);
  // /dup's later baseline node is the one compared, so it has not changed.
  EXPECT_EQ(got, (std::vector<std::string>{"added https://site.test/new", "changed https://site.test/",
                                           "added https://site.test/X", "removed https://site.test/gone",
                                           "removed https://site.test/gone2"}));
  // Added entries carry no Before snapshot and removed ones no After, which the JSON writes as
  // null.
  EXPECT_FALSE(changes[0].Before);
  EXPECT_FALSE(changes[3].After);
  const core::Json j = ToJson(changes[0]);
  EXPECT_TRUE(j["before"].is_null());
  EXPECT_EQ(j["after"]["title"], "T");
  EXPECT_EQ(ToJson(changes[1])["fields"], (core::Json{"h1"}));
}

TEST(URLChangesTest, Filters) {
  const URLChange added{.URL = "a", .Kind = "added"};
  const URLChange titled{.URL = "b", .Kind = "changed", .Fields = {"status", "title"}};
  const URLChange removed{.URL = "c", .Kind = "removed"};
  struct Case {
    URLChangeFilter filter;
    std::vector<bool> want;  // added, titled, removed
  };
  // An empty filter matches everything. A set Kind and a set Field must both hold, so a field
  // filter never matches added or removed entries, which list no fields.
  for (const Case& c : std::vector<Case>{{{}, {true, true, true}},
                                         {{.Kind = "removed"}, {false, false, true}},
                                         {{.Field = "title"}, {false, true, false}},
                                         {{.Kind = "added", .Field = "title"}, {false, false, false}},
                                         {{.Kind = "changed", .Field = "h1"}, {false, false, false}}}) {
    EXPECT_EQ((std::vector<bool>{Matches(added, c.filter), Matches(titled, c.filter), Matches(removed, c.filter)}),
              c.want)
        << c.filter.Kind << "/" << c.filter.Field;
  }
  // The checker returns an expected-style result whose error carries a message. Kind and field
  // names are checked case-sensitively, so Title is rejected.
  EXPECT_TRUE(CheckURLChangeFilter({.Kind = "changed", .Field = "indexability"}));
  EXPECT_EQ(CheckURLChangeFilter({.Kind = "new"}).error().Message(), "unknown kind: new");
  EXPECT_EQ(CheckURLChangeFilter({.Field = "Title"}).error().Message(), "unknown field: Title");
}

}  // namespace
}  // namespace vantrel::analysis
