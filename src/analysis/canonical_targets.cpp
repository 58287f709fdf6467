/*
 * Finds pages whose canonical points at another URL and reports what the crawl saw at each target.
 * An index from both the fetched and the normalised URL to its node is built first. Each page
 * whose canonical points elsewhere is then looked up in that index without its fragment. The
 * target's status, indexability and own onward canonical are copied into the page's record, and
 * the first problem that holds is chosen. The result lists problem pages first, then sorts by URL,
 * and counts how many have a problem.
 */
#include "analysis/canonical_targets.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace vantrel::analysis {

namespace {

// Cuts at the first '#'; with none, find gives npos and substr(0, npos) keeps the whole string.
std::string_view WithoutFragment(std::string_view url) { return url.substr(0, url.find('#')); }

bool PointsElsewhere(const db::CrawlNode& n, std::string_view canonical) {
  // A canonical of only a fragment, such as "#top", becomes empty here and so never counts as
  // pointing elsewhere.
  canonical = WithoutFragment(canonical);
  return !canonical.empty() && canonical != n.URL && canonical != n.NormalizedURL;
}

}  // namespace

std::string URLHost(std::string_view url) {
  // A canonical without a scheme, such as "/page", yields "" and so never equals the host of an
  // absolute page URL.
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  std::string host(url);
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return host;
}

CanonicalSummary FindCanonicalisedPages(const std::vector<db::CrawlNode>& nodes) {
  // Keys are views into the nodes' own strings, so the map is only valid while nodes is unchanged;
  // emplace keeps the first node when two share a key.
  std::unordered_map<std::string_view, const db::CrawlNode*> byURL;
  for (const auto& n : nodes) {
    byURL.emplace(n.URL, &n);
    if (!n.NormalizedURL.empty()) byURL.emplace(n.NormalizedURL, &n);
  }
  CanonicalSummary out;
  for (const auto& n : nodes) {
    if (!PointsElsewhere(n, n.Canonical)) continue;
    CanonicalisedPage p{.URL = n.URL, .StatusCode = n.StatusCode, .Canonical = n.Canonical};
    // Looked up without the fragment, so a canonical of ".../a#x" finds the node for ".../a".
    const auto target = byURL.find(WithoutFragment(n.Canonical));
    if (target != byURL.end()) {
      const db::CrawlNode& t = *target->second;
      p.TargetCrawled = true;
      p.TargetStatus = t.StatusCode;
      p.TargetIndexable = t.IsIndexable;
      // Left empty when the target's canonical is itself or absent, which is what lets
      // "canonicalised" be chosen only for onward chains.
      if (PointsElsewhere(t, t.Canonical)) p.TargetCanonical = t.Canonical;
    }
    // Order decides the label: a crawled target answering 301 is "redirects" even when it is also
    // non-indexable; status 0 (no answer) falls to "error" because it is below 200.
    if (URLHost(n.Canonical) != URLHost(n.URL)) p.Problem = "external";
    else if (!p.TargetCrawled) p.Problem = "not_crawled";
    else if (p.TargetStatus >= 300 && p.TargetStatus < 400) p.Problem = "redirects";
    else if (p.TargetStatus < 200 || p.TargetStatus >= 400) p.Problem = "error";
    else if (!p.TargetCanonical.empty()) p.Problem = "canonicalised";
    else if (!p.TargetIndexable) p.Problem = "non_indexable";
    out.WithProblem += p.Problem.empty() ? 0 : 1;
    out.Pages.push_back(std::move(p));
  }
  std::sort(out.Pages.begin(), out.Pages.end(), [](const CanonicalisedPage& a, const CanonicalisedPage& b) {
    // A page with a problem sorts before one without; within each group URLs ascend.
    if (a.Problem.empty() != b.Problem.empty()) return !a.Problem.empty();
    return a.URL < b.URL;
  });
  return out;
}

core::Json ToJson(const CanonicalisedPage& p) {
  return {{"url", p.URL},
          {"status_code", p.StatusCode},
          {"canonical", p.Canonical},
          {"target_crawled", p.TargetCrawled},
          {"target_status", p.TargetStatus},
          {"target_indexable", p.TargetIndexable},
          {"target_canonical", p.TargetCanonical},
          {"problem", p.Problem}};
}

}  // namespace vantrel::analysis
