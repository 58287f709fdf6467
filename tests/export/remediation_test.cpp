/*
 * Tests the redirect remediation exports: URL path extraction, chain flattening, the five file
 * generators and the bundled package with its JSON form. Flattening is checked by fixed cases, by
 * chains around the step limit, and against ReferenceFlatten, a plain walk over string maps, on
 * 300 random graphs. Generator tests build entries directly with Rule so they can use paths no
 * crawl would give. Each output is then read back the way its consumer would: NextArray and
 * ParseJSON for the JSON outputs, Lines for Netlify and nginx, and Python's csv module for
 * Cloudflare. The hostile cases pin the exact line each format writes for pattern characters,
 * controls, escapes and non-path values.
 */
#include "export/remediation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "export/route_pattern_check.h"
#include "support/python_csv.h"

namespace vantrel::exports {
namespace {

// Rel defaults to "redirect", the only value flattening follows; the rel_is_exact case shows that
// "Redirect" is ignored.
db::CrawlEdge Edge(std::string source, std::string target, std::string rel = "redirect") {
  db::CrawlEdge e;
  e.SourceURL = std::move(source);
  e.TargetURL = std::move(target);
  e.Rel = std::move(rel);
  return e;
}

// Tests write bare paths, and U turns them into the full URLs that the URL fields and chains hold.
std::string U(const std::string& path) { return "https://ex.com" + path; }

// Chain holds only the two ends whatever hops says, so generator tests must not rely on Chain
// matching HopCount.
FlattenedRedirect Rule(std::string source_path, std::string dest_path, int hops = 1) {
  FlattenedRedirect r;
  r.SourceURL = U(source_path);
  r.DestinationURL = U(dest_path);
  r.SourcePath = std::move(source_path);
  r.DestPath = std::move(dest_path);
  r.HopCount = hops;
  r.Chain = {r.SourceURL, r.DestinationURL};
  return r;
}

// ---------------------------------------------------------------- paths

struct PathCase {
  // The name becomes the test-name suffix through the lambda passed to INSTANTIATE_TEST_SUITE_P,
  // so it must be a valid identifier.
  const char* name;
  std::string url;
  std::string path;
};

class ExtractURLPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ExtractURLPathTest, PathForm) { EXPECT_EQ(extractURLPath(GetParam().url), GetParam().path); }

// An unparsable URL that starts with a slash is passed through unchanged, while one without a
// leading slash falls back to "/". An empty query and any fragment are dropped, and a space is
// percent-escaped.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExtractURLPathTest,
    ::testing::Values(PathCase{"plain", "https://ex.com/a/b", "/a/b"},
                      PathCase{"query", "https://ex.com/search?q=1&x=y", "/search?q=1&x=y"},
                      PathCase{"empty_query_dropped", "https://ex.com/p?", "/p"},
                      PathCase{"fragment_dropped", "https://ex.com/p#top", "/p"},
                      PathCase{"host_only", "https://ex.com", "/"},
                      PathCase{"escaped_space", "https://ex.com/a b", "/a%20b"},
                      PathCase{"relative_path", "/relative?x=1", "/relative?x=1"},
                      PathCase{"unparsable_with_slash", "//bad host:99999/x", "//bad host:99999/x"},
                      PathCase{"unparsable_without_slash", "http://ex.com:99999/x", "/"},
                      PathCase{"empty", "", "/"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- flattening

struct Expected {
  // Holds a path, not a URL: Entries compares it unchanged with SourcePath and wrapped in U with
  // SourceURL.
  std::string source;  // path on ex.com
  std::string dest;
  int hops;
  std::vector<std::string> chain;  // paths
  // Defaults to false so that non-loop cases can leave it out of their brace lists.
  bool loop = false;
};

struct FlattenCase {
  const char* name;
  std::vector<db::CrawlEdge> edges;
  // Order matters: entries are expected sorted by hop count descending, then by source URL.
  std::vector<Expected> expected;  // in output order
};

class FlattenTest : public ::testing::TestWithParam<FlattenCase> {};

// The size is asserted first so that indexing got and expected in step is in range; SCOPED_TRACE
// names the failing entry.
TEST_P(FlattenTest, Entries) {
  const auto& c = GetParam();
  auto got = FlattenRedirectChains(c.edges);
  ASSERT_EQ(got.size(), c.expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = c.expected[i];
    EXPECT_EQ(got[i].SourceURL, U(e.source));
    EXPECT_EQ(got[i].DestinationURL, U(e.dest));
    EXPECT_EQ(got[i].SourcePath, e.source);
    EXPECT_EQ(got[i].DestPath, e.dest);
    EXPECT_EQ(got[i].HopCount, e.hops);
    EXPECT_EQ(got[i].IsLoop, e.loop);
    std::vector<std::string> chain;
    for (const auto& p : e.chain) chain.push_back(U(p));
    EXPECT_EQ(got[i].Chain, chain);
  }
}

// LongChain(hops) gives the edges /c0→/c1 … up to /c(hops); for example, LongChain(20) has 20
// edges and 21 distinct URLs.
std::vector<db::CrawlEdge> LongChain(int hops) {
  std::vector<db::CrawlEdge> edges;
  for (int i = 0; i < hops; ++i) edges.push_back(Edge(U("/c" + std::to_string(i)), U("/c" + std::to_string(i + 1))));
  return edges;
}

// Both ends are inclusive, so ChainPaths(0, 20) yields 21 paths.
std::vector<std::string> ChainPaths(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("/c" + std::to_string(i));
  return out;
}

// In later_edge_replaces, the last edge from a source wins. In self_loop, the chain is just /a
// with 0 hops. In tail_into_loop, the walk from /x stops before /a repeats, which gives /x→/b in 2
// hops, flagged as a loop.
INSTANTIATE_TEST_SUITE_P(
    Chains, FlattenTest,
    ::testing::Values(
        FlattenCase{"none", {}, {}},
        FlattenCase{"only_links", {Edge(U("/a"), U("/b"), ""), Edge(U("/a"), U("/c"), "nofollow")}, {}},
        FlattenCase{"rel_is_exact", {Edge(U("/a"), U("/b"), "Redirect")}, {}},
        FlattenCase{"one_hop", {Edge(U("/a"), U("/b"))}, {{"/a", "/b", 1, {"/a", "/b"}}}},
        FlattenCase{"two_hops",
                    {Edge(U("/a"), U("/b")), Edge(U("/b"), U("/c"))},
                    {{"/a", "/c", 2, {"/a", "/b", "/c"}}, {"/b", "/c", 1, {"/b", "/c"}}}},
        FlattenCase{"two_hops_edges_reversed",
                    {Edge(U("/b"), U("/c")), Edge(U("/a"), U("/b"))},
                    {{"/a", "/c", 2, {"/a", "/b", "/c"}}, {"/b", "/c", 1, {"/b", "/c"}}}},
        FlattenCase{"later_edge_replaces",
                    {Edge(U("/a"), U("/b")), Edge(U("/a"), U("/c"))},
                    {{"/a", "/c", 1, {"/a", "/c"}}}},
        FlattenCase{"two_way_loop",
                    {Edge(U("/a"), U("/b")), Edge(U("/b"), U("/a"))},
                    {{"/a", "/b", 1, {"/a", "/b"}, true}, {"/b", "/a", 1, {"/b", "/a"}, true}}},
        FlattenCase{"self_loop", {Edge(U("/a"), U("/a"))}, {{"/a", "/a", 0, {"/a"}, true}}},
        FlattenCase{"tail_into_loop",
                    {Edge(U("/x"), U("/a")), Edge(U("/a"), U("/b")), Edge(U("/b"), U("/a"))},
                    {{"/x", "/b", 2, {"/x", "/a", "/b"}, true},
                     {"/a", "/b", 1, {"/a", "/b"}, true},
                     {"/b", "/a", 1, {"/b", "/a"}, true}}},
        FlattenCase{"same_hops_sorted_by_source",
                    {Edge(U("/z"), U("/t")), Edge(U("/m"), U("/t")), Edge(U("/b"), U("/t"))},
                    {{"/b", "/t", 1, {"/b", "/t"}}, {"/m", "/t", 1, {"/m", "/t"}}, {"/z", "/t", 1, {"/z", "/t"}}}},
        FlattenCase{"query_only",
                    {Edge(U("/page"), U("/page?ref=x"))},
                    {{"/page", "/page?ref=x", 1, {"/page", "/page?ref=x"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Twenty edges stay within the step limit, so every one of the 20 sources ends at /c20, and the
// head entry has 20 hops.
TEST(Flatten, TwentyHopChainIsFollowedToTheEnd) {
  auto got = FlattenRedirectChains(LongChain(20));
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(got[0].SourceURL, U("/c0"));
  EXPECT_EQ(got[0].DestinationURL, U("/c20"));
  EXPECT_EQ(got[0].HopCount, 20);
  EXPECT_FALSE(got[0].IsLoop);
  for (const auto& r : got) EXPECT_EQ(r.DestinationURL, U("/c20")) << r.SourceURL;
}

// The 25-edge chain is cut after kMaxRedirectSteps steps; the expected /c20 assumes that limit is
// 20. Each of the 25 sources still gets exactly one entry: /c0–/c19 from the head's walk and
// /c20–/c24 from their own.
TEST(Flatten, LongChainStopsAfterTwentySteps) {
  auto got = FlattenRedirectChains(LongChain(25));
  ASSERT_FALSE(got.empty());
  const FlattenedRedirect* head = nullptr;
  for (const auto& r : got) {
    if (r.SourceURL == U("/c0")) head = &r;
  }
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->HopCount, kMaxRedirectSteps);
  EXPECT_EQ(head->DestinationURL, U("/c20"));  // the 21st URL
  EXPECT_FALSE(head->IsLoop);
  std::vector<std::string> chain;
  for (const auto& p : ChainPaths(0, 20)) chain.push_back(U(p));
  EXPECT_EQ(head->Chain, chain);
  // The head's address is compared, not its value, so the 20-hop entry must be stored at index 0.
  EXPECT_EQ(&got[0], head);  // the longest entry sorts first
  // Every redirecting URL has exactly one entry.
  EXPECT_EQ(got.size(), 25u);
}

// /b→/c→/d has 2 hops and sorts first. The one-hop sources then sort by raw bytes: "B" (0x42)
// comes before "a" and "c".
TEST(Flatten, SortedByHopsThenSourceBytes) {
  auto got = FlattenRedirectChains({Edge(U("/b"), U("/c")), Edge(U("/c"), U("/d")), Edge(U("/B"), U("/x")),
                                    Edge(U("/a"), U("/x"))});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].SourceURL, U("/b"));
  EXPECT_EQ(got[1].SourceURL, U("/B"));  // 'B' sorts before 'a' and 'c' in byte order
  EXPECT_EQ(got[2].SourceURL, U("/a"));
  EXPECT_EQ(got[3].SourceURL, U("/c"));
}

// The plain form of the flattening: a walk from every source in the order
// of its first edge, with string maps. The real one must agree with it on
// any graph.
std::vector<FlattenedRedirect> ReferenceFlatten(const std::vector<db::CrawlEdge>& edges) {
  // next keeps the last target per source, mirroring the replace-on-later-edge rule. sources keeps
  // first-seen order, which decides which walk claims a shared URL.
  std::map<std::string, std::string> next;
  std::vector<std::string> sources;
  for (const auto& e : edges) {
    // The match is exact, so "canonical" and "Redirect" edges are both ignored.
    if (e.Rel != "redirect") continue;
    if (!next.contains(e.SourceURL)) sources.push_back(e.SourceURL);
    next[e.SourceURL] = e.TargetURL;
  }
  // has_entry gives each URL at most one entry, even when several walks share a tail.
  std::set<std::string> has_entry;
  std::vector<FlattenedRedirect> out;
  for (const auto& source : sources) {
    std::vector<std::string> chain = {source};
    bool loop = false;
    // At most kMaxRedirectSteps steps are taken, so a chain holds at most kMaxRedirectSteps + 1
    // URLs.
    for (int step = 0; step < kMaxRedirectSteps; ++step) {
      auto it = next.find(chain.back());
      if (it == next.end()) break;
      // A repeated target is not appended. For /a→/b→/a, the chain stays {/a, /b}, loop is set,
      // and the entry is /a→/b.
      if (std::find(chain.begin(), chain.end(), it->second) != chain.end()) {
        loop = true;
        break;
      }
      chain.push_back(it->second);
    }
    // add(from) makes the entry for the tail chain[from..end]. For the chain /a, /b, /c, add(1)
    // gives /b→/c with 1 hop.
    auto add = [&](size_t from) {
      FlattenedRedirect r;
      r.SourceURL = chain[from];
      r.DestinationURL = chain.back();
      r.SourcePath = extractURLPath(r.SourceURL);
      r.DestPath = extractURLPath(r.DestinationURL);
      r.HopCount = static_cast<int>(chain.size() - 1 - from);
      r.Chain.assign(chain.begin() + static_cast<std::ptrdiff_t>(from), chain.end());
      r.IsLoop = loop;
      out.push_back(r);
    };
    // A looping walk records only its own source. A finished walk records every URL but the last,
    // so later sources on that chain are skipped and keep this walk's end and hop count.
    if (loop) {
      if (has_entry.insert(source).second) add(0);
    } else {
      for (size_t i = 0; i + 1 < chain.size(); ++i) {
        if (has_entry.insert(chain[i]).second) add(i);
      }
    }
  }
  // Sorts by hops descending, then by SourceURL in byte order, which is the order
  // FlattenRedirectChains is expected to emit.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.HopCount != b.HopCount) return a.HopCount > b.HopCount;
    return a.SourceURL < b.SourceURL;
  });
  return out;
}

TEST(Flatten, AgreesWithThePlainWalkOnRandomGraphs) {
  // A fixed seed makes the 300 graphs the same on every run, so a failing round can be reproduced
  // through its SCOPED_TRACE number.
  std::mt19937 rng(20240607);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Few URLs and many edges give merges, loops, replaced edges and, with
    // a long line mixed in, chains past the step limit.
    const int urls = 3 + static_cast<int>(rng() % 40);
    std::vector<db::CrawlEdge> edges;
    // Each round has 0 to 59 random edges; zero edges checks that both sides give an empty list.
    const int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      // About one edge in ten is "canonical", which both implementations must skip.
      const std::string rel = rng() % 10 == 0 ? "canonical" : "redirect";
      // Targets are drawn from urls + 5 values while sources come from urls, so some targets never
      // redirect and chains can end.
      edges.push_back(Edge(U("/u" + std::to_string(rng() % urls)), U("/u" + std::to_string(rng() % (urls + 5))), rel));
    }
    // Every third round adds a line of 15 to 44 edges, often past the step limit, plus one edge
    // from a random line node into /u1.
    if (round % 3 == 0) {
      const int len = 15 + static_cast<int>(rng() % 30);
      for (int i = 0; i < len; ++i) {
        edges.push_back(Edge(U("/l" + std::to_string(i)), U("/l" + std::to_string(i + 1))));
      }
      edges.push_back(Edge(U("/l" + std::to_string(rng() % len)), U("/u1")));
      // Shuffling changes which edge from a line node comes last, and therefore wins. It also
      // changes the first-seen order of sources, which decides the hop counts of entries claimed
      // mid-chain.
      std::shuffle(edges.begin(), edges.end(), rng);
    }
    auto got = FlattenRedirectChains(edges);
    auto want = ReferenceFlatten(edges);
    // The sizes must match before the entries are compared index by index; order is part of what
    // must agree.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].SourceURL, want[i].SourceURL) << i;
      EXPECT_EQ(got[i].DestinationURL, want[i].DestinationURL) << i;
      EXPECT_EQ(got[i].SourcePath, want[i].SourcePath) << i;
      EXPECT_EQ(got[i].DestPath, want[i].DestPath) << i;
      EXPECT_EQ(got[i].HopCount, want[i].HopCount) << i;
      EXPECT_EQ(got[i].Chain, want[i].Chain) << i;
      EXPECT_EQ(got[i].IsLoop, want[i].IsLoop) << i;
    }
  }
}

// ---------------------------------------------------------------- generators

const std::string kNextHead = "// next.config.js - Copy into your module.exports\n";
// The two comment lines plus a blank line are why Netlify rules start at line index 3.
const std::string kNetlifyHead = "# Netlify _redirects - Generated by Vantrel\n# Format: /from /to 301!\n\n";
// One comment line plus a blank line, so nginx rules start at line index 2.
const std::string kNginxHead = "# Nginx 301 Permanent Redirects - Generated by Vantrel\n\n";
const std::string kCloudflareHead =
    "Source URL,Target URL,Status code,Preserve query string,Subpath matching,Preserve path suffix\n";

// This is the fixed wrapper the Next.js generator puts around its redirect array; NextArray cuts
// the array back out of it.
std::string NextModule(const std::string& array) {
  return kNextHead + "module.exports = {\n  async redirects() {\n    return " + array + ";\n  },\n};\n";
}

// With no entries, each file is only its header or an empty array, and the package reports 0
// chains.
TEST(Generators, EmptyList) {
  const std::vector<FlattenedRedirect> none;
  EXPECT_EQ(GenerateNextJSRedirects(none), NextModule("[]"));
  EXPECT_EQ(GenerateVercelRedirects(none), "{\n  \"redirects\": []\n}");
  EXPECT_EQ(GenerateNetlifyRedirects(none), kNetlifyHead);
  EXPECT_EQ(GenerateNginxRewrites(none), kNginxHead);
  EXPECT_EQ(GenerateCloudflareRedirectsCSV(none), kCloudflareHead);
  auto pkg = GenerateAllRemediations({});
  EXPECT_EQ(pkg.TotalChainsFlattened, 0);
  EXPECT_TRUE(pkg.Redirects.empty());
  EXPECT_EQ(pkg.NextJS, NextModule("[]"));
}

TEST(Generators, ExactTexts) {
  const std::vector<FlattenedRedirect> rules = {Rule("/old", "/new", 2), Rule("/search?q=1", "/find")};
  EXPECT_EQ(GenerateNextJSRedirects(rules), NextModule(R"([
      {
        "source": "/old",
        "destination": "/new",
        "permanent": true
      },
      {
        "source": "/search\\?q=1",
        "destination": "/find",
        "permanent": true
      }
    ])"));
  EXPECT_EQ(GenerateVercelRedirects(rules), R"({
  "redirects": [
    {
      "source": "/old",
      "destination": "/new",
      "permanent": true
    },
    {
      "source": "/search\\?q=1",
      "destination": "/find",
      "permanent": true
    }
  ]
})");
  EXPECT_EQ(GenerateNetlifyRedirects(rules), kNetlifyHead + "/old\t/new\t301!\n/search?q=1\t/find\t301!\n");
  EXPECT_EQ(GenerateNginxRewrites(rules),
            kNginxHead + "rewrite ^/old$ /new permanent;\nrewrite ^/search\\?q=1$ /find permanent;\n");
  EXPECT_EQ(GenerateCloudflareRedirectsCSV(rules),
            kCloudflareHead +
                "https://ex.com/old,https://ex.com/new,301,TRUE,FALSE,FALSE\n"
                "https://ex.com/search?q=1,https://ex.com/find,301,TRUE,FALSE,FALSE\n");
}

