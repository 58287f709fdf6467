/*
 * Checks the three files of the AI grounding pack: llms.txt, llms-full.txt and the entity
 * grounding HTML page. Node turns a short PageSpec row into a full crawl node, and ShopCrawl
 * supplies a nine-page site that GenerateAIGroundingPack turns into all three files at once.
 * llms.txt is read back through ParseLLMsTxt, so the generator and the parser must agree on its
 * format. The other two outputs are checked by substring positions, with Between cutting out one
 * block. Further tests call GenerateLLMsFullTxt and GenerateEntityGroundingHTML directly to pin
 * ranking, the 50- and 8-page cuts, escaping of page text and the fallback when no home page
 * exists.
 */
#include "audit/ai_grounding.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "audit/llms_txt.h"

namespace vantrel::audit {
namespace {

// One page row; the defaults of status 200, indexable and depth 1 describe an ordinary page, so a
// row sets only what differs.
struct PageSpec {
  std::string path;
  std::string title;
  std::string h1;
  std::string description;
  double score = 0;
  int64_t depth = 1;
  int64_t status = 200;
  bool indexable = true;
};

// A node as a crawl of https://shop.test stores it.
db::CrawlNode Node(const PageSpec& p) {
  // Every derived count follows the spec: an empty title gives TitleCount 0 and no H2 at all, so
  // an untitled page also looks like a page without headings.
  db::CrawlNode n;
  n.CrawlID = "crawl_1";
  n.URL = n.NormalizedURL = "https://shop.test" + p.path;
  n.StatusCode = p.status;
  // Only a 200 gets a status text, so the 404 row carries an empty one.
  n.StatusText = p.status == 200 ? "200 OK" : "";
  n.ContentType = "text/html; charset=utf-8";
  n.Title = p.title;
  n.TitleCount = p.title.empty() ? 0 : 1;
  n.H1 = p.h1;
  n.H1Count = p.h1.empty() ? 0 : 1;
  n.H2 = p.title.empty() ? "" : "Details";
  n.H2Count = p.title.empty() ? 0 : 2;
  n.MetaDescription = p.description;
  n.MetaDescCount = p.description.empty() ? 0 : 1;
  n.VisibleWordCount = 350;
  n.Depth = p.depth;
  n.IsIndexable = p.indexable;
  // A non-indexable page gets "noindex" both as its reason and as its robots directive, so either
  // field marks it.
  n.IndexabilityReason = p.indexable ? "" : "noindex";
  n.RobotsDirectives = p.indexable ? "" : "noindex";
  // The hash is built from the path, so no two pages in a crawl share one.
  n.ContentHash = "h" + p.path;
  n.LinkScore = p.score;
  n.InlinksCount = 3;
  n.OutlinksCount = 12;
  return n;
}

// Seven of the nine rows are indexable 200 pages. /old is a 404 and /cart is noindex; /blog/kiln
// has no title, and /docs/api and /blog/glazes carry brackets, angle brackets, ampersands and
// markdown-like text.
std::vector<db::CrawlNode> ShopCrawl() {
  const PageSpec specs[] = {
      {"/", "Shop Test - Handmade Goods", "Handmade goods", "Ceramics and textiles made by hand.", 100, 0},
      {"/pricing", "Pricing", "Pricing", "Plans for every size.", 70},
      {"/about", "About us", "Our story", "", 40},
      {"/docs/setup", "Setup guide", "Setup", "Install in five minutes.", 55, 2},
      {"/docs/api", "API [v2] reference", "API", "Endpoints & limits", 50, 2},
      {"/blog/glazes", "Glazes <explained> & compared", "", "# Not a heading\n- nor a list", 30, 2},
      {"/blog/kiln", "", "", "", 20, 2},
      {"/old", "Gone", "", "", 10, 1, 404, false},
      {"/cart", "Cart", "", "", 60, 1, 200, false},
  };
  std::vector<db::CrawlNode> nodes;
  for (const auto& s : specs) nodes.push_back(Node(s));
  return nodes;
}

// The text between the first occurrence of open and the next close.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  // When either marker is missing the result is "", so a later find on it returns npos rather than
  // matching stray text.
  size_t start = text.find(open);
  if (start == std::string::npos) return "";
  start += open.size();
  size_t end = text.find(close, start);
  return end == std::string::npos ? "" : text.substr(start, end - start);
}

TEST(AIGroundingPack, RealisticCrawlGivesThreeConsistentFiles) {
  const auto nodes = ShopCrawl();
  // The seed has a path and a query; the expected BaseURL keeps only the scheme and the host.
  const AIGroundingPack pack = GenerateAIGroundingPack("https://shop.test/start?x=1", nodes);
  EXPECT_EQ(pack.BaseURL, "https://shop.test");
  EXPECT_EQ(pack.Domain, "shop.test");

  // llms.txt reads back through the project's own parser without lint errors.
  LLMsTxtReport parsed;
  ParseLLMsTxt(pack.LLMsTxt, pack.BaseURL, parsed);
  EXPECT_EQ(parsed.Title, "Shop Test - Handmade Goods");
  EXPECT_EQ(parsed.Summary, "Ceramics and textiles made by hand.");
  // Nine pages, less the 404 and the noindex page, leave 7 links.
  EXPECT_EQ(parsed.TotalLinks, 7);  // the indexable 200 pages
  std::vector<std::string> titles;
  for (const auto& s : parsed.Sections) {
    for (const auto& l : s.Links) titles.push_back(l.Title);
  }
  EXPECT_NE(std::find(titles.begin(), titles.end(), "API [v2] reference"), titles.end());
  // A page without a title is listed under its full URL.
  EXPECT_NE(std::find(titles.begin(), titles.end(), "https://shop.test/blog/kiln"), titles.end());

  // llms-full.txt: pages by score, the 404 and the noindex page left out.
  const std::string& full = pack.LLMsFullTxt;
  EXPECT_TRUE(full.starts_with("# Full Knowledge Base & Site Content Index\n\n> Machine-readable single-file "
                               "compilation for LLMs, context injection, and agentic retrieval. Source: "
                               "https://shop.test\n\n---\n\n## Shop Test - Handmade Goods\n\n"));
  // Pages are ordered by LinkScore, so Pricing (70) comes before Setup guide (55).
  EXPECT_LT(full.find("## Pricing"), full.find("## Setup guide"));
  EXPECT_EQ(full.find("## Cart"), std::string::npos);
  EXPECT_EQ(full.find("## Gone"), std::string::npos);
  EXPECT_NE(full.find("## https://shop.test/blog/kiln\n"), std::string::npos);
  // The score is printed with one decimal, so 70 becomes "70.0"; every page in this crawl has 350
  // words.
  EXPECT_NE(full.find("- **Word Count:** 350 words | **Authority LinkScore:** 70.0\n"), std::string::npos);
  // Pricing's title and H1 match, so its block has no Primary Heading line. About's H1 "Our story"
  // differs from its title, so that line is printed for it.
  EXPECT_EQ(Between(full, "## Pricing", "---").find("Primary Heading"), std::string::npos);  // title == H1
  EXPECT_NE(full.find("- **Primary Heading:** Our story\n"), std::string::npos);

  // The entity page names the home page's title and lists the verticals.
  const std::string& html = pack.EntityGroundingHTML;
  EXPECT_NE(html.find("<title>Shop Test - Handmade Goods — Entity &amp; Relational Grounding</title>"),
            std::string::npos);
  // Core holds the three pages at the root (/, /pricing and /about); /blog/ and /docs/ hold two
  // indexable pages each. The test pins Core first, then /blog/ before /docs/.
  EXPECT_LT(html.find("Vertical: Core (3 Key Pages)"), html.find("Vertical: /blog/ (2 Key Pages)"));
  EXPECT_LT(html.find("Vertical: /blog/ (2 Key Pages)"), html.find("Vertical: /docs/ (2 Key Pages)"));
  EXPECT_NE(html.find("<a href=\"https://shop.test/llms-full.txt\">https://shop.test/llms-full.txt</a>"),
            std::string::npos);
  // The title's <, > and & reach the HTML as entities.
  EXPECT_NE(html.find("Glazes &lt;explained&gt; &amp; compared"), std::string::npos);

  auto j = ToJson(pack);
  // The JSON form uses snake_case keys and carries each file as a whole string.
  EXPECT_EQ(j["base_url"], "https://shop.test");
  EXPECT_EQ(j["llms_full_txt"], full);
}

TEST(AIGroundingPack, SeedWithoutHost) {
  // A seed without a parsable host is kept as the BaseURL unchanged, and the domain falls back to
  // kExampleDomain.
  for (const char* seed : {"not a url", "://broken", ""}) {
    SCOPED_TRACE(seed);
    auto pack = GenerateAIGroundingPack(seed, ShopCrawl());
    EXPECT_EQ(pack.BaseURL, seed);
    EXPECT_EQ(pack.Domain, kExampleDomain);
  }
}

TEST(LLMsFullTxt, FiftyBestPagesAndEmptyCrawl) {
  std::vector<db::CrawlNode> nodes;
  // The 61 pages compete for 50 headings in llms-full.txt.
  for (int i = 0; i < 60; ++i) {
    // Scores 0..59 in scrambled order; two pages tie on 59 and differ in depth.
    nodes.push_back(Node({"/p" + std::to_string(i), "Page " + std::to_string(i), "", "", (i * 37) % 60 * 1.0, 3}));
  }
  // This page ties the page scored 59 at depth 3, but sits at depth 1.
  nodes.push_back(Node({"/shallow", "Shallow", "", "", 59, 1}));
  const std::string full = GenerateLLMsFullTxt("https://shop.test", nodes);
  size_t headings = 0;
  // The title line opens with a single "# " at position 0, so only the page headings "\n## " are
  // counted.
  for (size_t at = full.find("\n## "); at != std::string::npos; at = full.find("\n## ", at + 1)) ++headings;
  EXPECT_EQ(headings, 50u);
  EXPECT_LT(full.find("## Shallow\n"), full.find("LinkScore:** 59.0"));  // smaller depth first on a tie
  // The 50 kept pages have scores 59 (twice) and 58 down to 11, which is 2 + 48 pages, so 10.0 is
  // the first score left out.
  EXPECT_EQ(full.find("LinkScore:** 10.0"), std::string::npos);         // below the first 50

  // With no pages, only the header and its separator remain.
  EXPECT_EQ(GenerateLLMsFullTxt("https://shop.test", {}),
            "# Full Knowledge Base & Site Content Index\n\n> Machine-readable single-file compilation for LLMs, "
            "context injection, and agentic retrieval. Source: https://shop.test\n\n---\n\n");
}

TEST(LLMsFullTxt, PageTextCannotOpenMarkdownBlocksOrHTML) {
  // The title holds a newline and a #, the H1 holds a script tag, and the description starts like
  // a numbered list and holds a quote marker.
  auto n = Node({"/x", "Title\n# injected heading", "<script>alert(1)</script>", "1. first\n> quote", 5});
  const std::string full = GenerateLLMsFullTxt("https://shop.test", {n});
  // The newline becomes a space and the # is backslash-escaped, so the title stays on its heading
  // line.
  EXPECT_NE(full.find("## Title \\# injected heading\n"), std::string::npos);
  EXPECT_NE(full.find("- **Primary Heading:** \\<script\\>alert(1)\\</script\\>\n"), std::string::npos);
  EXPECT_NE(full.find("\n1\\. first \\> quote\n"), std::string::npos);  // the paragraph is no list
  // No line after the title heading starts with '#', so no page text opens a new heading.
  EXPECT_EQ(full.find("\n#", full.find("## Title")), std::string::npos);
}

TEST(EntityGroundingHTML, VerticalsCountEveryPageButListEight) {
  std::vector<db::CrawlNode> nodes;
  // Twelve /guides/ pages with scores 0 to 11.
  for (int i = 0; i < 12; ++i) nodes.push_back(Node({"/guides/g" + std::to_string(i), "G" + std::to_string(i), "", "", i * 1.0, 2}));
  nodes.push_back(Node({"/a/", "Root level", "", "", 1, 1}));
  const std::string html = GenerateEntityGroundingHTML("https://shop.test", "shop.test", nodes);
  // The heading counts every page in a vertical; /a/ at depth 1 falls under Core.
  EXPECT_LT(html.find("Vertical: Core (1 Key Pages)"), html.find("Vertical: /guides/ (12 Key Pages)"));
  const std::string list = Between(html, "Vertical: /guides/ (12 Key Pages)", "</ul>");
  size_t items = 0;
  for (size_t at = list.find("<li>"); at != std::string::npos; at = list.find("<li>", at + 1)) ++items;
  // The list stops at 8 pages although the heading counts 12.
  EXPECT_EQ(items, 8u);
  EXPECT_NE(list.find(">G11</a>"), std::string::npos);  // highest score first
  // The highest scores, 11 down to 4, are listed, so G3 (score 3) is left out.
  EXPECT_EQ(list.find(">G3</a>"), std::string::npos);
}

TEST(EntityGroundingHTML, TitleCannotLeaveTheJSONLDBlock) {
  const std::string title = "Tools & <More></script><script>alert(\"x\")</script>";
  auto home = Node({"/", title, "", "Say \"hi\" & <b>bye</b>", 10, 0});
  const std::string html = GenerateEntityGroundingHTML("https://shop.test", "shop.test", {home});

  const std::string block = Between(html, "<script type=\"application/ld+json\">", "</script>");
  // The parse is called without exceptions, so a broken block shows up as is_discarded.
  auto ld = nlohmann::json::parse(block, nullptr, false);
  ASSERT_FALSE(ld.is_discarded()) << block;
  EXPECT_EQ(ld["@type"], "WebSite");
  // The name comes back exactly, </script> included, so the JSON keeps the title inside the block
  // while the block still ends at its own closing tag.
  EXPECT_EQ(ld["name"], title);
  EXPECT_EQ(ld["url"], "https://shop.test");
  EXPECT_EQ(ld["description"], "Say \"hi\" & <b>bye</b>");
  // Only the JSON-LD block is a script element.
  size_t scripts = 0;
  for (size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) ++scripts;
  // One "<script" in the whole page means the title's script tags were escaped everywhere outside
  // JSON-LD.
  EXPECT_EQ(scripts, 1u);
  EXPECT_NE(html.find("<h1>Tools &amp; &lt;More&gt;&lt;/script&gt;"), std::string::npos);
}

// With only a depth-2 page there is no home node, so the heading uses the domain and a fixed
// description.
TEST(EntityGroundingHTML, NoHomeNodeFallsBackToDomain) {
  auto page = Node({"/deep/page", "Deep", "", "Deep page", 10, 2});
  const std::string html = GenerateEntityGroundingHTML("https://shop.test", "shop.test", {page});
  EXPECT_NE(html.find("<h1>shop.test: Grounding Specification &amp; Entity Model</h1>"), std::string::npos);
  EXPECT_NE(html.find("Authoritative entity and relational overview for machine reasoning and AI citation."),
            std::string::npos);
}

}  // namespace
}  // namespace vantrel::audit
