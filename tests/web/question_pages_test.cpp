// The question table, its lookup, and the hub and question pages as the
// service serves them: canonicals on the public URL, partner branding,
// links that carry the domain and the partner, and visitor text escaped.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <set>

#include "core/strings.h"
#include "web/question_pages.h"
#include "web/questions.h"
#include "web/web_fixture.h"

namespace vantrel::web {
namespace {

// Counts overlapping matches, because each search restarts one byte past the previous hit:
// Count("aaa", "aa") is 2.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(QuestionTableTest, RowsCategoriesAndLookup) {
  const auto& table = QuestionTable();
  // The table has exactly twenty rows, and the per-category check below requires four of them in
  // each category that QuestionCategories lists.
  ASSERT_EQ(table.size(), 20u);
  std::map<std::string, int> per_category;
  std::set<std::string> slugs;
  for (const auto& q : table) {
    SCOPED_TRACE(q.Slug);
    slugs.insert(q.Slug);
    ++per_category[q.Category];
    EXPECT_EQ(q.RelatedSlugs.size(), 4u);
    // Each row names four related questions, and none of them is the row itself.
    for (const auto& r : q.RelatedSlugs) EXPECT_NE(r, q.Slug);
    for (const std::string* text : {&q.MetaDescription, &q.DirectAnswer, &q.WhyItMatters, &q.HowToFix}) {
      // The meta description, the direct answer, the why text and the fix text each stay between
      // 90 and 330 characters.
      EXPECT_GE(text->size(), 90u) << *text;
      EXPECT_LE(text->size(), 330u) << *text;
    }
    // The whole placeholder must match: one of six fixed prompts followed by a parenthesised
    // example.
    EXPECT_TRUE(std::regex_match(q.PrimaryPlaceholder, std::regex("Enter (your domain|page URL|URL to trace|bare domain|"
                                                                  "current domain|prospect domain) \\(.+\\)")))
        << q.PrimaryPlaceholder;
    EXPECT_FALSE(q.ContextPlaceholder.empty());
  }
  // Twenty distinct slugs over twenty rows means no slug repeats.
  EXPECT_EQ(slugs.size(), 20u);
  for (const auto& c : QuestionCategories()) EXPECT_EQ(per_category[c], 4) << c;