// The path formats skip loops and entries whose paths match. Cloudflare compares whole URLs, so it
// keeps the http→https entry but still drops the identical /q pair.
TEST(Generators, SkipLoopsAndSamePaths) {
  FlattenedRedirect loop = Rule("/a", "/b");
  loop.IsLoop = true;
  FlattenedRedirect same_path = Rule("/p", "/p");
  same_path.SourceURL = "http://ex.com/p";  // http to https: the URLs differ, the paths do not
  FlattenedRedirect same_url = Rule("/q", "/q");
  const std::vector<FlattenedRedirect> rules = {loop, same_path, same_url};
  EXPECT_EQ(GenerateNextJSRedirects(rules), NextModule("[]"));
  EXPECT_EQ(GenerateVercelRedirects(rules), "{\n  \"redirects\": []\n}");
  EXPECT_EQ(GenerateNetlifyRedirects(rules), kNetlifyHead);
  EXPECT_EQ(GenerateNginxRewrites(rules), kNginxHead);
  // The Cloudflare file compares full URLs: the scheme change is a rule.
  EXPECT_EQ(GenerateCloudflareRedirectsCSV(rules),
            kCloudflareHead + "http://ex.com/p,https://ex.com/p,301,TRUE,FALSE,FALSE\n");
}

// The query is part of the path form, so /page and /page?ref=x differ and the entry is written.
TEST(Generators, QueryOnlyRedirectIsWritten) {
  auto pkg = GenerateAllRemediations({Edge(U("/page"), U("/page?ref=x"))});
  EXPECT_NE(pkg.Netlify.find("/page\t/page?ref=x\t301!"), std::string::npos);
  EXPECT_NE(pkg.Nginx.find("rewrite ^/page$ /page?ref=x permanent;"), std::string::npos);
}

