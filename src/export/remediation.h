// Redirect remediation files: every redirect a crawl recorded, followed to
// its final destination (FlattenRedirectChains), and written as deployable
// rules for five hosting stacks: a Next.js redirect module, vercel.json, a
// Netlify _redirects file, nginx rewrites and a Cloudflare bulk-redirect CSV.
//
// The URLs come from crawled sites, so every text here treats them as
// outside input. Whatever bytes a path holds, each generated file stays
// valid in its own syntax and a rule matches only the one path it names:
// - Next.js and Vercel: in sources, the pattern characters ( ) { } : * + ?
//   and the backslash are escaped with a backslash; in destinations they are
//   percent-encoded (destinations are patterns there too).
// - Netlify: in both fields white space and control bytes are
//   percent-encoded (they would end a field or the line), and so are ':' and
//   '*' (placeholders and splats).
// - nginx: the source regex matches the decoded request path nginx compares
//   against; regex metacharacters are escaped with a backslash, and any byte
//   that could end a directive or a word (white space, control bytes, ';',
//   '{', '}', quotes, '\', '#', '$') or is not ASCII is written as \xHH. In
//   the replacement such bytes, and '$' (variables), are percent-encoded.
// - All path files skip, with a comment line where the format has comments,
//   an entry whose source or destination is not a path beginning with "/",
//   and one whose destination begins with "//" (another host for a browser).
//   The rule is skipped rather than guessed.
// - Both CSV texts guard against spreadsheet formulas (core/csv.h).
//
// All functions are pure and safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "db/records.h"

namespace vantrel::exports {

struct FlattenedRedirect {
  std::string SourceURL;
  std::string DestinationURL;  // the chain's last URL
  std::string SourcePath;      // extractURLPath(SourceURL)
  std::string DestPath;        // extractURLPath(DestinationURL)
  int HopCount = 0;            // redirects from source to destination
  std::vector<std::string> Chain;  // source to destination, both included
  bool IsLoop = false;             // the chain came back to a URL it had visited
};

struct RemediationPackage {
  int TotalChainsFlattened = 0;  // entries with HopCount above 1
  std::vector<FlattenedRedirect> Redirects;
  std::string NextJS;
  std::string Vercel;
  std::string Netlify;
  std::string Nginx;
  std::string CloudflareCSV;
};

// Keys source_url, destination_url, source_path, dest_path, hop_count,
// chain, is_loop; the package: total_chains_flattened, redirects, next_js,
// vercel, netlify, nginx, cloudflare_csv. Lists are arrays, never null.
core::Json ToJson(const FlattenedRedirect& r);
core::Json ToJson(const RemediationPackage& p);

// A walk from one source stops after this many redirects.
inline constexpr int kMaxRedirectSteps = 20;

// The path form of a URL: when it parses and has a non-empty path, that
// (escaped) path, with "?" and the raw query when there is one; otherwise
// the text itself when it begins with "/"; otherwise "/".
std::string extractURLPath(std::string_view url);

// Reads the edges whose Rel is exactly "redirect" (a later edge from the
// same source replaces an earlier one) and follows each source to the end
// of its chain, at most kMaxRedirectSteps redirects. A chain that comes back
// to a URL it visited gives one loop entry for its starting source; any
// other chain gives an entry for every URL on it but the last that has none
// yet. Sources are walked in the order of their first edge, so the result
// is the same for the same edges. Sorted by HopCount, highest first, then
// SourceURL in byte order.
std::vector<FlattenedRedirect> FlattenRedirectChains(const std::vector<db::CrawlEdge>& edges);

// The generators keep the input order and skip loops and entries whose
// source equals their destination (the path forms for the four path files,
// the full URLs for the Cloudflare CSV).
std::string GenerateNextJSRedirects(const std::vector<FlattenedRedirect>& redirects);
std::string GenerateVercelRedirects(const std::vector<FlattenedRedirect>& redirects);
std::string GenerateNetlifyRedirects(const std::vector<FlattenedRedirect>& redirects);
std::string GenerateNginxRewrites(const std::vector<FlattenedRedirect>& redirects);
std::string GenerateCloudflareRedirectsCSV(const std::vector<FlattenedRedirect>& redirects);

// Flattens the edges and fills the package with every entry and the five
// texts written from all of them (single-hop entries included).
RemediationPackage GenerateAllRemediations(const std::vector<db::CrawlEdge>& edges);

}  // namespace vantrel::exports