  // Lookup trims spaces and surrounding slashes and ignores case, so the padded upper-case form
  // finds the same row. A slug prefix finds nothing, and so does an empty string.
  const std::pair<const char*, const char*> lookups[] = {
      {"is-my-page-indexable", "is-my-page-indexable"},
      {"  /IS-MY-PAGE-INDEXABLE/ ", "is-my-page-indexable"},
      {"//how-to-generate-llms-txt//", "how-to-generate-llms-txt"},
      {"is-my-page", nullptr},
      {"", nullptr},
  };
  for (const auto& [text, slug] : lookups) {
    auto q = GetQuestionBySlug(text);
    ASSERT_EQ(q.has_value(), slug != nullptr) << text;
    if (slug) EXPECT_EQ(q->Slug, slug);
  }
  // The domain is query-escaped and the default partner adds no by parameter. An empty domain is
  // left out, so with both empty the link is the bare path.
  EXPECT_EQ(QuestionLink("a", "x.com/?q=1&b", "default"), "/q/a?url=x.com%2F%3Fq%3D1%26b");
  EXPECT_EQ(QuestionLink("a", "", "apex-seo"), "/q/a?by=apex-seo");
  EXPECT_EQ(QuestionLink("a", "", ""), "/q/a");
}

void Public(WebServerConfig& c) { c.PublicURL = "https://seo.example.org"; }

TEST(QuestionPagesTest, HubAndQuestionRoutes) {
  WebService web(Public);
  // The hub answers on /q and /q/, while repeated slashes are cleaned by a 301 redirect instead of
  // being served.
  for (const char* path : {"/q", "/q/", "/q///"}) {
    auto r = web.Send("GET", path);
    SCOPED_TRACE(path);
    ASSERT_EQ(r.status_code, path == std::string("/q///") ? 301 : 200);
    if (r.status_code != 200) continue;
    EXPECT_EQ(r.headers.Get("Content-Type"), "text/html; charset=utf-8");
    // The canonical is built on the configured public URL, not on the loopback address the test
    // reaches, and has no trailing slash.
    EXPECT_NE(r.body.find("<link rel=\"canonical\" href=\"https://seo.example.org/q\">"), std::string::npos);
    EXPECT_EQ(Count(r.body, "class=\"q-card\""), 20u);
    // Without a by parameter, no partner banner appears.
    EXPECT_EQ(r.body.find("<div class=\"partner-banner\""), std::string::npos);
  }
  // Five blocks of four, in table order.
  auto hub = web.Send("GET", "/q").body;
  // Each slug is searched from the previous hit onward, so finding them all proves the cards
  // follow table order.
  size_t at = 0;
  for (const auto& q : QuestionTable()) {
    size_t found = hub.find("data-slug=\"" + q.Slug + "\"", at);
    ASSERT_NE(found, std::string::npos) << q.Slug;
    at = found;
  }
  EXPECT_EQ(Count(hub, "<section class=\"category wrap\">"), 5u);

  // An unknown slug redirects to the hub with 302, even for POST.
  auto unknown = web.Send("POST", "/q/no-such-question");
  EXPECT_EQ(unknown.status_code, 302);
  EXPECT_EQ(unknown.headers.Get("Location"), "/q");

  // Mixed case and a trailing slash in the path still reach the page, and its canonical uses the
  // lower-case slug.
  auto page = web.Send("GET", "/q/Is-My-Page-Indexable/").body;
  EXPECT_NE(page.find("<link rel=\"canonical\" href=\"https://seo.example.org/q/is-my-page-indexable\">"), std::string::npos);
  EXPECT_NE(page.find("<title>Is My Page Indexable by Google and AI Search Engines? — Live Checker &amp; Guide | "
                      "Vantrel</title>"),
            std::string::npos);
  // The page links exactly its four related questions.
  EXPECT_EQ(Count(page, "class=\"q-card related-q-link\""), 4u);
  EXPECT_NE(page.find("id=\"q-context-input\""), std::string::npos);

  // The structured data answers with the direct answer and the fix, one space between.
  const auto q = *GetQuestionBySlug("is-my-page-indexable");
  std::smatch m;
  // The non-greedy capture stops at the first closing script tag. Because . does not cross line
  // breaks in std::regex, the JSON-LD must sit on one line.
  ASSERT_TRUE(std::regex_search(page, m, std::regex("<script type=\"application/ld\\+json\">(.*?)</script>")));
  auto faq = core::ParseJSON(m[1].str()).value();
  EXPECT_EQ(faq["@type"], "FAQPage");
  EXPECT_EQ(faq["mainEntity"][0]["name"], q.Question);
  EXPECT_EQ(faq["mainEntity"][0]["acceptedAnswer"]["text"], q.DirectAnswer + " " + q.HowToFix);

  // The API lists every row, and each row carries a context_label key.
  auto list = core::ParseJSON(web.Send("GET", "/api/questions").body).value();
  ASSERT_EQ(list.size(), 20u);
  for (const auto& row : list) EXPECT_TRUE(row.contains("context_label")) << row["slug"];
  // The twelfth row (index 11) returns its related slugs in the order the table gives them.
  EXPECT_EQ(list[11]["related_slugs"], core::Json({"does-my-url-have-a-redirect-chain", "check-http-to-https-www-redirects",
                                                  "is-chatgpt-blocked-from-my-website", "will-my-title-get-cut-off-in-google"}));
}

TEST(QuestionPagesTest, DomainAndPartnerCarriedAndEscaped) {
  WebService web;
  const std::string evil = "\"><script>alert(1)</script>'";
  // The domain arrives padded with spaces and comes back trimmed in the input. by=default counts
  // as no partner, so no banner shows and the twenty card links carry only url.
  auto with_default = web.Send("GET", "/q?url=" + core::QueryEscape("  acme.com  ") + "&by=default").body;
  EXPECT_NE(with_default.find("id=\"global-domain-input\" type=\"text\" aria-label=\"Your domain\" value=\"acme.com\""),
            std::string::npos);
  EXPECT_EQ(with_default.find("<div class=\"partner-banner\""), std::string::npos);
  EXPECT_EQ(Count(with_default, "?url=acme.com\""), 20u);

  auto partner = web.Send("GET", "/q?by=apex-seo&url=acme.com").body;
  EXPECT_NE(partner.find("<div class=\"partner-banner\">Diagnostic Portal Curated by <strong>"), std::string::npos);
  // With a partner, every card link carries both parameters, and the ampersand is escaped as &amp;
  // inside the href.
  EXPECT_EQ(Count(partner, "?url=acme.com&amp;by=apex-seo\""), 20u);
  // The partner slug also reaches the page script as a JavaScript string.
  EXPECT_NE(partner.find("var PARTNER = \"apex-seo\";"), std::string::npos);

  // A hostile domain on a question page. The banner wording here differs from the hub's, and the
  // value may appear only in escaped form.
  auto page = web.Send("GET", "/q/does-my-website-have-llms-txt?by=apex-seo&url=" + core::QueryEscape(evil)).body;
  EXPECT_NE(page.find("Diagnostic Curated by <strong>"), std::string::npos);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  // Quotes become &#34; and &#39;, and angle brackets become &lt; and &gt;, so the value cannot
  // close the attribute.
  EXPECT_NE(page.find("value=\"&#34;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&#39;\""), std::string::npos);
  EXPECT_EQ(Count(page, "class=\"q-card related-q-link\""), 4u);
  // Inside links, the same value is percent-escaped instead.
  EXPECT_NE(page.find("?url=%22%3E%3Cscript%3Ealert%281%29%3C%2Fscript%3E%27&amp;by=apex-seo"), std::string::npos);

  // An unsaved partner's slug lands in the page script as an escaped literal.
  auto ad_hoc = web.Send("GET", "/q?by=" + core::QueryEscape("</script><b>")).body;
  EXPECT_EQ(ad_hoc.find("</script><b>"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::web
