// Migration redirect mapping: for every URL of an old crawl, the best URL of
// a new crawl to send it to with a permanent redirect, with a confidence and
// the method that found it (same path, same content hash, near-identical
// content fingerprint, similar URL slug, similar title); and the server
// configuration files written from that map.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "db/records.h"

namespace vantrel::analysis {

namespace MatchMethod {
inline constexpr const char* kExactPath = "EXACT_PATH";
inline constexpr const char* kContentHash = "CONTENT_HASH";
inline constexpr const char* kSimHash = "SIMHASH";
inline constexpr const char* kSlugSimilarity = "SLUG_SIMILARITY";
inline constexpr const char* kTitleSimilarity = "TITLE_SIMILARITY";
}  // namespace MatchMethod

// Lowest confidence of a match that is written as a redirect.
inline constexpr double kMinRedirectConfidence = 0.5;

struct RedirectRule {
  std::string SourceURL;   // old node's normalized URL
  std::string SourcePath;  // its path without one trailing "/"; "/" when that is empty
  std::string TargetURL;   // matched new node's normalized URL
  std::string TargetPath;  // its path as parsed; "/" when empty
  double Confidence = 0;   // 0.5 to 1
  std::string MatchMethod;
};

struct MigrationMapResult {
  std::string OldCrawlID;
  std::string NewCrawlID;
  int64_t TotalOldURLs = 0;
  int64_t TotalNewURLs = 0;
  int64_t MappedURLs = 0;
  int64_t UnmappedURLs = 0;
  double AverageConfidence = 0;  // mean of the rules' confidences; 0 without rules
  std::vector<RedirectRule> Rules;   // in old-node order
  std::vector<std::string> Unmapped; // old normalized URLs without a match
};

core::Json ToJson(const RedirectRule& r);
// "rules" and "unmapped" are always arrays.
core::Json ToJson(const MigrationMapResult& r);

// Maps every page of the old site to its best page of the new one. Only
// the sites' own HTML pages that answered 2xx take part, on either side:
// checks of external links, redirects, errors, failed fetches and files
// are neither mapped nor targets, so an old page removed from the new site
// (now 404) finds no match by its own path and is listed as unmapped
// unless another method finds its new home. Old URLs that do not parse are
// left out; an old URL whose best match is the very same URL needs no
// redirect and is left out too. The totals count every node passed in.
// Methods are tried in the order EXACT_PATH (1.0), CONTENT_HASH (0.99),
// SIMHASH (1 - d/64 for d <= 4 differing bits), SLUG_SIMILARITY (0.9 x
// Jaccard of slug tokens, similarity >= 0.6), TITLE_SIMILARITY (0.85 x
// Jaccard of title tokens, similarity >= 0.65), each only while the best so
// far is below its gate (1.0, 0.95, 0.85, 0.75); among equal confidences the
// earliest new node wins. The similarity methods search indexes (fingerprint
// blocks, an inverted token index with prefix filtering) that give exactly
// the result of comparing every old URL with every new one. Never fails.
MigrationMapResult MapMigrationRedirects(std::string_view old_crawl_id, std::string_view new_crawl_id,
                                         const std::vector<db::CrawlNode>& old_nodes,
                                         const std::vector<db::CrawlNode>& new_nodes);

// The same map found by comparing every old node with every new one:
// quadratic, kept as the reference the indexed search is checked against.
MigrationMapResult MapMigrationRedirectsExhaustive(std::string_view old_crawl_id, std::string_view new_crawl_id,
                                                   const std::vector<db::CrawlNode>& old_nodes,
                                                   const std::vector<db::CrawlNode>& new_nodes);

// Slug tokens of a path: "/" stripped from both ends, one trailing ".html",
// ".htm" and ".php" dropped (in that order), split at "/", "-" and "_",
// each piece trimmed and lower-cased, pieces of 2 or more bytes kept.
// Sorted and without repeats.
std::vector<std::string> extractSlugTokens(std::string_view path);

// Title tokens: lower-cased, split at white space, non-alphanumeric ASCII
// characters stripped from both ends of each piece, pieces of 3 or more
// bytes kept. Sorted and without repeats.
std::vector<std::string> tokenizeString(std::string_view title);

// Server rule files written from a map, rules in map order. Paths from the
// crawl are escaped so that none can end its directive or pattern: regular
// expression characters of a source path are escaped, bytes that would end
// a token or a line are written as escapes, and an entry that cannot be
// written safely (control characters, invalid UTF-8) becomes a comment
// line saying why it was left out. generated_at is the banner's time.
std::string GenerateNginxRedirects(const MigrationMapResult& m, core::Time generated_at = core::Time::Now());
std::string GenerateCaddyRedirects(const MigrationMapResult& m, core::Time generated_at = core::Time::Now());
std::string GenerateApacheHtaccess(const MigrationMapResult& m, core::Time generated_at = core::Time::Now());
// Bulk-redirect CSV (RFC 4180 quoting) of the rules' full URLs; no banner.
std::string GenerateCloudflareCSV(const MigrationMapResult& m);

}  // namespace vantrel::analysis