TEST(Generators, JSONEscapesHTMLCharacters) {
  auto text = GenerateVercelRedirects({Rule("/a<b>", "/c&d")});
  EXPECT_NE(text.find("/a\\u003cb\\u003e"), std::string::npos);
  EXPECT_NE(text.find("/c\\u0026d"), std::string::npos);
}

// Hostile paths: what each file writes for them.
struct HostileCase {
  const char* name;
  std::string source;
  std::string dest;
  // Holds the value after JSON parsing, with one level of backslashes fewer than the file text. An
  // empty value means the entry is expected to be skipped in both JSON outputs.
  std::string next_source;  // as the JSON string holds it (after parsing)
  std::string next_dest;
  // These are whole lines, found at index 3 in Netlify and index 2 in nginx after the headers.
  std::string netlify;      // the rule line
  std::string nginx;        // the rule line
};

class HostileTest : public ::testing::TestWithParam<HostileCase> {};

// Unlike a version that requires a final line feed, this one keeps a last unterminated line and
// adds no empty line after a trailing "\n". So "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// Takes the text between "    return " and the last module tail, then parses it. Any miss returns
// a null Json, which the callers' is_array and size checks reject.
core::Json NextArray(const std::string& module) {
  const std::string open = "    return ";
  auto b = module.find(open);
  auto e = module.rfind(";\n  },\n};\n");
  if (b == std::string::npos || e == std::string::npos) return nullptr;
  auto parsed = core::ParseJSON(module.substr(b + open.size(), e - b - open.size()));
  return parsed ? *parsed : core::Json(nullptr);
}

