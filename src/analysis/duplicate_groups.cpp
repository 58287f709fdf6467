/*
 * Groups a crawl's eligible pages first into exact-duplicate groups by content hash, then into
 * near-duplicate groups among the pages left over, by fingerprint distance. The exact pass records
 * every grouped URL so that the near pass skips it. Near pairs reported by audit::VisitNearPairs
 * are joined with a union-find over candidate indexes, so pages linked only through a chain still
 * end up in one group. Each group's pages are then sorted, the groups are sorted, and the per-kind
 * counts are totalled last, from the final list.
 */
#include "analysis/duplicate_groups.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "audit/near_duplicates.h"

namespace vantrel::analysis {

namespace {

bool Eligible(const db::CrawlNode& n) {
  return n.IsIndexable && n.StatusCode == 200 && n.VisibleWordCount >= kDuplicateMinWords;
}

DuplicateMember Member(const db::CrawlNode& n) {
  return {.URL = n.URL, .Title = n.Title, .Words = n.VisibleWordCount, .LinkScore = n.LinkScore};
}

void SortPages(DuplicateGroup& g) {
  std::sort(g.Pages.begin(), g.Pages.end(), [](const DuplicateMember& a, const DuplicateMember& b) {
    if (a.LinkScore != b.LinkScore) return a.LinkScore > b.LinkScore;
    return a.URL < b.URL;
  });
}

}  // namespace

DuplicateSummary FindDuplicateGroups(const std::vector<db::CrawlNode>& nodes) {
  DuplicateSummary out;
  std::unordered_map<std::string, std::vector<const db::CrawlNode*>> byHash;
  for (const auto& n : nodes) {
    // A page with no content hash cannot form an exact group, so it is left out here but can still
    // join a near group.
    if (Eligible(n) && !n.ContentHash.empty()) byHash[n.ContentHash].push_back(&n);
  }
  std::unordered_map<std::string, bool> inExact;
  for (auto& [hash, pages] : byHash) {
    if (pages.size() < 2) continue;
    DuplicateGroup g{.Exact = true, .ContentHash = hash};
    for (const auto* p : pages) {
      g.Pages.push_back(Member(*p));
      inExact[p->URL] = true;
    }
    SortPages(g);
    out.Groups.push_back(std::move(g));
  }

  std::vector<const db::CrawlNode*> candidates;
  std::vector<uint64_t> prints;
  for (const auto& n : nodes) {
    // A zero fingerprint is treated as absent, and pages already in an exact group are never
    // offered to the near pass.
    if (!Eligible(n) || n.SimHash == 0 || inExact.contains(n.URL)) continue;
    candidates.push_back(&n);
    prints.push_back(static_cast<uint64_t>(n.SimHash));
  }
  // Union-find over candidate indexes: each candidate starts as its own root.
  std::vector<uint32_t> parent(candidates.size());
  std::iota(parent.begin(), parent.end(), 0u);
  auto find = [&](uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  std::vector<int> linkDistance(candidates.size(), -1);  // the largest distance of a pair touching the page
  audit::VisitNearPairs(prints, audit::kNearDuplicateMaxDistance, [&](const audit::NearPair& p) {
    linkDistance[p.first] = std::max(linkDistance[p.first], p.distance);
    linkDistance[p.second] = std::max(linkDistance[p.second], p.distance);
    const uint32_t a = find(p.first), b = find(p.second);
    // The smaller root always wins, so a group's root is its lowest candidate index; for pairs
    // (2,5) then (5,7), 5 points to 2, and then 7 points to find(5) = 2.
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  });
  std::unordered_map<uint32_t, DuplicateGroup> near;
  for (uint32_t i = 0; i < candidates.size(); ++i) {
    // A candidate with no pair within the distance stays out of every group, so each near group
    // holds at least the two pages of a pair.
    if (linkDistance[i] < 0) continue;
    // Since every pair touches two members of the same group, the largest per-page distance in a
    // group equals the largest pair distance linking it.
    DuplicateGroup& g = near[find(i)];
    g.MaxDistance = std::max(g.MaxDistance, linkDistance[i]);
    g.Pages.push_back(Member(*candidates[i]));
  }
  for (auto& [root, g] : near) {
    SortPages(g);
    out.Groups.push_back(std::move(g));
  }

  auto firstURL = [](const DuplicateGroup& g) {
    std::string m = g.Pages.front().URL;
    for (const auto& p : g.Pages) m = std::min(m, p.URL);
    return m;
  };
  // The near groups came out of hash maps in no set order; this sort puts larger groups first,
  // exact before near at equal size, then the group with the smaller lowest URL.
  std::sort(out.Groups.begin(), out.Groups.end(), [&](const DuplicateGroup& a, const DuplicateGroup& b) {
    if (a.Pages.size() != b.Pages.size()) return a.Pages.size() > b.Pages.size();
    if (a.Exact != b.Exact) return a.Exact;
    return firstURL(a) < firstURL(b);
  });
  for (const auto& g : out.Groups) {
    (g.Exact ? out.ExactGroups : out.NearGroups) += 1;
    (g.Exact ? out.ExactPages : out.NearPages) += static_cast<int64_t>(g.Pages.size());
  }
  return out;
}

// Near groups carry an empty content_hash, and exact groups a max_distance of 0.
core::Json ToJson(const DuplicateGroup& g) {
  core::Json pages = core::Json::array();
  for (const auto& p : g.Pages) {
    pages.push_back({{"url", p.URL}, {"title", p.Title}, {"words", p.Words}, {"link_score", p.LinkScore}});
  }
  return {{"kind", g.Exact ? "exact" : "near"},
          {"content_hash", g.ContentHash},
          {"max_distance", g.MaxDistance},
          {"pages", std::move(pages)}};
}

}  // namespace vantrel::analysis
