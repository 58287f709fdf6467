// The printable page of a Markdown report: the constructs the report
// builders write come out as their HTML, and no text of a crawled page can
// add markup, a live link or a cell to a table.
#include "export/markdown_page.h"

#include <gtest/gtest.h>

namespace vantrel::exports {
namespace {

// Each case renders a whole input. A heading needs a space after the #, adjacent lines join into
// one paragraph, and a blank line splits paragraphs. Fences drop the language name, and a
// double-backtick span may hold a single backtick. A javascript: link is reduced to its text.
// Alignment markers set text-align on both th and td cells, and escaped pipes do not split cells.
TEST(MarkdownPage, RendersTheReportsConstructs) {
  struct Case {
    const char* markdown;
    const char* html;
  };
  const Case cases[] = {
      {"# Title **bold**\n", "<h1>Title <strong>bold</strong></h1>\n"},
      {"### Three\n", "<h3>Three</h3>\n"},
      {"#NoSpace\n", "<p>#NoSpace</p>\n"},
      {"one\ntwo\n\nthree\n", "<p>one two</p>\n<p>three</p>\n"},
      {"> Ranked by **impact**.\n", "<blockquote><p>Ranked by <strong>impact</strong>.</p></blockquote>\n"},
      {"- a\n- `b`\n", "<ul>\n<li>a</li>\n<li><code>b</code></li>\n</ul>\n"},
      {"1. first\n2. second\n", "<ol>\n<li>first</li>\n<li>second</li>\n</ol>\n"},
      {"*note*\n", "<p><em>note</em></p>\n"},
      {"---\n", "<hr>\n"},
      {"```js\nif (a < b) {}\n```\n", "<pre><code>if (a &lt; b) {}\n</code></pre>\n"},
      {"``a ` b``\n", "<p><code>a ` b</code></p>\n"},
      {"\\*not emphasis\\* \\<b\\>\n", "<p>*not emphasis* &lt;b&gt;</p>\n"},
      {"[docs](https://example.com/a?b=1&c=2)\n", "<p><a href=\"https://example.com/a?b=1&amp;c=2\">docs</a></p>\n"},
      {"[click](javascript:alert(1))\n", "<p>click</p>\n"},
      {"| A | B | C |\n| :--- | :---: | ---: |\n| **1** | `x \\| y` | a \\| b |\n",
       "<table>\n<thead><tr><th>A</th><th style=\"text-align:center\">B</th><th style=\"text-align:right\">C</th>"
       "</tr></thead>\n<tbody>\n<tr><td><strong>1</strong></td><td style=\"text-align:center\"><code>x | y</code></td>"
       "<td style=\"text-align:right\">a | b</td></tr>\n</tbody>\n</table>\n"},
      // A short row keeps the header's columns.
      {"| A | B |\n| --- | --- |\n| only |\n",
       "<table>\n<thead><tr><th>A</th><th>B</th></tr></thead>\n<tbody>\n<tr><td>only</td><td></td></tr>\n</tbody>\n"
       "</table>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkdownToHTML(c.markdown), c.html) << c.markdown;
}

// Raw markup inside a table cell is entity-encoded whether it sits in a code span or in plain
// text. Quotes become &#34; and &#39;.
TEST(MarkdownPage, CrawledTextStaysText) {
  const std::string html = MarkdownToHTML(
      "| URL | Message |\n| --- | --- |\n| `<script>alert(1)</script>` | <img src=x onerror=alert(1)> \" ' & |\n");
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt; &#34; &#39; &amp;"), std::string::npos);
}

// The title comes from the first heading even when other text comes before it, and the title is
// escaped. The page carries a default-src 'none' content policy.
TEST(MarkdownPage, IsAWholePageTitledByItsFirstHeading) {
  const std::string page = MarkdownPrintPage("intro\n\n# Report <One> & Co\n\ntext\n");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find("<title>Report &lt;One&gt; &amp; Co</title>"), std::string::npos);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
  // Without any heading, the title falls back to "Report".
  EXPECT_NE(MarkdownPrintPage("no heading\n").find("<title>Report</title>"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::exports
