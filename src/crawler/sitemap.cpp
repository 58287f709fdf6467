/*
 * Fetches and reads a site's XML sitemaps depth-first. DiscoverAndParse picks the starting files
 * and sets up a time-limited context. fetchRecursive then requests each file, follows same-site
 * redirects by hand and unpacks gzip. It either recurses into an index's children or records a URL
 * set's entries. One Walk carries the seed, the tried and listed URLs and the result through every
 * call, so a file named twice is requested once and the listed-URL cap applies to the whole
 * discovery.
 */
#include "crawler/sitemap.h"

#include <unordered_set>

#include "core/strings.h"
#include "core/url.h"
#include "crawler/gunzip.h"
#include "crawler/normalizer.h"

namespace vantrel::crawler {

// State shared by every file of one discovery.
struct SitemapEngine::Walk {
  core::URL seed;
  // Every file URL attempted, including redirect targets; a second mention of the same URL, or a
  // redirect loop, ends at the insert check.
  std::unordered_set<std::string> tried;
  // Page URLs already recorded; it removes duplicates from result.URLs and is the count checked
  // against kMaxSitemapURLs.
  std::unordered_set<std::string> listed;
  SitemapDiscovery result;
};

std::unique_ptr<SitemapEngine> NewSitemapEngine(SitemapFetchOptions options) {
  core::HttpClientOptions client_options;
  client_options.timeout = std::chrono::seconds(10);
  // A walk kept to one site follows redirects itself, to check each hop.
  client_options.max_redirects = options.SameSiteOnly ? 0 : kMaxSitemapRedirects;
  client_options.max_body_bytes = kMaxSitemapBytes;
  client_options.public_only = options.PublicOnly;
  return std::make_unique<SitemapEngine>(std::make_unique<core::HttpClient>(client_options), std::move(options));
}

core::Result<SitemapDiscovery> SitemapEngine::DiscoverAndParse(const core::Context& ctx, std::string_view seed_url,
                                                               const std::vector<std::string>& robots_sitemaps) {
  auto seed = core::ParseURL(seed_url);
  if (!seed) return core::Fail(seed.error());
  const std::string root = seed->scheme + "://" + seed->HostPort();
  std::vector<std::string> candidates = robots_sitemaps;
  // Without robots.txt entries, the two conventional names at the seed's scheme, host and port are
  // tried.
  if (candidates.empty()) candidates = {root + "/sitemap.xml", root + "/sitemap_index.xml"};
  Walk walk;
  walk.seed = *seed;
  // The time limit ends requests in flight too; files read by then count.
  auto [limited, cancel] = core::WithTimeout(ctx, options_.TimeLimit);
  for (const std::string& url : candidates) fetchRecursive(limited, url, 0, walk);
  // Only when the time limit, not the caller's own context, ended the walk and no file limit was
  // set first.
  if (walk.result.StoppedBy.empty() && limited.Done() && !ctx.Done()) walk.result.StoppedBy = "time limit";
  cancel();
  return std::move(walk.result);
}

void SitemapEngine::fetchRecursive(const core::Context& ctx, const std::string& url, int depth, Walk& walk) {
  if (depth > kMaxSitemapDepth || walk.listed.size() >= kMaxSitemapURLs || ctx.Done()) return;
  if (options_.SameSiteOnly && !IsInternalURL(url, &walk.seed, false)) return;
  if (!walk.result.StoppedBy.empty() || !walk.tried.insert(url).second) return;
  // FilesRequested counts requests already made, so with MaxFiles 1000 the 1001st new URL sets
  // "file limit" without a request, and later calls return at the check above.
  if (walk.result.FilesRequested >= options_.MaxFiles) {
    walk.result.StoppedBy = "file limit";
    return;
  }
  if (options_.BeforeRequest && !options_.BeforeRequest(ctx, url)) return;

  core::HttpRequest req;
  req.url = url;
  req.headers.Add("User-Agent", kSitemapUserAgent);
  if (options_.Credentials) req.basic_auth = options_.Credentials(url);
  auto resp = client_->Do(ctx, req);
  // Counted whether or not the request succeeded, so failed fetches also use up MaxFiles.
  ++walk.result.FilesRequested;
  if (options_.OnRequest) options_.OnRequest(walk.result.FilesRequested);
  if (resp && options_.SameSiteOnly && resp->status_code >= 300 && resp->status_code < 400) {
    // Each hop is a request of its own and must stay on the site.
    const std::string location = resp->headers.Get("Location");
    if (auto from = core::ParseURL(url); from && !location.empty()) {
      // A hop keeps the same depth, so it does not use up the index-depth allowance, but it passes
      // the site, tried and limit checks again.
      if (auto to = core::ResolveURL(*from, location)) fetchRecursive(ctx, to->String(), depth, walk);
    }
    return;
  }
  if (!resp || resp->status_code != 200) return;
  walk.result.Files.push_back(url);

  // Compressed files are named so or say so in their type; a transfer
  // encoding has already been undone by the client.
  std::string body = std::move(resp->body);
  const bool gzipped = core::ToLowerASCII(url).ends_with(".gz") ||
                       core::ToLowerASCII(resp->headers.Get("Content-Type")).find("gzip") != std::string::npos;
  if (gzipped) {
    auto decoded = GunzipLimited(body, kMaxSitemapBytes);
    if (!decoded) return;
    body = std::move(*decoded);
  } else if (body.size() > kMaxSitemapBytes) {
    body.resize(kMaxSitemapBytes);
  }

  // A body counts as an index only if it parses as one with at least one child; otherwise it is
  // tried as a URL set.
  if (auto index = ParseSitemapIndex(body); index && !index->Sitemaps.empty()) {
    for (const XMLSitemap& child : index->Sitemaps) {
      std::string loc(core::TrimSpace(child.Loc));
      if (!loc.empty()) fetchRecursive(ctx, loc, depth + 1, walk);
    }
    return;
  }
  auto set = ParseURLSet(body);
  if (!set) return;
  for (const XMLURL& entry : set->URLs) {
    std::string loc(core::TrimSpace(entry.Loc));
    if (loc.empty()) continue;
    // Stops mid-file at the cap; the check at the top of each call then ends the rest of the walk.
    if (walk.listed.insert(loc).second) walk.result.URLs.push_back(std::move(loc));
    if (walk.listed.size() >= kMaxSitemapURLs) return;
  }
}

}  // namespace vantrel::crawler
