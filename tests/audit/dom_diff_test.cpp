/*
 * Tests CompareDOM, which takes server HTML, hydrated HTML, a page URL and a crawl ID and returns
 * an optional DOMComparison. The result holds a field-by-field DOMDiff and the audit issues raised
 * from it. The cases check the JSON form of an unchanged diff, and the order and wording of the
 * issues for a page whose every field is rewritten. A table of small fragments then pins down what
 * counts as a change.
 */
#include "audit/dom_diff.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace vantrel::audit {
namespace {

std::vector<std::string> RuleIDs(const std::vector<db::AuditIssue>& issues) {
  std::vector<std::string> ids;
  for (const auto& i : issues) ids.push_back(i.RuleID);
  return ids;
}

std::vector<std::string> URLs(const std::vector<parser::ExtractedLink>& links) {
  std::vector<std::string> urls;
  for (const auto& l : links) urls.push_back(l.RawURL);
  return urls;
}

// A missing result fails the test but still returns an empty comparison, so the checks that follow
// also run and report.
DOMComparison Compare(std::string_view before, std::string_view after) {
  auto got = CompareDOM(before, after, "https://a.test/app", "crawl_9");
  EXPECT_TRUE(got.has_value());
  return got ? *got : DOMComparison{};
}

const char* kServerPage = R"(<html><head><title>Shop</title>
  <link rel="canonical" href="https://a.test/app">
  <meta name="description" content="All the things"></head>
  <body><h1>Welcome</h1><a href="/a">A</a><a href="/b">B</a></body></html>)";

TEST(CompareDOMTest, IdenticalPagesChangeNothing) {
  DOMComparison got = Compare(kServerPage, kServerPage);
  EXPECT_TRUE(got.Issues.empty());
  // For these inputs, the empty injected and suppressed lists serialise as null, not as empty
  // arrays.
  EXPECT_EQ(core::DumpJSON(ToJson(got.Diff)),
            R"({"page_url":"https://a.test/app","title_changed":false,"static_title":"Shop","hydrated_title":"Shop",)"
            R"("canonical_changed":false,"static_canonical":"https://a.test/app",)"
            R"("hydrated_canonical":"https://a.test/app","h1_changed":false,"static_h1":"Welcome",)"
            R"("hydrated_h1":"Welcome","description_changed":false,"static_description":"All the things",)"
            R"("hydrated_description":"All the things","injected_links":null,"suppressed_links":null})");
}

// Every field differs, yet only the canonical, title and link changes become issues, in that
// order; the H1 and description changes stay in the diff alone. /b appears in both pages, so it is
// neither injected nor suppressed.
TEST(CompareDOMTest, ReportsEveryRewriteInOrder) {
  const char* rendered = R"(<html><head><title>Shop | Deals</title>
    <link rel="canonical" href="https://a.test/deals">
    <meta name="description" content="Other words"></head>
    <body><h1>Hello</h1><a href="/b">B</a><nav><a href="/c">C</a><a href="/d">D</a></nav></body></html>)";
  DOMComparison got = Compare(kServerPage, rendered);
  const DOMDiff& d = got.Diff;
  EXPECT_TRUE(d.TitleChanged);
  EXPECT_TRUE(d.CanonicalChanged);
  EXPECT_TRUE(d.H1Changed);
  EXPECT_TRUE(d.DescriptionChanged);
  EXPECT_EQ(d.HydratedDescription, "Other words");
  EXPECT_EQ(URLs(d.InjectedLinks), (std::vector<std::string>{"/c", "/d"}));
  EXPECT_EQ(d.InjectedLinks[0].Position, parser::SemanticLinkPosition::PositionNav);
  EXPECT_EQ(URLs(d.SuppressedLinks), (std::vector<std::string>{"/a"}));

  ASSERT_EQ(RuleIDs(got.Issues), (std::vector<std::string>{"JS_MUTATED_CANONICAL", "JS_MUTATED_TITLE",
                                                            "JS_INJECTED_LINKS", "JS_SUPPRESSED_LINKS"}));
  struct Want {
    const char* category;
    const char* severity;
    const char* message;
    const char* details;
  };
  // Canonical changes and removed links are warnings, while title changes and added links are
  // info. Link details give a count.
  const Want want[] = {
      {"canonicals", "warning", "Canonical Tag Modified by Client JavaScript",
       "Server: 'https://a.test/app' -> Hydrated: 'https://a.test/deals'"},
      {"metadata", "info", "Page Title Modified by Client JavaScript", "Server: 'Shop' -> Hydrated: 'Shop | Deals'"},
      {"links", "info", "Client JavaScript Injected Navigation Hyperlinks",
       "2 links are visible only after JavaScript DOM hydration"},
      {"links", "warning", "Client JavaScript Removed Static Links During Hydration",
       "1 links present in raw server HTML were destroyed by client hydration"},
  };
  for (size_t i = 0; i < got.Issues.size(); ++i) {
    const db::AuditIssue& issue = got.Issues[i];
    SCOPED_TRACE(issue.RuleID);
    EXPECT_EQ(issue.Category, want[i].category);
    EXPECT_EQ(issue.Severity, want[i].severity);
    EXPECT_EQ(issue.Message, want[i].message);
    EXPECT_EQ(issue.Details, want[i].details);
    EXPECT_EQ(issue.CrawlID, "crawl_9");
    EXPECT_EQ(issue.URL, "https://a.test/app");
    EXPECT_EQ(issue.CreatedAt, got.Issues[0].CreatedAt);
  }
}