// Checks that every format still parses and keeps one line per rule. It also checks that Vercel's
// array equals the Next.js one and that a written source passes IsLiteralRoutePattern.
TEST_P(HostileTest, EachFileStaysValid) {
  const auto& c = GetParam();
  const std::vector<FlattenedRedirect> rules = {Rule(c.source, c.dest)};

  core::Json next = NextArray(GenerateNextJSRedirects(rules));
  ASSERT_TRUE(next.is_array());
  auto vercel = core::ParseJSON(GenerateVercelRedirects(rules));
  ASSERT_TRUE(vercel);
  if (c.next_source.empty()) {
    EXPECT_TRUE(next.empty());
    EXPECT_TRUE((*vercel)["redirects"].empty());
  } else {
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["source"], c.next_source);
    EXPECT_EQ(next[0]["destination"], c.next_dest);
    EXPECT_EQ((*vercel)["redirects"], next);
    EXPECT_TRUE(IsLiteralRoutePattern(c.next_source)) << c.next_source;
  }

  auto netlify = Lines(GenerateNetlifyRedirects(rules));
  // Three header lines plus exactly one line for the rule or its skip comment; a path that split
  // the line would fail here.
  ASSERT_EQ(netlify.size(), 4u);
  EXPECT_EQ(netlify[3], c.netlify);
  auto nginx = Lines(GenerateNginxRewrites(rules));
  ASSERT_EQ(nginx.size(), 3u);
  EXPECT_EQ(nginx[2], c.nginx);
}

