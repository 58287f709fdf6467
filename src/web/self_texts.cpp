/*
 * Builds the service's robots.txt, sitemap, llms.txt and llms-full.txt as strings from the public
 * base URL and QuestionTable, plus four thin routes that send them with status 200. Each route
 * renders its text again on every request; nothing is cached. Only the sitemap passes its
 * locations through XMLText, while the other texts insert base as given. BaseHost only feeds the
 * headings of the two llms texts.
 */
#include "web/self_texts.h"

#include <fmt/format.h>

#include "core/strings.h"
#include "core/url.h"
#include "web/questions.h"

namespace vantrel::web {

namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";

// "host[:port]" of the base URL, for the titles; the whole text when it does
// not parse (the setting is checked at start-up, so only tests see that).
std::string BaseHost(std::string_view base) {
  // A parse failure or an empty host falls back to the base text as written.
  auto url = core::ParseURL(base);
  if (!url || url->host.empty()) return std::string(base);
  return url->HostPort();
}

// The sitemap is XML: its locations escape what XML reserves.
std::string XMLText(std::string_view s) {
  std::string out;
  // Copies byte by byte, replacing the five XML-reserved characters with their entities, so
  // "a&b<c" becomes "a&amp;b&lt;c". Every other byte, including UTF-8 sequences, is copied
  // unchanged.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

void SitemapEntry(std::string& out, std::string_view loc, std::string_view priority) {
  // One line per entry with a weekly change frequency. Only loc is escaped, since priority comes
  // from fixed literals in this file.
  out += fmt::format("  <url><loc>{}</loc><changefreq>weekly</changefreq><priority>{}</priority></url>\n",
                     XMLText(loc), priority);
}

// Sets status 200 and the content type and replaces the body; headers already on the response are
// left alone.
void ServeText(WebResponse& w, const char* content_type, std::string body) {
  w.status = 200;
  w.Set("Content-Type", content_type);
  w.body = std::move(body);
}

}  // namespace

std::string RenderSelfRobotsTxt(std::string_view base) {
  // {0} is used three times, so with base B the lines read "Sitemap: B/sitemap.xml" and so on. The
  // two llms lines are written as robots.txt comments.
  return fmt::format(
      "User-agent: *\n"
      "Allow: /\n"
      "\n"
      "User-agent: Googlebot\n"
      "User-agent: OAI-SearchBot\n"
      "User-agent: GPTBot\n"
      "User-agent: ClaudeBot\n"
      "User-agent: PerplexityBot\n"
      "Allow: /\n"
      "\n"
      "Sitemap: {0}/sitemap.xml\n"
      "# LLMs-Txt: {0}/llms.txt\n"
      "# LLMs-Full-Txt: {0}/llms-full.txt\n",
      base);
}

std::string RenderSelfSitemapXML(std::string_view base) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  // The home page, the question hub and the tools page get priority 1.0. Then each question page,
  // at base/q/<slug>, gets 0.9 in table order.
  for (const char* page : {"/", "/q", "/tools"}) SitemapEntry(out, fmt::format("{}{}", base, page), "1.0");
  for (const QuestionSpec& q : QuestionTable()) SitemapEntry(out, fmt::format("{}/q/{}", base, q.Slug), "0.9");
  // The closing tag gets no line feed after it, unlike each entry.
  out += "</urlset>";
  return out;
}

std::string RenderSelfLLMsTxt(std::string_view base) {
  // {0} is the base used in links, and {1} is the host from BaseHost for the heading.
  std::string out = fmt::format(
      "# Vantrel ({1})\n"
      "\n"
      "> High-speed Technical SEO and AI Search (GEO) crawler, interactive website grader, MCP server, and agency "
      "deliverable suite for macOS, Windows, Linux, and the web.\n"
      "\n"
      "## Core Platform\n"
      "- [Instant Website & AI Search Grader]({0}/): Audit any domain across 6 technical SEO and AI Search dimensions\n"
      "- [Interactive SEO & AI Search Questions Hub]({0}/q): 20 live diagnostic question pages with instant domain "
      "checks\n"
      "- [Free SEO & AI Search Micro-Tools]({0}/tools): AI Bot Parity Checker, 3-File /llms.txt Generator, Keyword "
      "Alignment Grader, and Redirect Tracer\n"
      "- [Full Knowledge Base (/llms-full.txt)]({0}/llms-full.txt): Single-file technical reference and 20-question "
      "answer digest\n"
      "\n"
      "## Interactive Diagnostic Questions\n",
      base, BaseHost(base));
  // One bullet per question, in QuestionTable order, linking base/q/<slug> with the question as
  // text and its meta description after it.
  for (const QuestionSpec& q : QuestionTable()) {
    out += fmt::format("- [{}]({}/q/{}): {}\n", q.Question, base, q.Slug, q.MetaDescription);
  }
  return out;
}

