/*
 * Holds the twenty question rows as a constant array of plain C-string records and turns them,
 * once, into the QuestionSpec table the rest of the service reads. BuildTable copies each row's
 * texts into a QuestionSpec and resolves its four related row numbers into slugs. QuestionTable
 * keeps that result in a function-local static that is built on the first call and hands out a
 * reference to it. GetQuestionBySlug normalises visitor text and scans the cached table, and
 * ToJson renders one row for the questions API. The category names are shared constants, so the
 * rows and QuestionCategories use the very same strings.
 */
#include "web/questions.h"

#include <array>
#include <nlohmann/json.hpp>

#include "core/strings.h"

namespace vantrel::web {

namespace {

// One question as written in the source table. Every text field points to a string literal, so the
// whole array can be constexpr and needs no construction at start-up. The rows below are
// brace-initialised by position, so the member order here decides which literal lands in which
// field. Twelve members share the type const char*, so moving one member would shift texts into
// the wrong fields with no compile error.
struct Row {
  // Must be unique and all lower case, because GetQuestionBySlug lower-cases the request before it
  // compares exactly against this text.
  const char* slug;
  // Each row points to one of the five category constants below, never to its own literal, so rows
  // and QuestionCategories always agree.
  const char* category;
  const char* short_title;
  const char* question;
  const char* meta_description;
  const char* direct_answer;
  // Name of the diagnostic that answers the question, copied to QuestionSpec::ToolEngine; the rows
  // use values such as bot_parity, llms_check, seo_check, redirect_trace and quick_grade.
  const char* engine;
  // Label of the optional second form input; here it sits before `related`, but in QuestionSpec it
  // comes after PrimaryPlaceholder, so the two member orders differ.
  const char* context_label;
  // Each entry is read as kRows[n - 1], so every number must lie between 1 and the number of rows;
  // the order of the four is kept as the display order.
  std::array<int, 4> related;  // row numbers, from 1
  const char* why_it_matters;
  const char* how_to_fix;
  // Placeholder of the URL field, which also tells the visitor what input the check expects: a
  // bare domain for the site-wide checks, a page URL for the page checks.
  const char* primary_placeholder;
  const char* context_placeholder;
};

// Used both as each row's category pointer and as the entries of QuestionCategories, so renaming
// one here renames it in both places at once.
constexpr const char* kAIBots = "AI Search & Bots";
constexpr const char* kGrounding = "llms.txt & Grounding";
constexpr const char* kOnPage = "On-Page & Keywords";
constexpr const char* kRedirects = "Redirects & Crawlability";
constexpr const char* kCompetitor = "Competitor & Migration";

// The rows in table order, grouped four per category in the same order that QuestionCategories
// lists the categories. Related numbers refer to positions in this array. Inserting, removing or
// reordering a row therefore changes the meaning of every related number that points at or after
// that position, and each of them must be checked again.
constexpr Row kRows[] = {
    {"is-chatgpt-blocked-from-my-website", kAIBots, "Is ChatGPT Blocked?", "Is ChatGPT Blocked From Crawling My Website?",
     "Test live if OpenAI's GPTBot and OAI-SearchBot can crawl your website or if Cloudflare, WAF rules, or robots.txt "
     "are blocking ChatGPT Search citations.",
     "ChatGPT relies on two user-agents—OAI-SearchBot (for live search citations) and GPTBot (for model grounding)—to "
     "read your site. If your CDN, WAF, or robots.txt returns HTTP 403 or Disallow to these bots while allowing "
     "Googlebot, your pages will be omitted from ChatGPT Search answers.",
     "bot_parity", "Specific Path to Test (Optional)", {2, 3, 5, 4},
     "Over 30% of commercial software and B2B discovery queries now occur inside AI answer engines. Many security firewalls block non-Google bot signatures by default without the site owner realizing it.",
     "Ensure your edge firewall (Cloudflare, AWS WAF, Fastly) allows verified OpenAI IP ranges and that your robots.txt explicitly permits OAI-SearchBot and GPTBot on public marketing and documentation paths.",
     "Enter your domain (e.g. example.com)", "/pricing or /docs"},
    {"why-is-perplexity-not-citing-my-website", kAIBots, "Why Is Perplexity Not Citing Me?",
     "Why Is Perplexity or Claude Not Citing My Website?",
     "Check whether PerplexityBot and ClaudeBot get the same answer as Googlebot, and find the blocks or empty pages "
     "that keep your site out of AI answers.",
     "Perplexity and Claude cite pages their crawlers (PerplexityBot and ClaudeBot) could fetch and read. A 403 from a "
     "firewall, a robots.txt Disallow, or a page that shows fewer than 200 words without JavaScript leaves them nothing "
     "to quote, so a competitor's page is cited instead.",
     "bot_parity", "Your Brand Name (Optional)", {1, 6, 7, 8},
     "Answer engines cite only what their crawlers could fetch. A single blocked user-agent removes your brand from every answer that engine gives, while competitors who allow it take the citation.",
     "Allow PerplexityBot and ClaudeBot in robots.txt, whitelist them in your WAF bot rules, and make sure your key pages return at least 200 words of server-rendered text.",
     "Enter your domain (e.g. example.com)", "Acme Analytics"},
    {"is-cloudflare-blocking-ai-bots", kAIBots, "Is My Firewall Blocking AI Bots?",
     "Is Cloudflare or My Firewall Blocking AI Search Bots?",
     "Fetch your page as Googlebot, GPTBot, ClaudeBot and PerplexityBot at once and see which of them your CDN or "
     "firewall answers with 403 or 503.",
     "Bot-management rules on CDNs and firewalls often challenge any crawler that is not Googlebot. When GPTBot, "
     "ClaudeBot or PerplexityBot get HTTP 403 or 503 while Googlebot gets 200, the block sits at the edge, not in "
     "robots.txt, and AI search engines silently stop refreshing your pages.",
     "bot_parity", "Expected CDN / WAF Provider (Optional)", {1, 4, 2, 5},
     "Edge blocks are invisible in robots.txt audits and Search Console. A WAF that answers 403 to AI crawlers drops your pages from AI search within days, even when Google still ranks them.",
     "In your CDN dashboard, set verified AI search bots to Allow in bot-management rules, disable JavaScript challenges for them on public paths, and re-test until all five agents return 200.",
     "Enter your domain (e.g. example.com)", "Cloudflare, Akamai or AWS WAF"},
    {"robots-txt-for-ai-search-engines", kAIBots, "AI Search robots.txt Generator",
     "What Should My robots.txt Look Like for AI Search Engines?",
     "Test your site against the five major search and AI crawlers and get a ready-to-paste robots.txt that allows AI "
     "search and keeps private paths closed.",
     "A robots.txt for AI search names OAI-SearchBot, GPTBot, ClaudeBot and PerplexityBot in their own groups with "
     "Allow: / for public content, keeps Disallow lines for admin, cart and account paths, and lists your sitemap. One "
     "stray Disallow: / under User-agent: * shuts all of them out.",
     "bot_parity", "AI Policy Preference (Optional)", {1, 5, 16, 12},
     "robots.txt is the first file every crawler reads. A missing AI policy leaves each bot to guess, and an over-broad Disallow quietly removes your whole site from AI search and grounding.",
     "Publish one group per AI search bot with Allow: / for public content, keep Disallow rules for /admin/ and /api/, add your Sitemap line, and verify the file answers HTTP 200 as plain text.",
     "Enter your domain (e.g. example.com)", "Allow AI search, block training"},
    {"does-my-website-have-llms-txt", kGrounding, "Validate /llms.txt", "Does My Website Have a Valid /llms.txt File?",
     "Check that your /llms.txt exists, parses as Markdown with a title and summary, and that the links it lists answer "
     "with working pages.",
     "An /llms.txt file is a Markdown index at the root of your site: one H1 with the site's name, a block-quote "
     "summary, and sections of links to your key pages. It should answer HTTP 200 as text, stay under about 50 KB, and "
     "every link in it should resolve without redirects or errors.",
     "llms_check", "Expected Primary Topic (Optional)", {6, 7, 1, 2},
     "AI agents use /llms.txt as a map of the pages worth reading. Without one they guess from navigation menus, and a manifest full of broken links sends them to 404s instead of your best content.",
     "Serve /llms.txt at your root with an H1 title, a one-line summary and sections of working absolute links; fix or drop every link that redirects or errors, and re-validate after each release.",
     "Enter your domain (e.g. example.com)", "Developer documentation"},
    {"how-to-generate-llms-txt", kGrounding, "Generate 3-File AI Grounding Pack",
     "How Do I Generate an /llms.txt File for My Website?",
     "Crawl up to ten pages of your site and generate a ready-to-publish /llms.txt, /llms-full.txt and entity grounding "
     "page from what it finds.",
     "Generate /llms.txt from your most important pages: the site name as H1, a one-line summary, then grouped links "
     "with a short description each. Pair it with /llms-full.txt holding the full text of those pages, so an AI agent "
     "can ground itself in one request instead of crawling dozens of URLs.",
     "llms_generate", "One-Line Brand Summary (Optional)", {5, 7, 2, 19},
     "A grounding pack gives AI engines a clean, complete source of truth about your brand in one or two requests, which improves how accurately they describe and cite you.",
     "Generate the pack from a crawl of your key pages, review the summary and section names, publish /llms.txt and /llms-full.txt at your root, and regenerate them whenever your main pages change.",
     "Enter your domain (e.g. example.com)", "Analytics platform for B2B teams"},
    {"does-my-website-have-json-ld-schema", kGrounding, "JSON-LD Schema Check",
     "Does My Website Have Valid JSON-LD Schema for AI Search?",
     "Find every JSON-LD block on your page, check that it parses, and see which Schema.org types and required "
     "properties are present or missing.",
     "Search and AI engines read Schema.org JSON-LD to know what a page is about: Organization, Product, Article or "
     "FAQPage. A block with a syntax error is ignored completely, and a type missing its required properties (name, "
     "url, author, datePublished) earns no rich result or entity match.",
     "seo_check", "Expected Schema Type (Optional)", {6, 8, 10, 12},
     "Structured data is the clearest entity signal a page can send. Pages with valid Organization, Product or Article markup are easier for Google and AI engines to attribute, summarise and cite.",
     "Add one JSON-LD script per entity in your <head>, start with WebSite and Organization, fill the required properties, and validate every template after deploys so a syntax error never ships.",
     "Enter page URL (e.g. example.com/product)", "Organization or Product"},
    {"can-ai-crawlers-read-my-javascript-site", kGrounding, "Can AI Bots Read My JS Site?",
     "Can AI Crawlers Read My React, Next.js, or SPA Website Without JavaScript?",
     "Fetch your page without JavaScript, the way GPTBot and ClaudeBot do, and count the words and headings in the "
     "server-rendered HTML.",
     "Most AI crawlers, including GPTBot, ClaudeBot and PerplexityBot, do not execute JavaScript. A single-page app that "
     "ships an empty <div id=\"root\"> and fills it in the browser shows them fewer than 50 words; server-side "
     "rendering or static generation puts the content in the first HTML response.",
     "seo_check", "Frontend Framework (Optional)", {2, 7, 12, 6},
     "GPTBot, ClaudeBot and PerplexityBot fetch raw HTML and do not run your bundle. A client-rendered page looks empty to them, so it is never quoted in AI answers however good the content is.",
     "Render key routes on the server (SSR) or at build time (SSG), make sure <title>, <h1> and body copy are in the first HTML response, and keep client-side JavaScript for interactivity only.",
     "Enter page URL (e.g. example.com/features)", "Next.js, React or Vue"},
    {"will-my-title-get-cut-off-in-google", kOnPage, "SERP Title & Pixel Width Check",
     "Will My Page Title or Meta Description Get Cut Off in Google Search?",
     "Measure your title and meta description in pixels, the way the results page truncates them, and see where the "
     "cut falls.",
     "Google truncates titles at about 580 pixels (roughly 50 to 60 characters) and descriptions at about 920 pixels on "
     "desktop. Wide letters such as W and M use the space faster than i or l, so a 55-character title can still be cut; "
     "put the key phrase in the first 40 characters.",
     "seo_check", "Draft Title to Test (Optional)", {11, 10, 12, 7},
     "Titles wider than about 580 pixels are cut off with an ellipsis, hiding the words that earn the click. Short titles waste space and are the ones Google rewrites most often.",
     "Keep titles between 30 and 60 characters (under 580 px), put the primary keyword first, move the brand to the end, and keep meta descriptions between 70 and 155 characters.",
     "Enter page URL (e.g. example.com/pricing)", "Pricing Plans for Teams | Acme"},
    {"are-my-keywords-aligned-with-title-and-h1", kOnPage, "Keyword Alignment Grader",
     "Are My Page Keywords Aligned With My Title, H1, and Meta Description?",
     "Extract the most frequent phrases of your page's body copy and check whether your title, H1 and meta description "
     "use the same words.",
     "A page ranks and gets cited for what it consistently says. When the two- and three-word phrases that dominate the "
     "body copy also appear in the title, the H1 and the meta description, engines see one clear topic; when they "
     "differ, the page competes with itself and the title is often rewritten.",
     "seo_check", "Target Keyword Phrase (Optional)", {9, 11, 7, 19},
     "When the phrases your page repeats most are missing from its title and H1, search engines and AI models get mixed signals about its topic and rank it for weaker queries.",
     "Pick one target phrase per page, use it in the title, the H1 and the meta description, repeat it naturally in the first paragraph, and remove competing phrases that dilute the topic.",
     "Enter page URL (e.g. example.com/blog/post)", "technical seo audit"},
    {"why-is-google-rewriting-my-page-title", kOnPage, "Why Google Rewrites Titles",
     "Why Is Google Ignoring or Rewriting My Page Title?",
     "Check your title's length, duplication, keyword stuffing and agreement with the H1, the signals that make search "
     "engines replace it with their own.",
     "Google rewrites about 60% of titles that are too long, stuffed with keywords, duplicated across pages, or that "
     "disagree with the page's H1. A title of 50 to 60 characters that matches the H1 and names the page's main topic "
     "once is the one most often shown as written.",
     "seo_check", "Expected Primary Keyword (Optional)", {9, 10, 12, 19},
     "Google rewrites over 60% of titles that are too long, too short, stuffed with keywords or out of line with the H1. A rewritten title often drops the words you chose to win the click.",
     "Write a unique 30 to 60 character title per page, match it to the H1's topic, avoid repeated boilerplate across pages, and make sure the page is indexable with one clear canonical.",
     "Enter page URL (e.g. example.com/services)", "cloud cost management"},
    {"is-my-page-indexable", kOnPage, "Page Indexability Check", "Is My Page Indexable by Google and AI Search Engines?",
     "Check the status code, meta robots, X-Robots-Tag header, canonical link and robots.txt rules that decide whether "
     "your page can be indexed.",
     "A page is indexable when it answers HTTP 200, carries no noindex in its meta robots tag or X-Robots-Tag header, "
     "names itself (or nothing) as canonical, and is not disallowed in robots.txt. Any one of these signals set wrong "
     "removes the page from Google and AI search alike.",
     "seo_check", "Expected Canonical URL (Optional)", {13, 14, 1, 9},
     "A page that is not indexable cannot rank in Google or be cited by AI search, no matter how good it is. Accidental noindex tags and error statuses are among the costliest SEO mistakes.",
     "Return HTTP 200, remove noindex from meta robots and X-Robots-Tag headers on public pages, point the canonical at the page itself, and allow the path in robots.txt.",
     "Enter page URL (e.g. example.com/landing)", "https://example.com/landing"},
    {"does-my-url-have-a-redirect-chain", kRedirects, "Redirect Chain & Loop Tracer",
     "Does My URL Have a Redirect Chain or Redirect Loop?",
     "Follow every redirect hop of your URL with its status code and time, and find chains, loops and temporary "
     "redirects that should be permanent.",
     "Each redirect hop costs a round trip and some link equity; Googlebot follows at most 10 hops and many AI crawlers "
     "fewer. A URL should reach its final page in one 301 or 308; chains of three or more hops, 302s on permanent moves, "
     "and loops should be collapsed into a single rule.",
     "redirect_trace", "Target Server Format (Optional)", {14, 18, 12, 19},
     "Every extra redirect costs crawl budget and 100 ms or more of latency, and loops make a URL unreachable. Chains also leak link equity from old backlinks.",
     "Point every old URL directly at its final destination with one 301, update internal links to the final URL, and break loops by fixing the rule that sends the URL back to itself.",
     "Enter URL to trace (e.g. example.com/old-page)", "Nginx, Apache or Caddy"},
    {"check-http-to-https-www-redirects", kRedirects, "HTTP / HTTPS / WWW Canonical Check",
     "Does My http:// and www Redirect in a Single Hop to https://?",
     "Request the four variants of your domain (http and https, with and without www) and check that each reaches the "
     "same canonical address in one hop.",
     "All four host variants should end on one canonical origin, such as the bare domain over HTTPS, with a single "
     "301. When the http www variant first goes to https www and then to the bare domain, every visit and crawl pays two hops, and "
     "variants that answer 200 on their own split your ranking signals.",
     "canonical_variants", "Preferred Canonical Host (Optional)", {13, 12, 18, 19},
     "Four live variants of one site split links, duplicate every page in the index and confuse AI engines about which origin is canonical.",
     "Send http://, http://www and the non-preferred https host to your canonical HTTPS origin with one 301 each, and enable HSTS once every variant redirects cleanly.",
     "Enter bare domain (e.g. example.com)", "https://example.com"},
    {"does-my-page-have-broken-links", kRedirects, "Broken Links & Crawl Health",
     "Does My Website Have Broken Links or Crawl Errors?",
     "Crawl a sample of your site and list the links that answer 404, 5xx or time out, with the pages that link to "
     "them.",
     "Broken internal links waste crawl budget and send visitors and bots to dead ends. A healthy site has no internal "
     "links to 4xx or 5xx pages and fewer than 1% redirecting links; fix each broken link at its source page or redirect "
     "the missing URL to its closest live replacement.",
     "quick_grade", "Section Focus (Optional)", {19, 13, 16, 18},
     "Broken links waste crawl budget, strand link equity and send visitors and AI agents to dead ends; a site with many 4xx pages looks neglected to every engine that crawls it.",
     "Fix or remove internal links to 4xx pages, redirect removed URLs that still have backlinks to their closest replacement, and re-crawl after every release to catch new breaks.",
     "Enter your domain (e.g. example.com)", "/blog or /docs"},
    {"is-my-xml-sitemap-clean", kRedirects, "Clean XML Sitemap Audit",
     "Is My sitemap.xml Valid and Free of Redirecting or Noindex URLs?",
     "Read your sitemap, check that it parses, and find listed URLs that redirect, fail, are noindex or point their "
     "canonical elsewhere.",
     "A clean sitemap lists only canonical URLs that answer HTTP 200 and are indexable, at most 50,000 per file. URLs "
     "that redirect, return errors, or carry noindex teach search engines to distrust the file, so new pages listed in "
     "it are discovered more slowly.",
     "quick_grade", "Sitemap Path (Optional)", {12, 15, 5, 19},
     "A sitemap is a promise that every URL in it is canonical and indexable. Listing redirects, 404s or noindex pages teaches search engines to trust the sitemap less.",
     "List only canonical 200 pages that are indexable, remove redirected and noindex URLs, keep each file under 50,000 URLs, and reference the sitemap in robots.txt.",
     "Enter your domain (e.g. example.com)", "/sitemap.xml"},
    {"compare-website-seo-and-ai-readiness", kCompetitor, "Competitor SEO & AI Showdown",
     "How Does My Website's SEO and AI Readiness Compare to My Competitor?",
     "Grade your site and a competitor's side by side across the six technical SEO and AI search dimensions and see "
     "where each one wins.",
     "Comparing two sites on the same six dimensions (crawlability, on-page, architecture, performance, structured data "
     "and AI readiness) shows where a competitor earns its visibility. A gap of 10 points or more in one dimension is "
     "usually the quickest ranking and citation win to close.",
     "competitor_compare", "Competitor Domain (Required for Showdown)", {19, 20, 2, 6},
     "Rankings and AI citations are relative: the competitor with cleaner on-page signals, schema and an /llms.txt manifest is the one search and answer engines choose first.",
     "Close the biggest gaps first: fix the title and H1 alignment, add the schema types they have and you lack, publish /llms.txt, then re-run the comparison to confirm the lead.",
     "Enter your domain (e.g. example.com)", "competitor.com"},
    {"how-to-map-301-redirects-for-site-migration", kCompetitor, "301 Site Migration Mapper",
     "How Do I Map 301 Redirects When Redesigning or Migrating a Website?",
     "Trace your current URLs and get the redirect rules for your server or CDN that send each old address to its new "
     "one in a single hop.",
     "A migration keeps its rankings when every old URL answers one 301 to its closest new equivalent, not to the home "
     "page. Map URLs by path and content before launch, keep the rules for at least a year, and check that no new "
     "redirect lands on another redirect.",
     "redirect_trace", "Target Server / CDN Syntax", {13, 14, 15, 19},
     "A migration without a complete 301 map can lose 20 to 50% of organic traffic overnight, because old URLs with backlinks and rankings answer 404 instead of passing their value on.",
     "Map every old URL to its closest new page before launch, deploy one-hop 301 rules at the server or CDN, and crawl the old URL list after launch to catch chains and 404s.",
     "Enter current domain (e.g. example.com)", "Nginx, Cloudflare or Apache"},
    {"website-seo-and-ai-search-score", kCompetitor, "Overall SEO & AI Health Score",
     "What Is My Website's Technical SEO and AI Search Health Score?",
     "Crawl your site and grade it from 0 to 100 across six technical SEO and AI search dimensions, with the top issues "
     "to fix first.",
     "The score weighs six dimensions: crawl and indexability (25%), on-page and keywords (20%), architecture (15%), "
     "performance (15%), structured data (10%) and AI search readiness (15%). Sites above 88 (grade A) rarely have "
     "blocking issues; below 65 there is usually one critical fault to fix first.",
     "quick_grade", "Company or Project Name (Optional)", {17, 1, 5, 10},
     "One score across crawlability, indexability, on-page, content, links and AI readiness shows where the site stands and which pillar costs it the most traffic.",
     "Start with the lowest-scoring pillar, fix its critical findings first, then the warnings, and re-run the grade after each release to track progress toward an A.",
     "Enter your domain (e.g. example.com)", "Acme Inc."},
    {"how-to-audit-prospect-website-for-seo-pitch", kCompetitor, "Agency Prospect Teardown Audit",
     "How Do I Audit a Client or Prospect Website for an SEO Agency Pitch?",
     "Run a fast technical and AI search audit of a prospect's site and get the headline findings an agency pitch "
     "should open with.",
     "A strong pitch opens with three to five findings the prospect can verify in a minute: a blocked AI crawler, a "
     "noindexed key page, a redirect chain, a missing /llms.txt. Pair each with its business impact and the fix, and "
     "show the overall grade next to one competitor's.",
     "quick_grade", "Your Agency Name (Optional)", {17, 19, 1, 6},
     "A concrete, data-backed teardown wins more pitches than a generic proposal: prospects respond to their own broken links, weak titles and missing AI signals.",
     "Run the grade on the prospect's domain, lead with the three most costly findings, attach the shareable report, and propose a fix plan with a clear first-month scope.",
     "Enter prospect domain (e.g. prospect.com)", "Northwind Digital"},
};

// Builds the public table from kRows, one QuestionSpec per row. Within this file only
// QuestionTable calls it, so it runs once.
std::vector<QuestionSpec> BuildTable() {
  std::vector<QuestionSpec> table;
  // Iterating the array in order makes the table's order, and with it the hub's, identical to
  // kRows.
  for (const Row& row : kRows) {
    // The designators follow QuestionSpec's member order, which C++20 requires, not Row's order;
    // that is why ToolEngine comes last although engine sits in the middle of Row. RelatedSlugs is
    // left out, so it starts empty for the loop below to fill.
    QuestionSpec q{.Slug = row.slug,
                   .Category = row.category,
                   .ShortTitle = row.short_title,
                   .Question = row.question,
                   .MetaDescription = row.meta_description,
                   .DirectAnswer = row.direct_answer,
                   .WhyItMatters = row.why_it_matters,
                   .HowToFix = row.how_to_fix,
                   .PrimaryPlaceholder = row.primary_placeholder,
                   .ContextLabel = row.context_label,
                   .ContextPlaceholder = row.context_placeholder,
                   .ToolEngine = row.engine};
    // Turns the 1-based numbers into slugs, keeping their order. For example, the first row's {2,
    // 3, 5, 4} becomes why-is-perplexity-not-citing-my-website, is-cloudflare-blocking-ai-bots,
    // does-my-website-have-llms-txt and robots-txt-for-ai-search-engines.
    for (int n : row.related) q.RelatedSlugs.emplace_back(kRows[n - 1].slug);
    // Moving the finished spec avoids copying its strings and slug vector a second time.
    table.push_back(std::move(q));
  }
  return table;
}

}  // namespace

// Builds the table on first use. C++11 guarantees that a function-local static is initialised
// exactly once, even when several threads make the first call together. Later calls only return
// the reference, which stays valid until program exit.
const std::vector<QuestionSpec>& QuestionTable() {
  static const std::vector<QuestionSpec> kTable = BuildTable();
  return kTable;
}

// Uses the same once-only initialisation as QuestionTable. Its five entries are the kRows category
// constants converted to std::string, in the order in which the rows are grouped.
const std::vector<std::string>& QuestionCategories() {
  static const std::vector<std::string> kCategories = {kAIBots, kGrounding, kOnPage, kRedirects, kCompetitor};
  return kCategories;
}

// Finds a row from loosely written visitor text. Example: " /Is-My-Page-Indexable/ " is trimmed to
// "/Is-My-Page-Indexable/", loses its slashes to become "Is-My-Page-Indexable", and is lower-cased
// to "is-my-page-indexable", which matches the twelfth row. Trimming runs before the slashes are
// stripped, so white space between a slash and the slug stays in the key and the lookup fails.
std::optional<QuestionSpec> GetQuestionBySlug(std::string_view text) {
  // The key stays a view into the caller's text; nothing is copied until the lower-case slug is
  // built below.
  std::string_view key = core::TrimSpace(text);
  while (!key.empty() && key.front() == '/') key.remove_prefix(1);
  while (!key.empty() && key.back() == '/') key.remove_suffix(1);
  // All table slugs are lower case, so comparing after lower-casing makes the lookup
  // case-insensitive. Empty input, or input made only of slashes, ends as an empty slug that
  // matches no row.
  const std::string slug = core::ToLowerASCII(key);
  // A linear scan over the twenty rows; the slugs are all distinct, so at most one row can match.
  for (const QuestionSpec& q : QuestionTable()) {
    // Builds the optional from a const reference, which copies the row, so a caller may keep or
    // change it without touching the shared table.
    if (q.Slug == slug) return q;
  }
  // Reached when the normalised text equals no slug, which includes the empty case.
  return std::nullopt;
}

// Builds the JSON object for one row, field by field. The snake_case key names are written out
// here rather than taken from the member names, so renaming a member leaves the API's keys
// unchanged.
core::Json ToJson(const QuestionSpec& q) {
  core::Json j = core::Json::object();
  j["slug"] = q.Slug;
  j["category"] = q.Category;
  j["short_title"] = q.ShortTitle;
  j["question"] = q.Question;
  j["meta_description"] = q.MetaDescription;
  j["direct_answer"] = q.DirectAnswer;
  j["why_it_matters"] = q.WhyItMatters;
  j["how_to_fix"] = q.HowToFix;
  j["primary_placeholder"] = q.PrimaryPlaceholder;
  // These keys are dropped rather than sent as empty strings when a question has no second input.
  // Every row in kRows sets both, so all twenty entries carry them.
  if (!q.ContextLabel.empty()) j["context_label"] = q.ContextLabel;
  if (!q.ContextPlaceholder.empty()) j["context_placeholder"] = q.ContextPlaceholder;
  // Carries the row's engine name, such as "bot_parity", which tells a client which diagnostic
  // answers the question.
  j["tool_engine"] = q.ToolEngine;
  // The vector of strings becomes a JSON array holding the four related slugs in display order.
  j["related_slugs"] = q.RelatedSlugs;
  return j;
}

}  // namespace vantrel::web