// The nginx source regex writes directive-ending, brace, quote and non-ASCII bytes as \xHH, and
// percent-escapes are matched as decoded bytes. In stray_percent, the JSON and Netlify files write
// % as %25, while the nginx regex keeps it literal. Skipped entries get the same comment in both
// files, with the newline shown as %0A.
INSTANTIATE_TEST_SUITE_P(
    Paths, HostileTest,
    ::testing::Values(
        HostileCase{"pattern_characters", "/a:b(c)*+{d}", "/x:(y)*+",
                    "/a\\:b\\(c\\)\\*\\+\\{d\\}", "/x%3A%28y%29%2A%2B", "/a%3Ab(c)%2A+{d}\t/x%3A(y)%2A+\t301!",
                    "rewrite ^/a:b\\(c\\)\\*\\+\\x7Bd\\x7D$ /x:(y)*+ permanent;"},
        HostileCase{"white_space_and_controls", "/a b\tc\nd\re", "/to x;y",
                    "/a%20b%09c%0Ad%0De", "/to%20x;y", "/a%20b%09c%0Ad%0De\t/to%20x;y\t301!",
                    "rewrite ^/a\\x20b\\x09c\\x0Ad\\x0De$ /to%20x%3By permanent;"},
        HostileCase{"directive_enders", "/a;b{c}\"d'e\\f#g", "/t;{}\"'\\#$1",
                    "/a;b\\{c\\}\"d'e\\\\f%23g", "/t;%7B%7D\"'%5C%23$1", "/a;b{c}\"d'e\\f%23g\t/t;{}\"'\\%23$1\t301!",
                    "rewrite ^/a\\x3Bb\\x7Bc\\x7D\\x22d\\x27e\\x5Cf\\x23g$ /t%3B%7B%7D%22%27%5C%23%241 permanent;"},
        HostileCase{"regex_metacharacters", "/a.b|c^d$e[f]", "/ok",
                    "/a.b|c^d$e[f]", "/ok", "/a.b|c^d$e[f]\t/ok\t301!",
                    "rewrite ^/a\\.b\\|c\\^d\\$e\\[f\\]$ /ok permanent;"},
        HostileCase{"escapes_decoded_for_nginx", "/caf%C3%A9/%7Bx%7D%3B", "/cafe",
                    "/caf%C3%A9/%7Bx%7D%3B", "/cafe", "/caf%C3%A9/%7Bx%7D%3B\t/cafe\t301!",
                    "rewrite ^/caf\\xC3\\xA9/\\x7Bx\\x7D\\x3B$ /cafe permanent;"},
        HostileCase{"stray_percent", "/100%", "/p%zz", "/100%25", "/p%25zz", "/100%25\t/p%25zz\t301!",
                    "rewrite ^/100%$ /p%25zz permanent;"},
        HostileCase{"raw_non_ascii", "/caf\xC3\xA9", "/\xE2\x9C\x93", "/caf%C3%A9", "/%E2%9C%93",
                    "/caf%C3%A9\t/%E2%9C%93\t301!", "rewrite ^/caf\\xC3\\xA9$ /%E2%9C%93 permanent;"},
        HostileCase{"not_a_path_source", "a/b", "/c", "", "", "# skipped a/b -> /c: source is not a path beginning with /",
                    "# skipped a/b -> /c: source is not a path beginning with /"},
        HostileCase{"not_a_path_dest", "/a", "c\nd", "", "",
                    "# skipped /a -> c%0Ad: destination is not a path beginning with /",
                    "# skipped /a -> c%0Ad: destination is not a path beginning with /"},
        HostileCase{"dest_other_host", "/a", "//evil.example/x", "", "",
                    "# skipped /a -> //evil.example/x: destination begins with // and would send browsers to another "
                    "host",
                    "# skipped /a -> //evil.example/x: destination begins with // and would send browsers to another "
                    "host"}),
    [](const auto& info) { return std::string(info.param.name); });

