// The AI grounding pack: three files a site can publish so that AI answer
// engines learn the site from an authoritative source, all written from a
// stored crawl's nodes (nothing is fetched): a concise llms.txt, a long
// llms-full.txt digest of the most important pages, and an entity page in
// HTML naming the site, its topic areas and where the machine-readable
// files live. A page, here, is a node with status 200 that is indexable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "db/records.h"

namespace vantrel::audit {

// The domain used when the seed URL has no host.
inline constexpr std::string_view kExampleDomain = "example.com";

struct AIGroundingPack {
  std::string Domain;   // host of the seed URL, or kExampleDomain
  std::string BaseURL;  // scheme "://" host of the seed URL; the seed itself when it does not parse
  std::string LLMsTxt;
  std::string LLMsFullTxt;
  std::string EntityGroundingHTML;
};

core::Json ToJson(const AIGroundingPack& pack);

// Builds all three files for the crawl seeded at seed_url. Pure.
AIGroundingPack GenerateAIGroundingPack(std::string_view seed_url, const std::vector<db::CrawlNode>& nodes);

// Markdown digest of the first 50 pages by link score (highest first, then
// smaller depth): name, URL, headings, summary, word count and score of
// each. Page text is escaped for Markdown.
std::string GenerateLLMsFullTxt(std::string_view base_url, const std::vector<db::CrawlNode>& nodes);

// HTML entity page: who the site is (from the home node), its verticals
// (pages grouped by first path segment, "Core" first) and its
// machine-readable endpoints. Every text is HTML-escaped; the JSON-LD block
// escapes <, > and & as \u003c, \u003e, \u0026 so no text can end it.
std::string GenerateEntityGroundingHTML(std::string_view base_url, std::string_view domain,
                                        const std::vector<db::CrawlNode>& nodes);

}  // namespace vantrel::audit
