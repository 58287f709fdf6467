// The service's robots.txt, sitemap, llms.txt and llms-full.txt over HTTP:
// their types, their links on the public base URL, every question once.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <regex>

#include "web/questions.h"
#include "web/web_fixture.h"

namespace vantrel::web {
namespace {

// The public URL has a path, so links must keep /app and not just the host.
constexpr const char* kBase = "https://seo.example.org/app";

// Every absolute http(s) link with a dotted host in a text (the question
// texts mention bare schemes such as "http://" in passing).
std::vector<std::string> AbsoluteLinks(const std::string& text) {
  // The host needs at least one dot, which skips bare schemes but still catches 127.0.0.1. A link
  // ends at white space, a closing parenthesis, an angle bracket, a quote or a semicolon, so
  // surrounding Markdown and XML are left out.
  static const std::regex kLink(R"(https?://[a-z0-9-]+(\.[a-z0-9-]+)+[^\s)<>";]*)");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kLink); it != std::sregex_iterator(); ++it) {
    out.push_back(it->str());
  }
  return out;
}

TEST(SelfTextsTest, ServedWithTypesAndLinksOnThePublicBaseURL) {
  WebService web([](WebServerConfig& c) { c.PublicURL = kBase; });
  const std::pair<const char*, const char*> routes[] = {
      {"/robots.txt", "text/plain; charset=utf-8"},
      {"/sitemap.xml", "application/xml; charset=utf-8"},
      {"/llms.txt", "text/plain; charset=utf-8"},
      {"/llms-full.txt", "text/plain; charset=utf-8"},
  };
  // Links to other sites the texts may name on purpose (the XML namespace).
  const std::string allowed_foreign = "http://www.sitemaps.org/schemas/sitemap/0.9";
  for (const auto& [path, type] : routes) {
    SCOPED_TRACE(path);
    // HEAD and POST get the same status and type as GET, and none of these texts sets
    // Cache-Control.
    for (const char* method : {"GET", "HEAD", "POST"}) {
      auto r = web.Send(method, path);
      EXPECT_EQ(r.status_code, 200) << method;
      EXPECT_EQ(r.headers.Get("Content-Type"), type) << method;
      EXPECT_EQ(r.headers.Get("Cache-Control"), "") << method;
    }
    std::string body = web.Send("GET", path).body;
    auto links = AbsoluteLinks(body);
    EXPECT_FALSE(links.empty());
    for (const std::string& link : links) {
      if (link == allowed_foreign) continue;
      // A link must be the base itself or a path below it. The added slash stops a sibling such as
      // /application from passing.
      EXPECT_TRUE(link == kBase || link.starts_with(std::string(kBase) + "/")) << link;
      // The loopback address the test reached must never appear in the links.
      EXPECT_EQ(link.find("127.0.0.1"), std::string::npos) << link;
    }
  }
  std::string robots = web.Send("GET", "/robots.txt").body;
  EXPECT_NE(robots.find("Sitemap: https://seo.example.org/app/sitemap.xml\n"), std::string::npos) << robots;
  EXPECT_NE(robots.find("# LLMs-Full-Txt: https://seo.example.org/app/llms-full.txt\n"), std::string::npos);
  // The llms.txt title uses the public host alone, without the /app path.
  EXPECT_TRUE(web.Send("GET", "/llms.txt").body.starts_with("# Vantrel (seo.example.org)\n\n> "));
}

TEST(SelfTextsTest, SitemapIsValidXMLListingEachPageOnce) {
  WebService web([](WebServerConfig& c) { c.PublicURL = "https://seo.example.org"; });
  std::string xml = web.Send("GET", "/sitemap.xml").body;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml.substr(0, 200);
  pugi::xml_node urlset = doc.child("urlset");
  EXPECT_STREQ(urlset.attribute("xmlns").value(), "http://www.sitemaps.org/schemas/sitemap/0.9");
  std::vector<std::pair<std::string, std::string>> entries;
  for (pugi::xml_node url : urlset.children("url")) {
    entries.emplace_back(url.child_value("loc"), url.child_value("priority"));
    EXPECT_STREQ(url.child_value("changefreq"), "weekly");
  }
  // The home, hub and tools pages come first at priority 1.0, then each question at 0.9 in table
  // order, for 23 entries. Comparing whole vectors checks both order and count.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"https://seo.example.org/", "1.0"}, {"https://seo.example.org/q", "1.0"}, {"https://seo.example.org/tools", "1.0"}};
  for (const QuestionSpec& q : QuestionTable()) expected.emplace_back("https://seo.example.org/q/" + q.Slug, "0.9");
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(QuestionTable().size(), 20u);
  std::map<std::string, int> seen;
  // Each loc is counted and must appear only once.
  for (const auto& [loc, priority] : entries) EXPECT_EQ(++seen[loc], 1) << loc;
}

TEST(SelfTextsTest, LLMsTextsListEveryQuestionAfterThePlatform) {
  WebService web([](WebServerConfig& c) { c.PublicURL = "https://seo.example.org"; });
  std::string index = web.Send("GET", "/llms.txt").body;
  std::string full = web.Send("GET", "/llms-full.txt").body;
  size_t questions_at = index.find("## Interactive Diagnostic Questions\n");
  ASSERT_NE(questions_at, std::string::npos);
  // The link to the full knowledge base comes before the questions section.
  EXPECT_LT(index.find("- [Full Knowledge Base (/llms-full.txt)](https://seo.example.org/llms-full.txt): "), questions_at);
  size_t last = questions_at;
  int number = 0;
  for (const QuestionSpec& q : QuestionTable()) {
    SCOPED_TRACE(q.Slug);
    EXPECT_FALSE(q.MetaDescription.empty());
    EXPECT_FALSE(q.DirectAnswer.empty());
    std::string item = "- [" + q.Question + "](https://seo.example.org/q/" + q.Slug + "): " + q.MetaDescription + "\n";
    size_t at = index.find(item);
    ASSERT_NE(at, std::string::npos);
    // Each item must come after the previous one, so the index keeps table order.
    EXPECT_GT(at, last) << "table order";
    last = at;
    // The full text numbers the questions from 1 and gives each one's URL, category, summary and
    // direct answer, ending with a blank line.
    std::string entry = "### " + std::to_string(++number) + ". " + q.Question + "\n- **URL:** https://seo.example.org/q/" +
                        q.Slug + "\n- **Category:** " + q.Category + "\n- **Summary:** " + q.MetaDescription +
                        "\n- **Direct Answer:** " + q.DirectAnswer + "\n\n";
    EXPECT_NE(full.find(entry), std::string::npos);
  }
}

}  // namespace
}  // namespace vantrel::web
