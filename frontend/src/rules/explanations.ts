// Why each audit rule matters and how to fix it, shown when an issue
// group is expanded. Looked up by the upper-cased rule ID.

export interface Explanation {
  impact: string;
  fix: string;
}

export const FALLBACK_EXPLANATION: Explanation = {
  impact: 'Architectural defect affecting search crawlability, indexation clarity, or AI answer engine extraction.',
  fix: 'Inspect the affected URLs below and update the underlying CMS template or routing rule.',
};

const E = (impact: string, fix: string): Explanation => ({ impact, fix });

export const EXPLANATIONS: Readonly<Record<string, Explanation>> = {
  STATUS_4XX: E(
    'Pages answering 4xx drop out of the index and waste every link that points at them.',
    'Restore the page or add a 301 redirect to its closest live equivalent, then update the links.',
  ),
  STATUS_5XX: E(
    'Server errors stop crawlers and answer engines outright; repeated ones slow the crawl of the whole site.',
    'Check the server and application logs for the failing route and fix the upstream error or time-out.',
  ),
  INTERNAL_LINK_TO_4XX: E(
    'Internal links to broken pages lead visitors and crawlers into dead ends and leak link equity.',
    'Point the link at the live page that replaced the target, or remove it from the template.',
  ),
  INTERNAL_LINK_TO_3XX: E(
    'Links to redirecting URLs cost an extra request per hop and dilute the signal sent to the final page.',
    'Replace the link target with the final URL the redirect lands on.',
  ),
  REDIRECT_CHAIN: E(
    'Each extra hop adds latency and crawlers may give up before reaching the final page.',
    'Redirect every old URL straight to its final destination in one hop.',
  ),
  REDIRECT_LOOP: E(
    'A redirect loop never resolves: the page is unreachable for users, crawlers and AI agents.',
    'Remove the circular rewrite rule so the URL ends at a page that answers 200.',
  ),
  TITLE_MISSING: E(
    'Without a title, search engines invent one and results show a weak, unbranded headline.',
    'Add a unique <title> of 30–60 characters describing the page’s main topic.',
  ),
  TITLE_TOO_SHORT: E(
    'Very short titles waste the most visible line of the search result and rarely match queries.',
    'Extend the title to 30–60 characters with the page’s topic and a qualifier.',
  ),
  TITLE_TOO_LONG: E(
    'Titles past about 60 characters are cut off in results, hiding the end of the message.',
    'Shorten the title to at most 60 characters, keeping the main keyword first.',
  ),
  TITLE_MULTIPLE: E(
    'Several <title> elements leave it to the search engine which one counts.',
    'Render exactly one <title> in the document head; remove duplicates added by plugins.',
  ),
  DUPLICATE_TITLE: E(
    'Pages sharing a title compete for the same queries and look like duplicates.',
    'Give each page a title with its own distinguishing detail (product, place, topic).',
  ),
  DESCRIPTION_MISSING: E(
    'Without a meta description the result snippet is pulled from arbitrary page text.',
    'Write a 70–160 character description summarising the page and inviting the click.',
  ),
  DESCRIPTION_TOO_LONG: E(
    'Descriptions over 160 characters are truncated in the result snippet.',
    'Trim the description to 160 characters, putting the key point first.',
  ),
  DESCRIPTION_TOO_SHORT: E(
    'Very short descriptions waste snippet space and are often replaced by the search engine.',
    'Expand the description to 70–160 characters with a concrete summary of the page.',
  ),
  DUPLICATE_DESCRIPTION: E(
    'Identical descriptions make distinct pages look interchangeable in results.',
    'Write a description per page, or generate one from page-specific fields in the template.',
  ),
  H1_MISSING: E(
    'The H1 is the main on-page heading; without it the topic of the page is less clear to crawlers and readers.',
    'Add one visible <h1> stating the page’s main topic.',
  ),
  H1_MULTIPLE: E(
    'Several H1 headings blur which one states the page’s topic.',
    'Keep one <h1> and turn the other headings into <h2> or lower.',
  ),
  DUPLICATE_H1: E(
    'Pages with the same H1 signal duplicate topics and compete with each other.',
    'Make each H1 specific to its page, for example with the product or location name.',
  ),
  CANONICAL_MISSING: E(
    'Without a canonical, URL variants (parameters, trailing slashes) can split ranking signals.',
    'Add <link rel="canonical"> with the page’s preferred absolute URL.',
  ),
  CANONICAL_MULTIPLE: E(
    'Conflicting canonical tags are ignored, leaving duplicate URLs unconsolidated.',
    'Output exactly one canonical tag; remove the one injected by a second plugin or template.',
  ),
  CANONICAL_EXTERNAL: E(
    'A canonical pointing to another host hands this page’s ranking to that site.',
    'Point the canonical at the page itself unless the content truly lives on the other host.',
  ),
  CANONICAL_LOOP: E(
    'Canonicals that point in a circle give search engines no preferred URL at all.',
    'Make every page in the cycle point at one final, self-canonical URL.',
  ),
  CANONICAL_NON_INDEXABLE: E(
    'A canonical target that is redirected, broken or noindexed cannot be indexed, so neither page ranks.',
    'Point the canonical at an indexable page answering 200.',
  ),
  ROBOTS_NOINDEX: E(
    'A noindex directive keeps the page out of search results and AI answers entirely.',
    'Remove the noindex from pages that should be found; keep it only on deliberate exclusions.',
  ),
  ROBOTS_NOFOLLOW: E(
    'A page-level nofollow stops crawlers from following any of the page’s links.',
    'Remove nofollow from the robots meta tag unless every link on the page must be ignored.',
  ),
  ROBOTS_TXT_BLOCKED: E(
    'URLs blocked by robots.txt cannot be fetched, so their content is invisible to crawlers and AI bots.',
    'Narrow the Disallow rule so it only covers paths that should stay private.',
  ),
  EXACT_DUPLICATE_CONTENT: E(
    'Identical pages split links and rankings, and search engines pick one at random.',
    'Consolidate the copies with 301 redirects or a canonical to the preferred URL.',
  ),
  NEAR_DUPLICATE_CONTENT: E(
    'Nearly identical pages look like thin variations and compete for the same queries.',
    'Merge overlapping pages or add distinct content; canonicalise the variants to the main one.',
  ),
  CONTENT_THIN: E(
    'Pages with little text give search engines and answer engines little to rank or quote.',
    'Add substantive, original content, or merge the page into a stronger one.',
  ),
  ORPHAN_PAGE: E(
    'Pages no internal link reaches are rarely crawled and receive no internal link equity.',
    'Link to the page from relevant hub or category pages and from the navigation where it fits.',
  ),
  SITEMAP_NON_INDEXABLE_URL: E(
    'Listing non-indexable URLs in the sitemap sends crawlers mixed signals and wastes crawl budget.',
    'Remove redirected, broken, noindexed and canonicalised URLs from the sitemap.',
  ),
  SITEMAP_ORPHAN_URL: E(
    'URLs found only in the sitemap lack internal links, so they carry little authority.',
    'Link these pages from the site’s navigation or content, or drop them from the sitemap.',
  ),
  SITEMAP_MISSING_INDEXABLE_URL: E(
    'Indexable pages missing from the sitemap may be discovered late or not at all.',
    'Generate the sitemap from the live list of indexable pages so every one is included.',
  ),
  SCHEMA_VALIDATION_ERROR: E(
    'Invalid structured data is ignored, losing rich results and clear facts for AI answers.',
    'Fix the reported properties so the JSON-LD matches the schema type’s required fields.',
  ),
  SCHEMA_INVALID_JSON: E(
    'A JSON-LD block that does not parse is discarded completely.',
    'Correct the JSON syntax (quotes, commas, brackets) and validate the block before publishing.',
  ),
  SLOW_RESPONSE: E(
    'Slow server answers hurt users, reduce how much a crawler fetches and can time out AI fetchers.',
    'Cache the page or speed up its slowest back-end queries until it answers well under a second.',
  ),
  OVERSIZED_PAGE: E(
    'Very large HTML is slow to download and parse, and may be cut off by crawlers.',
    'Remove inlined data and unused markup, and load heavy widgets on demand.',
  ),
  TITLE_PLACEHOLDER: E(
    'Placeholder titles such as "Untitled" or "Home" look unfinished and match no query.',
    'Replace the placeholder with a descriptive title written for the page.',
  ),
  TITLE_SINGLE_WORD: E(
    'A one-word title is too vague to rank for the queries the page answers.',
    'Write a descriptive title with the topic and a qualifier, for example the brand.',
  ),
  TITLE_H1_DUPLICATE: E(
    'A title identical to the H1 misses a chance to target a second phrasing of the topic.',
    'Keep the H1 for readers and word the title for the search result, with a different angle.',
  ),
  URL_UPPERCASE: E(
    'Upper-case letters in URLs create case variants that can be crawled as duplicates.',
    'Use lower-case URLs and redirect the mixed-case variants to them.',
  ),
  URL_UNDERSCORES: E(
    'Underscores do not separate words in URLs, so the words run together for search engines.',
    'Use hyphens between words and redirect the old underscore URLs.',
  ),
  URL_TOO_LONG: E(
    'Very long URLs are hard to share, get cut off in results and often carry tracking noise.',
    'Shorten the URL to its meaningful path and strip needless parameters.',
  ),
  HTML_LANG_MISSING: E(
    'Without a lang attribute, search engines and screen readers must guess the page’s language.',
    'Set <html lang="…"> to the language of the content, for example lang="en".',
  ),
  META_REFRESH: E(
    'Meta refresh redirects are slow, confuse users and pass signals less reliably than server redirects.',
    'Replace the meta refresh with a server-side 301 redirect.',
  ),
  IMAGE_ALT_MISSING: E(
    'Images without alt text are invisible to image search, screen readers and text-only AI fetchers.',
    'Add a short alt text describing each meaningful image; use alt="" for decoration.',
  ),
  IMAGE_ALT_TOO_LONG: E(
    'Very long alt texts read as keyword stuffing and tire screen-reader users.',
    'Cut the alt text to a concise description, about 100 characters at most.',
  ),
  ANCHOR_GENERIC: E(
    'Generic anchors like "click here" tell crawlers nothing about the linked page.',
    'Rewrite the link text to name the target’s topic.',
  ),
  SECURITY_HSTS_MISSING: E(
    'Without HSTS, browsers may still try plain HTTP first, exposing visitors to downgrade attacks.',
    'Send Strict-Transport-Security with a max-age of at least six months on HTTPS responses.',
  ),
  SECURITY_XCONTENT_MISSING: E(
    'Without X-Content-Type-Options, browsers may sniff content types and run uploaded files as scripts.',
    'Send the header X-Content-Type-Options: nosniff on every response.',
  ),
};

export function explain(ruleID: string): Explanation {
  return EXPLANATIONS[(ruleID || '').toUpperCase()] ?? FALLBACK_EXPLANATION;
}
