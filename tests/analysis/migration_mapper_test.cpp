/*
 * Tests the migration mapper, which pairs URLs of an old crawl with URLs of a new crawl, and the
 * rule-file writers that render its result. Table cases pin each match method, its confidence, and
 * the gates that skip or leave URLs unmapped. A crawl-shaped case checks that only the site's own
 * HTML pages are considered. A randomized comparison holds the indexed search to the exhaustive
 * scan's exact output. The rule-file tests render fixed rules in each server format and push
 * hostile paths through them. When nginx is installed, it must also accept the generated block.
 */
#include "analysis/migration_mapper.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/strings.h"
#include "db/site_scope.h"
#include "support/fixture_server.h"

namespace vantrel::analysis {
namespace {

// Sets URL and normalized URL to the same value. The unsigned fingerprint is cast into the signed
// field so all 64 bits are kept.
db::CrawlNode Node(std::string url, std::string title = "", std::string hash = "", uint64_t simhash = 0,
                   int64_t status = 200) {
  db::CrawlNode n;
  n.URL = n.NormalizedURL = std::move(url);
  n.Title = std::move(title);
  n.ContentHash = std::move(hash);
  n.SimHash = static_cast<int64_t>(simhash);
  n.StatusCode = status;
  return n;
}

// ---- Matching --------------------------------------------------------------

TEST(MapMigrationRedirects, MethodsGatesAndEdgeCases) {
  struct Case {
    const char* name;
    std::vector<db::CrawlNode> old_nodes;
    std::vector<db::CrawlNode> new_nodes;
    std::vector<std::string> rules;  // "source_path -> target_path method confidence"
    std::vector<std::string> unmapped;
  };
  // Reference fingerprint; the simhash cases XOR a few low bits into it to set the number of
  // differing bits.
  const uint64_t fp = 0x0123456789ABCDEFull;
  // Simhash confidences in these cases equal 1 minus differing bits over 64: 3 bits gives 61/64 =
  // 0.953125, and 1 bit gives 0.984375. Five differing bits find nothing. The first slug case
  // shares my, first and post out of five distinct tokens, which is 0.6, and expects 0.54.
  // bb-cc-dd against bb-cc-ee-ff shares only 2 of 5. "An SEO" gives the single title token seo.
  const Case cases[] = {
      {"trailing slash: exact path", {Node("https://o.test/about/")}, {Node("https://n.test/about")},
       {"/about -> /about EXACT_PATH 1"}, {}},
      {"same URL: no rule, not unmapped", {Node("https://o.test/a")}, {Node("https://o.test/a")}, {}, {}},
      {"old 404 and unparseable URL are skipped",
       {Node("https://o.test/gone", "", "", 0, 404), Node("http://[bad")}, {Node("https://n.test/gone")}, {}, {}},
      {"root path", {Node("https://o.test")}, {Node("https://n.test/")}, {"/ -> / EXACT_PATH 1"}, {}},
      {"later node with the same path wins", {Node("https://o.test/p")},
       {Node("https://n.test/p"), Node("https://m.test/p/")}, {"/p -> /p/ EXACT_PATH 1"}, {}},
      {"content hash", {Node("https://o.test/x", "", "h1")}, {Node("https://n.test/y", "", "h1")},
       {"/x -> /y CONTENT_HASH 0.99"}, {}},
      {"simhash 3 bits", {Node("https://o.test/x", "", "", fp)}, {Node("https://n.test/y", "", "", fp ^ 0b111)},
       {"/x -> /y SIMHASH 0.953125"}, {}},
      {"simhash 5 bits: no match", {Node("https://o.test/x", "", "", fp)},
       {Node("https://n.test/y", "", "", fp ^ 0b11111)}, {}, {"https://o.test/x"}},
      {"simhash nearest wins over earlier", {Node("https://o.test/x", "", "", fp)},
       {Node("https://n.test/far", "", "", fp ^ 0b1111), Node("https://n.test/near", "", "", fp ^ 1)},
       {"/x -> /near SIMHASH 0.984375"}, {}},
      {"slug 3 of 5 tokens", {Node("https://o.test/blog/my-first-post.html")},
       {Node("https://n.test/articles/my-first-post")}, {"/blog/my-first-post.html -> /articles/my-first-post "
                                                          "SLUG_SIMILARITY 0.54"}, {}},
      {"slug below 0.6", {Node("https://o.test/a/bb-cc-dd")}, {Node("https://n.test/bb-cc-ee-ff")}, {},
       {"https://o.test/a/bb-cc-dd"}},
      {"title beats a weak slug", {Node("https://o.test/blog/my-first-post.html", "Glazing pottery at home guide")},
       {Node("https://n.test/articles/my-first-post"), Node("https://n.test/z", "Glazing pottery at home guide")},
       {"/blog/my-first-post.html -> /z TITLE_SIMILARITY 0.85"}, {}},
      {"title needs two tokens of 3 letters", {Node("https://o.test/q", "An SEO")}, {Node("https://n.test/r", "An SEO")},
       {}, {"https://o.test/q"}},
      {"match below 0.5 is unmapped",  // never happens: every method starts at 0.54 or more
       {Node("https://o.test/only")}, {Node("https://n.test/else")}, {}, {"https://o.test/only"}},
      {"empty new crawl", {Node("https://o.test/a")}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each rule is flattened to one string with its confidence printed as JSON, so the expected
    // text matches exactly.
    auto m = MapMigrationRedirects("old", "new", c.old_nodes, c.new_nodes);
    std::vector<std::string> rules;
    for (const auto& r : m.Rules) {
      rules.push_back(r.SourcePath + " -> " + r.TargetPath + " " + r.MatchMethod + " " +
                      core::DumpJSON(core::Json(r.Confidence)));
    }
    EXPECT_EQ(rules, c.rules);
    EXPECT_EQ(m.Unmapped, c.unmapped);
    // Totals count every input node, including skipped 404s and unparseable URLs. The mapped and
    // unmapped counts must equal the list sizes.
    EXPECT_EQ(m.TotalOldURLs, static_cast<int64_t>(c.old_nodes.size()));
    EXPECT_EQ(m.TotalNewURLs, static_cast<int64_t>(c.new_nodes.size()));
    EXPECT_EQ(m.MappedURLs, static_cast<int64_t>(m.Rules.size()));
    EXPECT_EQ(m.UnmappedURLs, static_cast<int64_t>(m.Unmapped.size()));
  }
}

// Two versions of a documentation site crawled with their external link
// checks: only the site's own HTML pages are mapped, and a page removed in
// the new version (404 there now) is listed as unmapped.
TEST(MapMigrationRedirects, OnlyTheSitesOwnPagesAndRemovedPagesAreListed) {
  // Defaults describe an HTML page answering 200.
  auto page = [](std::string url, int64_t depth, int64_t status = 200, std::string type = "text/html; charset=utf-8",
                 std::string hash = "") {
    db::CrawlNode n = Node(std::move(url), "", std::move(hash), 0, status);
    n.Depth = depth;
    n.ContentType = std::move(type);
    return n;
  };
  // An external link check that answered, as the crawler stores it.
  auto external = [&page](std::string url) {
    db::CrawlNode n = page(std::move(url), 1);
    // Marks the node the way the crawler stores an answered external link check; the mapper must
    // not map these nodes.
    n.IndexabilityReason = db::kExternalCheckReason;
    return n;
  };
  const std::vector<db::CrawlNode> old_nodes = {
      page("https://docs.test/", 0),
      page("https://docs.test/library/kept.html", 1, 200, "text/html", "kept"),
      page("https://docs.test/library/removed.html", 1, 200, "text/html", "removed"),
      page("https://docs.test/library/moved.html", 1, 200, "text/html", "moved"),
      page("https://docs.test/old-alias", 1, 301, ""),                     // a redirect already
      page("https://docs.test/manual.pdf", 1, 200, "application/pdf"),     // not a page
      external("https://www.python.test/"),                                // an external link check
      external("https://www.python.test/downloads/"),
  };
  const std::vector<db::CrawlNode> new_nodes = {
      page("https://docs.test/", 0),
      page("https://docs.test/library/kept.html", 1, 200, "text/html", "kept"),
      page("https://docs.test/library/removed.html", 1, 404),
      page("https://docs.test/library/moved.html", 1, 301, ""),
      page("https://docs.test/library/moved-here.html", 2, 200, "text/html", "moved"),
      page("https://docs.test/manual.pdf", 1, 200, "application/pdf"),
      external("https://www.python.test/"),
      external("https://www.python.test/downloads/"),
      external("https://other.test/library/removed.html"),  // same path on another host: no target
  };
  // Only moved.html gets a rule. / and kept.html keep their URLs, so they need no rule.
  // removed.html is a 404 in the new crawl. The alias redirect, the PDF and the external checks
  // are never sources. moved.html now answers 301, so its content hash leads to moved-here.html.
  const auto r = MapMigrationRedirects("old", "new", old_nodes, new_nodes);
  ASSERT_EQ(r.Rules.size(), 1u);
  EXPECT_EQ(r.Rules[0].SourceURL, "https://docs.test/library/moved.html");
  EXPECT_EQ(r.Rules[0].TargetURL, "https://docs.test/library/moved-here.html");
  EXPECT_EQ(r.Rules[0].MatchMethod, "CONTENT_HASH");
  EXPECT_EQ(r.Unmapped, (std::vector<std::string>{"https://docs.test/library/removed.html"}));
  EXPECT_EQ(r.MappedURLs, 1);
  EXPECT_EQ(r.UnmappedURLs, 1);
  // Totals still count all eight and nine nodes, not only the pages considered.
  EXPECT_EQ(r.TotalOldURLs, 8);
  EXPECT_EQ(r.TotalNewURLs, 9);

  // A new site that answers nothing but errors leaves every old page unmapped.
  const auto down = MapMigrationRedirects("old", "new", old_nodes, {page("https://docs.test/", 0, 503)});
  EXPECT_TRUE(down.Rules.empty());
  EXPECT_EQ(down.Unmapped.size(), 4u);
}

TEST(MapMigrationRedirects, AverageAndJSON) {
  // One content-hash match at 0.99 and one exact-path match at 1.0 make up the average.
  auto m = MapMigrationRedirects("a", "b", {Node("https://o.test/x", "", "h"), Node("https://o.test/p")},
                                 {Node("https://n.test/y", "", "h"), Node("https://n.test/p")});
  EXPECT_DOUBLE_EQ(m.AverageConfidence, (0.99 + 1.0) / 2);
  auto j = ToJson(m);
  EXPECT_EQ(j["rules"][0]["match_method"], "CONTENT_HASH");
  EXPECT_EQ(j["rules"][0]["source_url"], "https://o.test/x");
  EXPECT_EQ(j["unmapped"], nlohmann::json::array());
  // An empty mapping still serializes rules as an empty array.
  EXPECT_EQ(ToJson(MapMigrationRedirects("a", "b", {}, {}))["rules"], nlohmann::json::array());
}

TEST(MigrationTokens, SlugsAndTitles) {
  using V = std::vector<std::string>;
  // Slug tokens come back lowercased and sorted. Paths are split on slashes, hyphens and
  // underscores, one trailing .html, .htm or .php is removed, and one-letter tokens are dropped.
  EXPECT_EQ(extractSlugTokens("/blog/my-first-post.html"), (V{"blog", "first", "my", "post"}));
  EXPECT_EQ(extractSlugTokens("//Docs/Read_Me.htm/"), (V{"docs", "me", "read"}));
  EXPECT_EQ(extractSlugTokens("/index.php"), (V{"index"}));
  EXPECT_EQ(extractSlugTokens("/page.html.php"), (V{"page.html"}));  // one suffix each, in order
  EXPECT_EQ(extractSlugTokens("/a/b-c"), V{});
  // Title tokens are lowercased and sorted, with punctuation stripped from word edges and words
  // under three characters dropped. Inner dots, as in v2.0, stay.
  EXPECT_EQ(tokenizeString("An SEO Guide"), (V{"guide", "seo"}));
  EXPECT_EQ(tokenizeString("  \"Hello,\"  (World)!  C++ v2.0 "), (V{"hello", "v2.0", "world"}));
}

// ---- Indexed search against the exhaustive scan ---------------------------

std::string Word(std::mt19937_64& rng, int vocabulary) {
  // Only the first `vocabulary` words (at most 20) can be picked, so a small vocabulary forces
  // repeated slugs and titles.
  static const char* kWords[] = {"guide", "shoes", "red", "blue", "sale", "new", "best", "how", "to", "buy",
                                 "men", "women", "kids", "size", "chart", "faq", "blog", "post", "2024", "top"};
  return kWords[rng() % std::min<int>(vocabulary, 20)];
}

std::string Slug(std::mt19937_64& rng, int vocabulary, int max_words) {
  std::string s;
  // A slug is 1 to max_words words joined by hyphens.
  const int words = 1 + static_cast<int>(rng() % max_words);
  for (int w = 0; w < words; ++w) s += (w ? "-" : "") + Word(rng, vocabulary);
  return s;
}

// Old and new crawls built to collide a lot: few words, shared sections,
// fingerprints near each other, repeated titles and hashes.
void RandomCrawls(uint64_t seed, size_t n, std::vector<db::CrawlNode>& old_nodes, std::vector<db::CrawlNode>& new_nodes,
                  bool adversarial) {
  // A fixed seed makes each crawl pair reproducible, so a failing seed can be rerun as is.
  std::mt19937_64 rng(seed);
  const int vocabulary = adversarial ? 4 : 20;
  std::vector<uint64_t> base_fps;
  // Adversarial base fingerprints keep only their low 13 bits, so they lie close together and many
  // pairs fall within simhash range.
  for (int i = 0; i < 8; ++i) base_fps.push_back(adversarial ? (rng() & 0x1FFF) : rng());
  // One node in four gets a zero fingerprint. The rest take a base fingerprint with up to six
  // random bit flips, and a bit flipped twice cancels out.
  auto fingerprint = [&]() -> uint64_t {
    if (rng() % 4 == 0) return 0;
    uint64_t fp = base_fps[rng() % base_fps.size()];
    for (int flips = static_cast<int>(rng() % 7); flips > 0; --flips) fp ^= uint64_t{1} << (rng() % 64);
    return fp;
  };
  auto node = [&](const char* host) {
    // Each URL has a section of one or two words and a slug of up to five words.
    std::string url = std::string("https://") + host + "/" + Slug(rng, vocabulary, 2) + "/" + Slug(rng, vocabulary, 5);
    // One URL in ten gets .html, and one in 25 is replaced by an unparseable URL.
    if (rng() % 10 == 0) url += ".html";
    if (rng() % 25 == 0) url = "http://[broken/" + Slug(rng, vocabulary, 2);
    std::string title;
    // Four nodes in five get a title of one to five words, each followed by a space.
    if (rng() % 5 != 0) {
      for (int w = 0, words = 1 + static_cast<int>(rng() % 5); w < words; ++w) title += Word(rng, vocabulary) + " ";
    }
    // One node in three draws one of 50 hashes, so equal content hashes recur across both crawls.
    std::string hash = rng() % 3 == 0 ? "h" + std::to_string(rng() % 50) : "";
    // One node in fifteen is a 404, which exercises the skip path.
    return Node(url, title, hash, fingerprint(), rng() % 15 == 0 ? 404 : 200);
  };
  for (size_t i = 0; i < n; ++i) old_nodes.push_back(node("o.test"));
  // One new node in twenty reuses the old host, so same-URL pairs appear.
  for (size_t i = 0; i < n; ++i) new_nodes.push_back(node(rng() % 20 == 0 ? "o.test" : "n.test"));
  if (adversarial) {  // whole runs of identical new nodes
    // Copies node i over node i+1 for i = 0, 7, 14 and so on. Identical new nodes must then
    // tie-break the same way in both searches.
    for (size_t i = 0; i + 1 < new_nodes.size(); i += 7) new_nodes[i + 1] = new_nodes[i];
  }
}

TEST(MapMigrationRedirects, IndexedSearchEqualsExhaustiveScan) {
  for (bool adversarial : {false, true}) {
    for (uint64_t seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << (adversarial ? " adversarial" : " random"));
      std::vector<db::CrawlNode> old_nodes, new_nodes;
      // Crawl size grows with the seed, from 100 to 500 nodes per side.
      RandomCrawls(seed, 100 * seed, old_nodes, new_nodes, adversarial);
      auto indexed = MapMigrationRedirects("o", "n", old_nodes, new_nodes);
      auto exhaustive = MapMigrationRedirectsExhaustive("o", "n", old_nodes, new_nodes);
      // Comparing indented JSON dumps checks every field at once and shows a line-by-line
      // difference on failure.
      ASSERT_EQ(core::DumpJSON(ToJson(indexed), {.indent = 1}), core::DumpJSON(ToJson(exhaustive), {.indent = 1}));
      if (seed == 5) {
        EXPECT_GT(indexed.Rules.size(), 100u);  // the sets do exercise the search
      }
    }
  }
}

// ---- Rule files ------------------------------------------------------------

const core::Time kGenerated = core::Time::FromUnix(1772373909);  // 2026-03-01T14:05:09Z

// Builds slug-similarity rules at confidence 0.9 between fixed old and new hosts. MappedURLs and
// AverageConfidence are set to agree with the rules, and the average is 0 when there are none.
MigrationMapResult RulesFor(const std::vector<std::pair<std::string, std::string>>& paths) {
  MigrationMapResult m;
  for (const auto& [source, target] : paths) {
    m.Rules.push_back({"https://o.test" + source, source, "https://n.test" + target, target, 0.9, "SLUG_SIMILARITY"});
  }
  m.MappedURLs = static_cast<int64_t>(m.Rules.size());
  m.AverageConfidence = m.Rules.empty() ? 0 : 0.9;
  return m;
}

// Splits on newlines; a final newline adds no empty entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counts whitespace-separated tokens; four tokens means no path added spaces that would split a
// directive.
size_t TokenCount(const std::string& line) {
  std::istringstream in(line);
  size_t n = 0;
  for (std::string t; in >> t;) ++n;
  return n;
}

TEST(MigrationRuleFiles, PlainRulesInEachFormat) {
  auto m = RulesFor({{"/old-page", "/new-page"}});
  m.Rules[0].Confidence = 1.0;
  m.Rules[0].MatchMethod = "EXACT_PATH";
  m.AverageConfidence = 1.0;
  // The banner is "# " followed by 57 '=' characters, shared by all three server formats.
  const std::string banner = "# " + std::string(57, '=');
  // The header shows the average confidence with one decimal, while each rule comment shows a
  // whole percent. Each pattern is anchored and accepts an optional trailing slash.
  EXPECT_EQ(GenerateNginxRedirects(m, kGenerated),
            banner + "\n# Vantrel Production 301 Migration Map (Nginx)\n"
                     "# Generated: 2026-03-01T14:05:09Z | Total Rules: 1 | Avg Confidence: 100.0%\n" +
                banner +
                "\n\n# Method: EXACT_PATH (Confidence: 100%)\nrewrite ^/old-page/?$ /new-page permanent;\n\n");
  EXPECT_EQ(GenerateCaddyRedirects(m, kGenerated),
            banner + "\n# Vantrel Production 301 Migration Map (Caddyfile)\n"
                     "# Generated: 2026-03-01T14:05:09Z | Total Rules: 1\n" +
                banner + "\n\n# Match: EXACT_PATH (100%)\nredir /old-page /new-page 301\n");
  EXPECT_EQ(GenerateApacheHtaccess(m, kGenerated),
            banner + "\n# Vantrel Production 301 Migration Map (Apache .htaccess)\n"
                     "# Generated: 2026-03-01T14:05:09Z | Total Rules: 1\n" +
                banner +
                "\n\n<IfModule mod_rewrite.c>\n    RewriteEngine On\n\n    # EXACT_PATH (100%)\n"
                "    RewriteRule ^old-page/?$ /new-page [R=301,L]\n</IfModule>\n");

  // A comma and quotes in the URLs force CSV quoting, with inner quotes doubled.
  m.Rules[0].SourceURL = "https://o.test/a,b";
  m.Rules[0].TargetURL = "https://n.test/say-\"hi\"";
  EXPECT_EQ(GenerateCloudflareCSV(m),
            "Source URL,Target URL,Status Code,Preserve Query String,Include Subdomains,Subpath Matching\n"
            "\"https://o.test/a,b\",\"https://n.test/say-\"\"hi\"\"\",301,true,false,false\n");
}

// Paths a crawl can hold that would end a directive or a pattern if written
// as they are.
const std::vector<std::pair<std::string, std::string>> kHostilePaths = {
    {"/semi;%20return%20200%20pwned;", "/x;y"},
    {"/brace%7Bevil%7D", "/t{a}"},
    {"/q%22quote%27s", "/q\"t'"},
    {"/dollar$var(.*)[a]+?|^", "/new$1$host"},
    {"/back%5Cslash%5C", "/b\\s"},
    {"/hash%23x", "/h#t"},
    {"/caf%C3%A9", "/caf%C3%A9-neu"},
    {"/tab%09in", "/ok"},          // control character: left out
    {"/bad%FFbyte", "/ok"},        // invalid UTF-8: left out
    {"/broken%ZZescape", "/ok"},   // malformed escape: left out
};

TEST(MigrationRuleFiles, HostilePathsStayInsideTheirDirective) {
  const auto m = RulesFor(kHostilePaths);

  const auto nginx = Lines(GenerateNginxRedirects(m, kGenerated));
  int rewrites = 0, skipped = 0;
  for (const auto& line : nginx) {
    // A left-out path leaves a "# Skipped" comment instead of a rule. Comment and blank lines are
    // not checked further.
    if (line.starts_with("# Skipped ")) ++skipped;
    if (line.empty() || line.starts_with('#')) continue;
    ++rewrites;
    EXPECT_TRUE(line.starts_with("rewrite ^/")) << line;
    EXPECT_TRUE(line.ends_with(" permanent;")) << line;
    // Four tokens, no braces or quotes, and a single ';' at the very end mean no path opened a
    // block or ended the directive early.
    EXPECT_EQ(TokenCount(line), 4u) << line;
    EXPECT_EQ(line.find_first_of("{}\"'"), std::string::npos) << line;
    EXPECT_EQ(line.find(';'), line.size() - 1) << line;
  }
  EXPECT_EQ(rewrites, 7);
  EXPECT_EQ(skipped, 3);
  const std::string text = GenerateNginxRedirects(m, kGenerated);
  // Regex metacharacters are backslash-escaped in the pattern. '$' in the target becomes %24, so
  // nginx sees no variable or capture reference.
  EXPECT_NE(text.find("rewrite ^/dollar\\$var\\(\\.\\*\\)\\[a\\]\\+\\?\\|\\^/?$ /new%241%24host permanent;"),
            std::string::npos);
  // A decoded ';' and space in the pattern are written as \x3B and \x20, and ';' in the target as
  // %3B.
  EXPECT_NE(text.find("rewrite ^/semi\\x3B\\x20return\\x20200\\x20pwned\\x3B/?$ /x%3By permanent;"),
            std::string::npos);
  EXPECT_NE(text.find("# Skipped /tab%09in: the path holds a control character"), std::string::npos);

  for (const auto& line : Lines(GenerateApacheHtaccess(m, kGenerated))) {
    // Trimmed because the rules are indented inside the IfModule block.
    const std::string_view l = core::TrimSpace(line);
    if (!l.starts_with("RewriteRule ")) continue;
    EXPECT_EQ(TokenCount(line), 4u) << line;
    EXPECT_TRUE(l.ends_with(" [R=301,L]")) << line;
    EXPECT_EQ(line.find_first_of("\"'"), std::string::npos) << line;
    EXPECT_EQ(line.find('$', line.find("/?$") + 3), std::string::npos) << line;  // no back-reference in targets
  }
  // Valid UTF-8 from a decoded escape is written raw in the pattern, while '%' in the target is
  // backslash-escaped.
  EXPECT_NE(GenerateApacheHtaccess(m, kGenerated).find("RewriteRule ^caf\xC3\xA9/?$ /caf\\%C3\\%A9-neu [R=301,L]"),
            std::string::npos);

  for (const auto& line : Lines(GenerateCaddyRedirects(m, kGenerated))) {
    if (!line.starts_with("redir ")) continue;
    EXPECT_EQ(TokenCount(line), 4u) << line;
    // Redirect lines may hold no braces, quotes, '#', backtick, '*' or backslash.
    EXPECT_EQ(line.find_first_of("{}\"'#`*\\"), std::string::npos) << line;
  }
}

TEST(MigrationRuleFiles, NginxAcceptsTheGeneratedRules) {
  const char* nginx = "/usr/sbin/nginx";
  if (!std::ifstream(nginx).good()) GTEST_SKIP() << "nginx is not installed at " << nginx;
  testing::TempDir dir;
  auto m = RulesFor(kHostilePaths);
  // Adds a root rule so the "/" source path is also validated.
  m.Rules.push_back({"https://o.test/", "/", "https://n.test/home", "/home", 1.0, "EXACT_PATH"});
  {
    // Every file nginx writes (pid, error log, temp directories) points into the temporary
    // directory, so the check needs no root access or system paths.
    std::ofstream conf(dir.File("nginx.conf"));
    conf << "pid " << dir.File("nginx.pid") << ";\n"
         << "error_log " << dir.File("error.log") << ";\n"
         << "events {}\nhttp {\n"
         << "  access_log off;\n"
         << "  client_body_temp_path " << dir.File("body") << ";\n"
         << "  proxy_temp_path " << dir.File("proxy") << ";\n"
         << "  fastcgi_temp_path " << dir.File("fastcgi") << ";\n"
         << "  uwsgi_temp_path " << dir.File("uwsgi") << ";\n"
         << "  scgi_temp_path " << dir.File("scgi") << ";\n"
         << "  server {\n    listen 127.0.0.1:8089;\n"
         << GenerateNginxRedirects(m, kGenerated) << "  }\n}\n";
  }
  // -t only tests the configuration and -q hides non-error output. -p and -e keep the prefix and
  // error log in the temporary directory. All output goes to a file so it can be shown when the
  // check fails.
  const std::string command = std::string(nginx) + " -t -q -p " + dir.Path() + " -e " + dir.File("error.log") +
                              " -c " + dir.File("nginx.conf") + " > " + dir.File("out.txt") + " 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream out(dir.File("out.txt"));
  std::string messages((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  // A nonzero exit means nginx rejected some generated directive; its messages name the one it
  // rejected.
  EXPECT_EQ(rc, 0) << messages;
}

}  // namespace
}  // namespace vantrel::analysis
