// XML sitemaps: discovery and reading after a crawl, the audit of what they
// list against what the crawl found, and a clean sitemap built from a
// stored crawl.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/link_results.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http_client.h"
#include "db/records.h"
#include "db/store.h"

namespace vantrel::crawler {

// Caps on what one discovery reads.
inline constexpr int kMaxSitemapDepth = 2;              // index, nested index, URL sets
inline constexpr size_t kMaxSitemapBytes = 15 << 20;    // per file, after decoding
inline constexpr size_t kMaxSitemapURLs = 50'000;       // listed URLs in all
inline constexpr int kMaxSitemapRedirects = 10;         // per file
inline constexpr const char* kSitemapUserAgent = "Vantrel/1.0 (+https://vantrel.app)";

// Elements are matched by local name, whatever their namespace.
struct XMLSitemap {
  std::string Loc;
};
struct XMLSitemapIndex {  // root "sitemapindex", children "sitemap"
  std::vector<XMLSitemap> Sitemaps;
};
struct XMLURL {
  std::string Loc;
};
struct XMLURLSet {  // root "urlset", children "url"
  std::vector<XMLURL> URLs;
};

// Malformed XML, or a root element of another name, is an error.
core::Result<XMLSitemapIndex> ParseSitemapIndex(std::string_view xml);
core::Result<XMLURLSet> ParseURLSet(std::string_view xml);

struct SitemapDiscovery {
  std::vector<std::string> URLs;   // listed page URLs, each once, in the order first read
  std::vector<std::string> Files;  // sitemap files fetched with status 200, in fetch order
  int FilesRequested = 0;          // requests made, answered or not
  // Why discovery stopped before reading every file it found: "" (it did
  // not), "file limit" or "time limit". URLs read until then are kept.
  std::string StoppedBy;
};

// Requests one discovery makes at most (robots.txt lines and nested
// indexes together), and how long it may take.
inline constexpr int kDefaultMaxSitemapFiles = 1000;
inline constexpr std::chrono::milliseconds kDefaultSitemapTimeLimit{60'000};

struct SitemapFetchOptions {
  int MaxFiles = kDefaultMaxSitemapFiles;
  std::chrono::milliseconds TimeLimit = kDefaultSitemapTimeLimit;
  // Basic-authentication credentials for a sitemap URL, or none.
  std::function<std::optional<std::pair<std::string, std::string>>(const std::string& url)> Credentials;
  // Runs before each request (a crawl waits for the host's rate limit
  // here); false stops discovery.
  std::function<bool(const core::Context& ctx, const std::string& url)> BeforeRequest;
  // Runs after each request with the number made so far (progress).
  std::function<void(int files_requested)> OnRequest;
  // Fetch only public addresses (see CrawlerConfig::PublicOnly).
  bool PublicOnly = false;
  // Read only files on the seed's own site (its host, with or without
  // "www."); other files an index or robots.txt names, and redirects that
  // leave the site, are skipped without a request.
  bool SameSiteOnly = false;
};

class SitemapEngine {
 public:
  explicit SitemapEngine(std::unique_ptr<core::HttpClient> client, SitemapFetchOptions options = {})
      : client_(std::move(client)), options_(std::move(options)) {}

  // Reads the sitemaps named in robots.txt, or else the two default files at
  // the seed's root, following sitemap indexes down to the depth cap, until
  // the file or time limit of the options. Only a seed URL that cannot be
  // parsed is an error: files that fail to fetch, decode or parse are
  // skipped.
  core::Result<SitemapDiscovery> DiscoverAndParse(const core::Context& ctx, std::string_view seed_url,
                                                  const std::vector<std::string>& robots_sitemaps);

 private:
  struct Walk;
  void fetchRecursive(const core::Context& ctx, const std::string& url, int depth, Walk& walk);

  std::unique_ptr<core::HttpClient> client_;
  SitemapFetchOptions options_;
};

// An engine with a plain client: 10-second time-out, redirects followed,
// bodies capped at kMaxSitemapBytes; requests carry the credentials the
// options give for their URL (a crawl of a site behind a login passes its
// own, so the site's sitemaps are read like its pages).
std::unique_ptr<SitemapEngine> NewSitemapEngine(SitemapFetchOptions options = {});

// Findings about listed URLs that are broken, non-indexable or unlinked,
// and about indexable linked pages that no sitemap lists. Nothing when no
// sitemap was fetched and nothing is listed.
std::vector<db::AuditIssue> AuditSitemapVsCrawl(std::string_view crawl_id, const std::vector<std::string>& listed_urls,
                                                bool sitemap_fetched, const std::vector<db::CrawlNode>& nodes,
                                                const audit::LinkResults& link_results);

// A sitemap of the crawl's indexable, self-canonical pages with status 200,
// each with a priority from its depth and link score, highest first.
core::Result<std::string> GenerateCleanSitemapXML(const core::Context& ctx, db::Store* store,
                                                  const std::string& crawl_id);

}  // namespace vantrel::crawler
