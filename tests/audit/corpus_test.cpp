/*
 * Tests AuditCorpus, which takes a crawl ID, crawl nodes, edges and link results and returns the
 * audit issues for the whole crawl. Small helpers build pages, content pages and edges, and Lines
 * flattens each issue to "RULE URL | Message | Details". Each test compares the full list, so the
 * order of findings is checked as well as their content. The cases cover duplicate metadata and
 * content, redirect chains and loops, links to redirected or failing pages, canonical targets and
 * orphans. The last test checks that the chunked callback form of AuditCorpus yields the same
 * findings in the same order.
 */
#include "audit/corpus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::audit {
namespace {

// Every page starts as status 200 and indexable, with NormalizedURL equal to URL, so a test sets
// only the fields that make a page fail a rule. Its CrawlID "c1" differs from the "crawl_1" that
// Audit passes, and the issues carry "crawl_1".
db::CrawlNode Page(const std::string& url) {
  db::CrawlNode n;
  n.CrawlID = "c1";
  n.URL = url;
  n.NormalizedURL = url;
  n.StatusCode = 200;
  n.IsIndexable = true;
  return n;
}

// The default of 100 words keeps a page above the floor that drops the 29-word page. An empty hash
// keeps the page out of exact-duplicate groups, although many pages share it.
db::CrawlNode Content(const std::string& url, int64_t simhash, std::string hash = "", int64_t words = 100) {
  db::CrawlNode n = Page(url);
  n.VisibleWordCount = words;
  n.SimHash = simhash;
  n.ContentHash = std::move(hash);
  return n;
}

// An empty rel makes a plain link, and plain links never feed the redirect rules, as the "plain
// links ignored" case shows.
db::CrawlEdge Edge(const std::string& from, const std::string& to, const std::string& rel = "",
                   const std::string& anchor = "") {
  db::CrawlEdge e;
  e.SourceURL = from;
  e.TargetURL = to;
  e.Rel = rel;
  e.AnchorText = anchor;
  return e;
}

std::vector<db::AuditIssue> Audit(const std::vector<db::CrawlNode>& nodes, const std::vector<db::CrawlEdge>& edges = {},
                                const LinkResults& links = {}) {
  return AuditCorpus("crawl_1", nodes, edges, links);
}

// An empty rule keeps every issue, and any other rule keeps only issues with that RuleID; both
// keep the original order.
std::vector<std::string> Lines(const std::vector<db::AuditIssue>& issues, const std::string& rule = "") {
  std::vector<std::string> out;
  for (const auto& i : issues) {
    if (rule.empty() || i.RuleID == rule) out.push_back(i.RuleID + " " + i.URL + " | " + i.Message + " | " + i.Details);
  }
  return out;
}

// "Shoes" and "  SHOES " form one group, so matching ignores letter case and outer spaces, yet the
// details quote each page's own title. The 404 page and the noindex page share the title but are
// left out. Details name the first other member in node order and then give the group size minus
// one: in the 3-page description group, c names a "and 2 other page(s)".
TEST(AuditCorpus, DuplicateMetadataGroupsIgnoreCaseAndSpaceAndSkipIneligiblePages) {
  auto a = Page("https://s.test/a"), b = Page("https://s.test/b"), c = Page("https://s.test/c");
  auto gone = Page("https://s.test/gone"), noindex = Page("https://s.test/noindex");
  a.Title = "Shoes";
  b.Title = "  SHOES ";
  c.Title = "Other";
  gone.Title = noindex.Title = "Shoes";
  gone.StatusCode = 404;
  noindex.IsIndexable = false;
  for (auto* n : {&a, &b, &c}) n->MetaDescription = "Same words";
  a.H1 = b.H1 = "Hi";
  auto issues = Audit({a, gone, b, noindex, c});
  // Findings come rule by rule (titles, then descriptions, then headings), and within a rule in
  // node order.
  EXPECT_EQ(Lines(issues),
            (std::vector<std::string>{
                "DUPLICATE_TITLE https://s.test/a | Duplicate <title> tag shared across 2 pages | "
                "Title \"Shoes\" shared with https://s.test/b and 1 other page(s)",
                "DUPLICATE_TITLE https://s.test/b | Duplicate <title> tag shared across 2 pages | "
                "Title \"  SHOES \" shared with https://s.test/a and 1 other page(s)",
                "DUPLICATE_DESCRIPTION https://s.test/a | Duplicate meta description shared across 3 pages | "
                "Description shared with https://s.test/b and 2 other page(s)",
                "DUPLICATE_DESCRIPTION https://s.test/b | Duplicate meta description shared across 3 pages | "
                "Description shared with https://s.test/a and 2 other page(s)",
                "DUPLICATE_DESCRIPTION https://s.test/c | Duplicate meta description shared across 3 pages | "
                "Description shared with https://s.test/a and 2 other page(s)",
                "DUPLICATE_H1 https://s.test/a | Duplicate <h1> heading shared across 2 pages | "
                "Heading \"Hi\" shared with https://s.test/b and 1 other page(s)",
                "DUPLICATE_H1 https://s.test/b | Duplicate <h1> heading shared across 2 pages | "
                "Heading \"Hi\" shared with https://s.test/a and 1 other page(s)",
            }));
  // One call stamps every issue with the given crawl ID and with one shared CreatedAt.
  for (const auto& i : issues) {
    EXPECT_EQ(i.CrawlID, "crawl_1");
    EXPECT_EQ(i.CreatedAt, issues.front().CreatedAt);
  }
}

// b is 6 bits from a; c is 6 from a and 12 from b; far is 7 from a and 1 from b. A distance of 6
// is reported and 7 is not. The 29-word page, the two pages with hash h1 and the page with simhash
// 0 never appear as near duplicates, even though short, x1 and x2 share a's simhash exactly.
TEST(AuditCorpus, ExactAndNearDuplicates) {
  const int64_t base = 0x0123'4567'89ab'cdefLL;
  std::vector<db::CrawlNode> nodes = {
      Content("https://s.test/a", base),
      Content("https://s.test/b", base ^ 0b111111),          // 6 bits from a
      Content("https://s.test/c", base ^ (0b111111LL << 40)),  // 6 from a, 12 from b
      Content("https://s.test/far", base ^ 0b1111111),       // 7 from a, 1 from b
      Content("https://s.test/short", base, "", 29),
      Content("https://s.test/x1", base, "h1"),  // exact duplicates: never near ones
      Content("https://s.test/x2", base, "h1"),
      Content("https://s.test/zero", 0),
  };
  // Exact findings come first. Each page is reported once, with the partner from its first
  // qualifying pair in node order rather than its nearest one. For example, b names a at 6 though
  // far is only 1 away, because the pair (a, b) precedes (b, far).
  EXPECT_EQ(Lines(Audit(nodes)),
            (std::vector<std::string>{
                "EXACT_DUPLICATE_CONTENT https://s.test/x1 | Exact duplicate content shared across 2 pages | "
                "Identical content hash h1 shared with https://s.test/x2",
                "EXACT_DUPLICATE_CONTENT https://s.test/x2 | Exact duplicate content shared across 2 pages | "
                "Identical content hash h1 shared with https://s.test/x1",
                "NEAR_DUPLICATE_CONTENT https://s.test/a | Near-duplicate content detected | "
                "Shares >=90% text similarity with https://s.test/b (Hamming distance: 6)",
                "NEAR_DUPLICATE_CONTENT https://s.test/b | Near-duplicate content detected | "
                "Shares >=90% text similarity with https://s.test/a (Hamming distance: 6)",
                "NEAR_DUPLICATE_CONTENT https://s.test/c | Near-duplicate content detected | "
                "Shares >=90% text similarity with https://s.test/a (Hamming distance: 6)",
                "NEAR_DUPLICATE_CONTENT https://s.test/far | Near-duplicate content detected | "
                "Shares >=90% text similarity with https://s.test/b (Hamming distance: 1)",
            }));
}

// Reports follow the pairs in node order: a page paired only with a later
// page comes after the pair of two pages listed before it.
TEST(AuditCorpus, NearDuplicatesFollowPairOrder) {
  // two is the bitwise complement of one, 64 bits away, so only (p0, p3) at distance 1 and (p1,
  // p2) at distance 2 qualify, and p3 is reported before p1.
  const int64_t one = 0x0123'4567'89ab'cdefLL;
  const int64_t two = ~one;
  std::vector<db::CrawlNode> nodes = {
      Content("https://s.test/p0", one),
      Content("https://s.test/p1", two),
      Content("https://s.test/p2", two ^ 0b11),
      Content("https://s.test/p3", one ^ 0b1),
  };
  EXPECT_EQ(Lines(Audit(nodes)),
            (std::vector<std::string>{
                "NEAR_DUPLICATE_CONTENT https://s.test/p0 | Near-duplicate content detected | "
                "Shares >=90% text similarity with https://s.test/p3 (Hamming distance: 1)",
                "NEAR_DUPLICATE_CONTENT https://s.test/p3 | Near-duplicate content detected | "
                "Shares >=90% text similarity with https://s.test/p0 (Hamming distance: 1)",
                "NEAR_DUPLICATE_CONTENT https://s.test/p1 | Near-duplicate content detected | "
                "Shares >=90% text similarity with https://s.test/p2 (Hamming distance: 2)",
                "NEAR_DUPLICATE_CONTENT https://s.test/p2 | Near-duplicate content detected | "
                "Shares >=90% text similarity with https://s.test/p1 (Hamming distance: 2)",
            }));
}

// A single hop is not a chain, and two or more hops give REDIRECT_CHAIN at the start URL with the
// whole path. A loop is reported once, at the first source that reaches it, and its path shows
// only the looping part. When one source has two redirect edges, the later one is followed.
TEST(AuditCorpus, RedirectChainsAndLoops) {
  struct Case {
    std::string name;
    std::vector<db::CrawlEdge> edges;
    std::vector<std::string> expected;
  };
  std::vector<db::CrawlEdge> long_chain;
  // Twenty hops from /0 to /20 test the walk limit: the first finding stops at 15 hops, ending at
  // /15.
  for (int i = 0; i < 20; ++i) long_chain.push_back(Edge("/" + std::to_string(i), "/" + std::to_string(i + 1), "redirect"));
  const std::vector<Case> cases = {
      {"one hop", {Edge("/a", "/b", "redirect")}, {}},
      {"two hops",
       {Edge("/a", "/b", "redirect"), Edge("/b", "/c", "redirect")},
       {"REDIRECT_CHAIN /a | Redirect chain detected (2 hops) | Redirect chain: /a -> /b -> /c"}},
      {"self", {Edge("/a", "/a", "redirect")}, {"REDIRECT_LOOP /a | Redirect loop detected | Redirect loop: /a -> /a"}},
      {"loop reported once",
       {Edge("/a", "/b", "redirect"), Edge("/b", "/a", "redirect")},
       {"REDIRECT_LOOP /a | Redirect loop detected | Redirect loop: /a -> /b -> /a"}},
      {"into a loop",
       {Edge("/s", "/a", "redirect"), Edge("/a", "/b", "redirect"), Edge("/b", "/a", "redirect")},
       {"REDIRECT_LOOP /s | Redirect loop detected | Redirect loop: /a -> /b -> /a"}},
      {"later edge replaces", {Edge("/a", "/b", "redirect"), Edge("/b", "/c", "redirect"), Edge("/b", "/z", "redirect")},
       {"REDIRECT_CHAIN /a | Redirect chain detected (2 hops) | Redirect chain: /a -> /b -> /z"}},
      {"plain links ignored", {Edge("/a", "/b"), Edge("/b", "/c")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lines(Audit({}, c.edges)), c.expected);
  }
  auto issues = Audit({}, long_chain);
  ASSERT_FALSE(issues.empty());
  EXPECT_EQ(issues.front().Message, "Redirect chain detected (15 hops)");
  EXPECT_TRUE(issues.front().Details.ends_with("/14 -> /15"));
}

// Targets are matched to pages by exact URL first, then by a key that ignores letter case and a
// trailing slash, so /Broken/ reaches the 404 page. Ten identical links give one finding, which
// keeps the target as written. A 503 falls under the 4XX rule, while status 0 and an uncrawled
// host give nothing.
TEST(AuditCorpus, LinksToRedirectsAndErrors) {
  auto src = Page("https://s.test/src");
  auto broken = Page("https://s.test/broken"), down = Page("https://s.test/down");
  auto moved = Page("https://s.test/moved"), dead = Page("https://s.test/dead");
  broken.StatusCode = 404;
  down.StatusCode = 503;
  moved.StatusCode = 301;
  dead.StatusCode = 0;
  std::vector<db::CrawlEdge> edges;
  for (int i = 0; i < 10; ++i) edges.push_back(Edge(src.URL, "https://s.test/Broken/", "", "Buy"));
  edges.push_back(Edge(src.URL, down.URL));
  edges.push_back(Edge(src.URL, moved.URL));
  edges.push_back(Edge(src.URL, dead.URL, "", "x"));
  edges.push_back(Edge(src.URL, "https://elsewhere.test/", "", "x"));
  edges.push_back(Edge(src.URL, moved.URL, "redirect"));
  // Two pages under one loose key: the later one answers for it, but an
  // exact URL finds its own page first.
  auto fine = Page("https://s.test/Same"), lost = Page("https://s.test/same/");
  lost.StatusCode = 404;
  edges.push_back(Edge(src.URL, fine.URL));
  edges.push_back(Edge(src.URL, "https://s.test/SAME"));
  // Findings follow edge order and mix the 4XX and 3XX rules. An empty anchor appears as (empty
  // anchor) in 4XX details but as "" in 3XX details.
  EXPECT_EQ(Lines(Audit({src, broken, down, moved, dead, fine, lost}, edges)),
            (std::vector<std::string>{
                "INTERNAL_LINK_TO_4XX https://s.test/src | Internal link to broken target (404): "
                "https://s.test/Broken/ | Anchor text: \"Buy\"",
                "INTERNAL_LINK_TO_4XX https://s.test/src | Internal link to broken target (503): "
                "https://s.test/down | Anchor text: (empty anchor)",
                "INTERNAL_LINK_TO_3XX https://s.test/src | Internal link to redirected target (301): "
                "https://s.test/moved | Anchor text: \"\"",
                "INTERNAL_LINK_TO_4XX https://s.test/src | Internal link to broken target (404): "
                "https://s.test/SAME | Anchor text: (empty anchor)",
            }));
}

// Canonicals are trimmed and matched by the same loose key. a and b point at each other, so each
// gets CANONICAL_LOOP first; only a also gets CANONICAL_NON_INDEXABLE, because its target b is not
// indexable. Details name the matched page's URL, status and IndexabilityReason. A noindex
// self-canonical counts as non-indexable, not as a loop.
TEST(AuditCorpus, CanonicalTargets) {
  auto a = Page("https://s.test/a"), b = Page("https://s.test/b");
  auto to_gone = Page("https://s.test/c"), gone = Page("https://s.test/gone"), self = Page("https://s.test/self");
  auto nowhere = Page("https://s.test/n");
  a.Canonical = "https://s.test/B/";  // letter case and trailing slash still match
  b.Canonical = "https://s.test/a";
  b.IsIndexable = false;
  b.IndexabilityReason = "canonicalised";
  to_gone.Canonical = " https://s.test/gone ";
  gone.StatusCode = 410;
  gone.IndexabilityReason = "Client Error";
  self.Canonical = self.URL;
  self.IsIndexable = false;
  self.IndexabilityReason = "noindex";
  nowhere.Canonical = "https://other.test/";
  auto lines = Lines(Audit({a, b, to_gone, gone, self, nowhere}));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "CANONICAL_LOOP https://s.test/a | Canonical Loop Detected | Page https://s.test/a "
                       "canonicalises to https://s.test/b, which canonicalises back",
                       "CANONICAL_NON_INDEXABLE https://s.test/a | Canonical target is not indexable | "
                       "Canonical points to https://s.test/b (HTTP 200, canonicalised)",
                       "CANONICAL_LOOP https://s.test/b | Canonical Loop Detected | Page https://s.test/b "
                       "canonicalises to https://s.test/a, which canonicalises back",
                       "CANONICAL_NON_INDEXABLE https://s.test/c | Canonical target is not indexable | "
                       "Canonical points to https://s.test/gone (HTTP 410, Client Error)",
                       "CANONICAL_NON_INDEXABLE https://s.test/self | Canonical target is not indexable | "
                       "Canonical points to https://s.test/self (HTTP 200, noindex)",
                   }));
}