// The skip note goes on a // line between the header and the module text. The newline in the
// destination appears as %0A, so the note stays one line and the other entry is still written.
TEST(Generators, NextModuleCommentsSkippedEntries) {
  auto text = GenerateNextJSRedirects({Rule("/a", "//evil.example/\n"), Rule("/b", "/c")});
  auto lines = Lines(text);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "// skipped /a -> //evil.example/%0A: destination begins with // and would send browsers to "
                      "another host");
  EXPECT_EQ(lines[2], "module.exports = {");
  auto array = NextArray(text);
  ASSERT_EQ(array.size(), 1u);
  EXPECT_EQ(array[0]["source"], "/b");
}

// A 5000-byte source is skipped with a shortened comment under 600 bytes, and the rule after it is
// still written.
TEST(Generators, NginxSkipsOverlongPaths) {
  const std::string long_path = "/" + std::string(5000, 'a');
  auto lines = Lines(GenerateNginxRewrites({Rule(long_path, "/short"), Rule("/x", "/y")}));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[2].starts_with("# skipped /aaa")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with("... -> /short: too long for an nginx directive")) << lines[2];
  EXPECT_LT(lines[2].size(), 600u);
  EXPECT_EQ(lines[3], "rewrite ^/x$ /y permanent;");
}

// Every byte value in a source and a destination path: the files stay one
// rule per line, ASCII only, with no stray pattern syntax.
TEST(Generators, EveryByteValue) {
  // Bytes 1 to 255; NUL is left out.
  std::vector<FlattenedRedirect> rules;
  for (int b = 1; b < 256; ++b) {
    const char ch = static_cast<char>(b);
    rules.push_back(Rule(std::string("/s") + ch + "x", std::string("/d") + ch + "y"));
  }
  auto netlify = Lines(GenerateNetlifyRedirects(rules));
  auto nginx = Lines(GenerateNginxRewrites(rules));
  // One line per rule after the headers proves that no byte value drops a rule or breaks its line.
  EXPECT_EQ(netlify.size(), 3u + rules.size());
  EXPECT_EQ(nginx.size(), 2u + rules.size());
  for (size_t i = 3; i < netlify.size(); ++i) {
    EXPECT_EQ(std::count(netlify[i].begin(), netlify[i].end(), '\t'), 2) << netlify[i];
    EXPECT_EQ(netlify[i].find(' '), std::string::npos) << netlify[i];
  }
  for (size_t i = 2; i < nginx.size(); ++i) {
    const std::string& line = nginx[i];
    EXPECT_TRUE(line.starts_with("rewrite ^/s")) << line;
    EXPECT_TRUE(line.ends_with(" permanent;")) << line;
    // Three spaces separate rewrite, the regex, the replacement and "permanent;", so any raw space
    // in a path would change this count.
    EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 3) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 1) << line;
    EXPECT_EQ(line.find_first_of("{}\"'"), std::string::npos) << line;
  }
  for (const std::string& text : {GenerateNetlifyRedirects(rules), GenerateNginxRewrites(rules),
                                  GenerateNextJSRedirects(rules), GenerateVercelRedirects(rules)}) {
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      // Only printable ASCII, tab and line feed may appear in the four outputs checked here; the
      // Cloudflare CSV is not checked.
      ASSERT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) << int(c);
    }
  }
  core::Json next = NextArray(GenerateNextJSRedirects(rules));
  ASSERT_EQ(next.size(), rules.size());
  for (const auto& rule : next) {
    // Every written source must be a literal route pattern and every destination a literal
    // destination, whatever byte the path holds.
    EXPECT_TRUE(IsLiteralRoutePattern(rule["source"].get<std::string>())) << rule["source"];
    EXPECT_TRUE(IsLiteralRouteDestination(rule["destination"].get<std::string>())) << rule["destination"];
  }
}