// Canonical, title and link comparisons ignore letter case and outer spaces. A removed canonical
// sets CanonicalChanged without an issue, while an added one raises JS_MUTATED_CANONICAL. Links
// are matched one for one, so two /a links before and none after give two suppressed links.
// Fragment-only and javascript: hrefs do not count as links.
TEST(CompareDOMTest, WhatCountsAsAChange) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
    std::vector<std::string> rules;
    bool canonical_changed;
    std::vector<std::string> injected;
    std::vector<std::string> suppressed;
  };
  const Case cases[] = {
      {"removed_canonical_is_no_finding", "<link rel=canonical href=/x>", "<p>none</p>", {}, true, {}, {}},
      {"added_canonical", "<p>none</p>", "<link rel=canonical href=/x>", {"JS_MUTATED_CANONICAL"}, true, {}, {}},
      {"canonical_case_only", "<link rel=canonical href=/X>", "<link rel=canonical href=/x>", {}, false, {}, {}},
      {"title_case_and_spaces_only", "<title>My Shop</title>", "<title>  MY SHOP </title>", {}, false, {}, {}},
      {"h1_and_description_change_silently", "<h1>A</h1><meta name=description content=x>",
       "<h1>B</h1><meta name=description content=y>", {}, false, {}, {}},
      {"link_case_only", "<a href='/About'>a</a>", "<a href=' /about '>a</a>", {}, false, {}, {}},
      {"duplicates_each_count", "<a href=/a>1</a><a href=/a>2</a><a href=/b>b</a>", "<a href=/b>b</a>",
       {"JS_SUPPRESSED_LINKS"}, false, {}, {"/a", "/a"}},
      {"injected_duplicates_each_count", "", "<a href=/n>1</a><a href=/N>2</a>", {"JS_INJECTED_LINKS"}, false,
       {"/n", "/N"}, {}},
      {"ignored_hrefs_are_no_links", "<a href='#top'>t</a>", "<a href='javascript:go()'>g</a>", {}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DOMComparison got = Compare(c.before, c.after);
    EXPECT_EQ(RuleIDs(got.Issues), c.rules);
    EXPECT_EQ(got.Diff.CanonicalChanged, c.canonical_changed);
    EXPECT_EQ(URLs(got.Diff.InjectedLinks), c.injected);
    EXPECT_EQ(URLs(got.Diff.SuppressedLinks), c.suppressed);
  }
}

}  // namespace
}  // namespace vantrel::audit