TEST(AuditCorpus, OrphansAndOverallOrder) {
  auto a = Page("https://s.test/a"), b = Page("https://s.test/B/"), gone = Page("https://s.test/gone");
  b.NormalizedURL = "https://s.test/B/";
  a.Title = b.Title = "T";
  gone.StatusCode = 404;
  LinkResults links = {{"https://s.test/b", {true, 0}}, {gone.URL, {true, 0}}, {a.URL, {false, 3}}};
  std::vector<db::CrawlEdge> edges = {Edge(a.URL, "https://s.test/x", "redirect"),
                                      Edge("https://s.test/x", "https://s.test/y", "redirect"),
                                      Edge("https://s.test/y", a.URL, "redirect"), Edge(a.URL, gone.URL)};
  std::vector<std::string> rules;
  for (const auto& i : Audit({a, b, gone}, edges, links)) rules.push_back(i.RuleID + " " + i.URL);
  EXPECT_EQ(rules, (std::vector<std::string>{"DUPLICATE_TITLE https://s.test/a", "DUPLICATE_TITLE https://s.test/B/",
                                             "REDIRECT_LOOP https://s.test/a", "INTERNAL_LINK_TO_4XX https://s.test/a",
                                             "ORPHAN_PAGE https://s.test/B/"}));

  // Handed on in chunks: same findings, same order, no chunk over the size.
  std::vector<size_t> sizes;
  std::vector<std::string> streamed;
  // This form takes an EdgeTable, a callback that receives each chunk as an rvalue, and a chunk
  // size, so 5 findings with size 2 arrive as chunks of 2, 2 and 1.
  AuditCorpus(
      "crawl_1", {a, b, gone}, db::EdgeTable::From(edges), links,
      [&](std::vector<db::AuditIssue>&& chunk) {
        sizes.push_back(chunk.size());
        for (const auto& i : chunk) streamed.push_back(i.RuleID + " " + i.URL);
      },
      2);
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(streamed, rules);
}

}  // namespace
}  // namespace vantrel::audit