std::string RenderSelfLLMsFullTxt(std::string_view base) {
  std::string out = fmt::format(
      "# Vantrel ({1}) — Full Technical Knowledge Base & AI Reference\n"
      "\n"
      "> A machine-readable, single-file compilation of what Vantrel is and does, written for LLMs, AI search engines "
      "(ChatGPT Search, Perplexity, Claude, Google AI Overviews) and MCP agents. Source: {0}\n"
      "\n"
      "---\n"
      "\n"
      "## 1. Platform Overview\n"
      "- **Product Name:** Vantrel\n"
      "- **Canonical Origin:** {0}\n"
      "- **Core Capabilities:** a concurrent website crawler; a six-dimension technical SEO and AI search grader; a "
      "three-file `/llms.txt` grounding pack generator; 20 interactive diagnostic question tools; a watchdog for HTTP "
      "and AI-bot health; and an MCP server for AI agents.\n"
      "- **Supported Platforms:** the web at {0}; desktop releases Vantrel-Windows-amd64.exe (Windows), "
      "Vantrel-macOS-universal.zip (macOS) and Vantrel-Linux-amd64 (Linux); MCP at {0}/api/mcp\n"
      "\n"
      "## 2. Six-Pillar Site Scorecard Methodology\n"
      "Every domain is graded on a 0–100 scale (`A+` through `F`) across six pillars:\n"
      "1. **Crawl & Indexability (25%):** status ratio, broken links, redirect chains and loops, canonical "
      "consistency.\n"
      "2. **On-Page & Keyword Alignment (20%):** title pixel width up to 580 px, H1, meta description, n-gram "
      "alignment of body copy with title and H1.\n"
      "3. **Site Architecture & Link Equity (15%):** click depth, internal link score, orphan pages.\n"
      "4. **Performance & TTFB (15%):** response latency and payload size.\n"
      "5. **Structured Data & Schema.org (10%):** JSON-LD validation.\n"
      "6. **AI Search & GEO Readiness (15%):** bot parity over Googlebot, GPTBot, OAI-SearchBot, ClaudeBot and "
      "PerplexityBot, server-rendered word count, `/llms.txt` and `/llms-full.txt` presence.\n"
      "\n"
      "## 3. Cloud & Local MCP Server Integration\n"
      "- **Discovery Endpoint:** GET {0}/api/mcp\n"
      "- **Tools List Endpoint:** GET {0}/api/mcp/tools\n"
      "- **JSON-RPC 2.0 Endpoint:** POST {0}/api/mcp\n"
      "- **Local Stdio Mode:** `vantrel mcp` (serves the crawls of the local database ~/.vantrel/vantrel.db over "
      "standard input and output)\n"
      "\n"
      "## 4. Complete Directory of 20 Interactive Diagnostic Question Pages\n",
      base, BaseHost(base));
  // Pre-incremented inside the format call, so the headings are numbered from 1.
  int number = 0;
  for (const QuestionSpec& q : QuestionTable()) {
    out += fmt::format(
        "### {}. {}\n"
        "- **URL:** {}/q/{}\n"
        "- **Category:** {}\n"
        "- **Summary:** {}\n"
        "- **Direct Answer:** {}\n"
        "\n",
        ++number, q.Question, base, q.Slug, q.Category, q.MetaDescription, q.DirectAnswer);
  }
  return out;
}

// The four routes differ only in their text and content type; only the sitemap is sent as XML.
void ServeSelfRobotsTxt(std::string_view base, const WebRequest&, WebResponse& w) {
  ServeText(w, kPlainText, RenderSelfRobotsTxt(base));
}
void ServeSelfSitemapXML(std::string_view base, const WebRequest&, WebResponse& w) {
  ServeText(w, "application/xml; charset=utf-8", RenderSelfSitemapXML(base));
}
void ServeSelfLLMsTxt(std::string_view base, const WebRequest&, WebResponse& w) {
  ServeText(w, kPlainText, RenderSelfLLMsTxt(base));
}
void ServeSelfLLMsFullTxt(std::string_view base, const WebRequest&, WebResponse& w) {
  ServeText(w, kPlainText, RenderSelfLLMsFullTxt(base));
}

}  // namespace vantrel::web