// ---------------------------------------------------------------- package

TEST(Package, BundlesEverything) {
  // The graph is a two-hop chain /a→/b→/c, a single hop /x→/y and a self loop /l. That gives four
  // entries, one of them with two hops, and a count of 1 is expected.
  auto pkg = GenerateAllRemediations(
      {Edge(U("/a"), U("/b")), Edge(U("/b"), U("/c")), Edge(U("/x"), U("/y")), Edge(U("/l"), U("/l"))});
  EXPECT_EQ(pkg.TotalChainsFlattened, 1);
  ASSERT_EQ(pkg.Redirects.size(), 4u);
  // Each file in the package must equal its generator run on pkg.Redirects.
  EXPECT_EQ(pkg.NextJS, GenerateNextJSRedirects(pkg.Redirects));
  EXPECT_EQ(pkg.Vercel, GenerateVercelRedirects(pkg.Redirects));
  EXPECT_EQ(pkg.Netlify, GenerateNetlifyRedirects(pkg.Redirects));
  EXPECT_EQ(pkg.Nginx, GenerateNginxRewrites(pkg.Redirects));
  EXPECT_EQ(pkg.CloudflareCSV, GenerateCloudflareRedirectsCSV(pkg.Redirects));
  // Single-hop entries are in the files too; the self loop is not.
  EXPECT_EQ(pkg.Netlify, kNetlifyHead + "/a\t/c\t301!\n/b\t/c\t301!\n/x\t/y\t301!\n");

  // Round-trips through DumpJSON and ParseJSON, then checks the field names, the values and the
  // asserted key order.
  auto json = core::ParseJSON(core::DumpJSON(ToJson(pkg)));
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["total_chains_flattened"], 1);
  ASSERT_EQ((*json)["redirects"].size(), 4u);
  const auto& first = (*json)["redirects"][0];
  EXPECT_EQ(first["source_url"], U("/a"));
  EXPECT_EQ(first["destination_url"], U("/c"));
  EXPECT_EQ(first["source_path"], "/a");
  EXPECT_EQ(first["dest_path"], "/c");
  EXPECT_EQ(first["hop_count"], 2);
  EXPECT_EQ(first["chain"], core::Json::array({U("/a"), U("/b"), U("/c")}));
  EXPECT_EQ(first["is_loop"], false);
  std::vector<std::string> keys;
  for (auto it = json->begin(); it != json->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"total_chains_flattened", "redirects", "next_js", "vercel", "netlify",
                                            "nginx", "cloudflare_csv"}));
  EXPECT_EQ((*json)["nginx"], pkg.Nginx);
}

TEST(Package, EmptyRedirectsAreAnArray) {
  // With no redirects, the field must still be an array and not null.
  auto json = ToJson(GenerateAllRemediations({}));
  EXPECT_TRUE(json["redirects"].is_array());
}

// ---------------------------------------------------------------- Cloudflare CSV

TEST(CloudflareCSV, PythonReadsItWithFormulasGuarded) {
  // Values starting with =, @ or - are expected with a leading apostrophe. A comma inside a URL
  // must be quoted so that the row keeps its six fields.
  FlattenedRedirect a = Rule("/a", "/b");
  a.SourceURL = "=HYPERLINK(\"http://evil.example\",\"x\")";
  FlattenedRedirect b = Rule("/c", "/d");
  b.DestinationURL = "https://ex.com/d?x=1,2";
  FlattenedRedirect c = Rule("/e", "/f");
  c.SourceURL = "@SUM(1)";
  c.DestinationURL = "-2+3";
  std::string error;
  // Python's csv reader parses the file independently; on failure it returns nothing and fills
  // error, which the assert prints.
  auto rows = testing::ReadCSVWithPython(GenerateCloudflareRedirectsCSV({a, b, c}), &error);
  ASSERT_TRUE(rows) << error;
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[0], (std::vector<std::string>{"Source URL", "Target URL", "Status code", "Preserve query string",
                                                  "Subpath matching", "Preserve path suffix"}));
  EXPECT_EQ((*rows)[1], (std::vector<std::string>{"'=HYPERLINK(\"http://evil.example\",\"x\")", "https://ex.com/b",
                                                  "301", "TRUE", "FALSE", "FALSE"}));
  EXPECT_EQ((*rows)[2][1], "https://ex.com/d?x=1,2");
  EXPECT_EQ((*rows)[3][0], "'@SUM(1)");
  EXPECT_EQ((*rows)[3][1], "'-2+3");
}

}  // namespace
}  // namespace vantrel::exports
