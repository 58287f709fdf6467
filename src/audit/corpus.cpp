/*
 * Runs the site-wide audit over a finished crawl: each Report step scans the nodes or the edge
 * table and passes its findings to one Sink, which stamps them with the crawl ID and a single
 * creation time and hands them to the caller in chunks. A URLLookup built once maps edge targets
 * and canonicals back to crawled nodes, trying the exact URL before its loose match key.
 * Exact-duplicate grouping runs before the near-duplicate scan and gives it the set of pages
 * already reported as exact copies, so no page gets both findings.
 */
#include "audit/corpus.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "audit/findings.h"
#include "audit/near_duplicates.h"
#include "audit/page_rules.h"
#include "audit/text.h"
#include "audit/url_key.h"
#include "core/hash.h"
#include "core/strings.h"
#include "core/time.h"

namespace vantrel::audit {
namespace {

// Pages with fewer visible words than this are left out of both the exact and the near-duplicate
// content checks.
constexpr int64_t kMinContentWords = 30;
// A redirect path is followed for at most this many hops; a longer path without a repeated URL
// stops here and is reported as a chain.
constexpr int kMaxRedirectHops = 15;

// Only indexable pages answering 200 take part in the duplicate, near-duplicate and orphan checks.
bool Eligible(const db::CrawlNode& n) { return n.IsIndexable && n.StatusCode == 200; }

// Collects findings that all share one crawl ID and creation time and hands
// them on in chunks, so a large crawl never holds all of them at once.
class Sink {
 public:
  // A chunk of zero is raised to one. out_ is kept by reference, so the callback must outlive the
  // sink.
  Sink(std::string_view crawl_id, core::Time now, const FindingsOut& out, size_t chunk)
      : crawl_id_(crawl_id), now_(now), out_(out), chunk_(std::max<size_t>(1, chunk)) {}

  void Add(std::string_view url, const char* category, const char* severity, const char* rule_id,
           std::string message, std::string details) {
    // A one-entry FindingList builds the finding with this sink's crawl ID, the URL and the shared
    // time; its single entry is moved out.
    FindingList one(crawl_id_, url, now_);
    one.Add(category, severity, rule_id, std::move(message), std::move(details));
    issues_.push_back(one.Take().front());
    // Handing on at chunk size keeps at most chunk findings held at any moment.
    if (issues_.size() >= chunk_) Flush();
  }
  // A finding made elsewhere joins this audit's crawl ID and time.
  void Append(db::AuditIssue issue) {
    issue.CrawlID = crawl_id_;
    issue.CreatedAt = now_;
    issues_.push_back(std::move(issue));
    if (issues_.size() >= chunk_) Flush();
  }
  void Flush() {
    if (issues_.empty()) return;
    // The vector is moved to the receiver; clear() then leaves the moved-from vector empty for the
    // next chunk.
    out_(std::move(issues_));
    issues_.clear();
  }

 private:
  std::string crawl_id_;
  core::Time now_;
  const FindingsOut& out_;
  size_t chunk_;
  std::vector<db::AuditIssue> issues_;
};

// Nodes under their normalized URL and under both loose keys; a later node
// replaces an earlier one under the same key. Only the keys' hashes are
// held (a large crawl has three keys per page): a lookup checks the
// candidates under its hash, latest first, against their keys.
class URLLookup {
 public:
  // Three entries per node, so the node count must fit the uint32_t indexes. The nodes vector is
  // held by reference and must outlive the lookup.
  explicit URLLookup(const std::vector<db::CrawlNode>& nodes) : nodes_(nodes) {
    entries_.reserve(nodes.size() * 3);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
      const db::CrawlNode& n = nodes[i];
      entries_.push_back({core::XXH64Of(n.NormalizedURL), i});
      entries_.push_back({core::XXH64Of(URLMatchKey(n.URL)), i});
      entries_.push_back({core::XXH64Of(URLMatchKey(n.NormalizedURL)), i});
    }
    // Sorting by hash, then node index, puts the candidates for one hash in one contiguous run in
    // node order, which find walks backwards.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.hash != b.hash ? a.hash < b.hash : a.node < b.node;
    });
  }
  // The URL as given is tried first, so an exact match wins over a match on its URLMatchKey.
  const db::CrawlNode* Find(const std::string& url) const {
    if (const db::CrawlNode* node = find(url)) return node;
    return find(URLMatchKey(url));
  }

 private:
  struct Entry {
    uint64_t hash;
    uint32_t node;
  };

  const db::CrawlNode* find(std::string_view key) const {
    const uint64_t hash = core::XXH64Of(key);
    auto first = std::lower_bound(entries_.begin(), entries_.end(), hash,
                                  [](const Entry& e, uint64_t h) { return e.hash < h; });
    // Walks the run of equal hashes from its end, so the highest node index, the latest node, is
    // checked first. A hash match alone is not enough: one of the node's actual keys must equal
    // the key, so a hash collision never returns the wrong node.
    for (auto it = std::upper_bound(first, entries_.end(), hash, [](uint64_t h, const Entry& e) { return h < e.hash; });
         it != first;) {
      const db::CrawlNode& n = nodes_[(--it)->node];
      if (n.NormalizedURL == key || URLMatchKey(n.URL) == key || URLMatchKey(n.NormalizedURL) == key) return &n;
    }
    return nullptr;
  }

  const std::vector<db::CrawlNode>& nodes_;
  std::vector<Entry> entries_;
};

// Groups of two or more pages sharing a key, in order of their first page,
// pages in node order.
using PageGroups = std::vector<std::vector<const db::CrawlNode*>>;

enum class GroupKind { kTitle, kDescription, kH1, kContent };

void ReportGroups(const PageGroups& groups, GroupKind kind, Sink& sink,
                  std::unordered_set<std::string>* exact_duplicates) {
  for (const auto& group : groups) {
    const auto size = static_cast<int64_t>(group.size());
    for (const db::CrawlNode* page : group) {
      // A group holds two or more pages, so group[1] exists; each page names the group's first
      // page as its partner, or the second when it is the first, comparing by URL.
      const db::CrawlNode* other = group[0]->URL == page->URL ? group[1] : group[0];
      switch (kind) {
        case GroupKind::kTitle:
          sink.Add(page->URL, db::IssueCategory::kMetadata, db::IssueSeverity::kWarning, "DUPLICATE_TITLE",
                   fmt::format("Duplicate <title> tag shared across {} pages", size),
                   fmt::format("Title {} shared with {} and {} other page(s)", core::Quote(page->Title),
                               other->URL, size - 1));
          break;
        case GroupKind::kDescription:
          sink.Add(page->URL, db::IssueCategory::kMetadata, db::IssueSeverity::kInfo, "DUPLICATE_DESCRIPTION",
                   fmt::format("Duplicate meta description shared across {} pages", size),
                   fmt::format("Description shared with {} and {} other page(s)", other->URL, size - 1));
          break;
        case GroupKind::kH1:
          sink.Add(page->URL, db::IssueCategory::kMetadata, db::IssueSeverity::kWarning, "DUPLICATE_H1",
                   fmt::format("Duplicate <h1> heading shared across {} pages", size),
                   fmt::format("Heading {} shared with {} and {} other page(s)", core::Quote(page->H1), other->URL,
                               size - 1));
          break;
        case GroupKind::kContent:
          sink.Add(page->URL, db::IssueCategory::kMetadata, db::IssueSeverity::kWarning, "EXACT_DUPLICATE_CONTENT",
                   fmt::format("Exact duplicate content shared across {} pages", size),
                   fmt::format("Identical content hash {} shared with {}", page->ContentHash, other->URL));
          // Only the content kind is given a non-null set; it records exact copies so the
          // near-duplicate scan skips them.
          exact_duplicates->insert(page->URL);
          break;
      }
    }
  }
}

// Groups of eligible pages by one key, built and reported one kind at a
// time. Only a hash of each page's key is held while grouping (a large
// crawl has one key per page and few groups); pages under one hash are
// then split by their actual keys, so unequal keys never share a group.
template <typename KeyOf>
void ReportGroupsOf(const std::vector<db::CrawlNode>& nodes, GroupKind kind, KeyOf key_of, Sink& sink,
                    std::unordered_set<std::string>* exact_duplicates) {
  struct Keyed {
    uint64_t hash;
    uint32_t node;
  };
  std::vector<Keyed> keyed;
  // Ineligible pages and pages with an empty key are never grouped, so pages without a title never
  // form a duplicate-title group.
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    if (!Eligible(nodes[i])) continue;
    const std::string key = key_of(nodes[i]);
    if (!key.empty()) keyed.push_back({core::XXH64Of(key), i});
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return a.hash != b.hash ? a.hash < b.hash : a.node < b.node; });

  PageGroups groups;
  std::vector<std::pair<std::string, size_t>> split;  // a key of one hash run and its group
  // Each pass takes one run of equal hashes, [run, end); a run of one page cannot hold a duplicate
  // and is skipped.
  for (size_t run = 0, end = 0; run < keyed.size(); run = end) {
    end = run + 1;
    while (end < keyed.size() && keyed[end].hash == keyed[run].hash) ++end;
    if (end - run < 2) continue;
    split.clear();
    const size_t first_group = groups.size();
    // Keys are recomputed and compared in full, so two different titles that collide on the hash
    // land in separate groups. A run is in node order, so each group's pages are too.
    for (size_t k = run; k < end; ++k) {
      const db::CrawlNode& page = nodes[keyed[k].node];
      std::string key = key_of(page);
      auto same = std::find_if(split.begin(), split.end(), [&](const auto& s) { return s.first == key; });
      if (same == split.end()) {
        split.emplace_back(std::move(key), groups.size());
        groups.emplace_back();
        groups.back().push_back(&page);
      } else {
        groups[same->second].push_back(&page);
      }
    }
    // Pages alone under their key are no group.
    groups.erase(std::remove_if(groups.begin() + static_cast<std::ptrdiff_t>(first_group), groups.end(),
                                [](const auto& g) { return g.size() < 2; }),
                 groups.end());
  }
  // Pointers into the one nodes vector compare as node indexes, and each group's front is its
  // earliest page, so groups come out in the order of their first page.
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
  ReportGroups(groups, kind, sink, exact_duplicates);
}

// Trimmed and lowercased, so the titles "Home" and " home " share the key "home" and form one
// group.
std::string LowerKey(std::string_view text) { return ToLower(core::TrimSpace(text)); }

void ReportDuplicates(const std::vector<db::CrawlNode>& nodes, Sink& sink,
                      std::unordered_set<std::string>& exact_duplicates) {
  // The title, description and heading passes only report; the content pass alone fills
  // exact_duplicates.
  ReportGroupsOf(nodes, GroupKind::kTitle, [](const db::CrawlNode& n) { return LowerKey(n.Title); }, sink, nullptr);
  ReportGroupsOf(nodes, GroupKind::kDescription, [](const db::CrawlNode& n) { return LowerKey(n.MetaDescription); },
                 sink, nullptr);
  ReportGroupsOf(nodes, GroupKind::kH1, [](const db::CrawlNode& n) { return LowerKey(n.H1); }, sink, nullptr);
  ReportGroupsOf(
      nodes, GroupKind::kContent,
      [](const db::CrawlNode& n) {
        // Pages under kMinContentWords visible words get an empty key and are never grouped by
        // content hash.
        return n.VisibleWordCount >= kMinContentWords ? n.ContentHash : std::string();
      },
      sink, &exact_duplicates);
}

// Reports each page once, with the first partner and in the order a
// pairwise scan in node order would.
void ReportNearDuplicates(const std::vector<db::CrawlNode>& nodes,
                          const std::unordered_set<std::string>& exact_duplicates, Sink& sink) {
  std::vector<const db::CrawlNode*> candidates;
  std::vector<uint64_t> fingerprints;
  for (const db::CrawlNode& n : nodes) {
    // A SimHash of zero counts as no fingerprint. Pages already in an exact-duplicate group are
    // left out.
    if (!Eligible(n) || n.VisibleWordCount < kMinContentWords || n.SimHash == 0) continue;
    if (exact_duplicates.contains(n.URL)) continue;
    candidates.push_back(&n);
    fingerprints.push_back(static_cast<uint64_t>(n.SimHash));
  }
  // A page is reported once, with the partner of its first pair in
  // (first, second) order, and the reports follow the order of those
  // pairs, a pair's first page before its second. Only each page's first
  // pair is kept, not every pair: on a site of near-copies the pairs grow
  // with the square of the pages.
  constexpr uint32_t kNoPair = UINT32_MAX;
  // Every slot starts at the kNoPair sentinel, which any real pair sorts before, so the first pair
  // seen for a candidate always replaces it.
  std::vector<NearPair> first_pair(candidates.size(), NearPair{kNoPair, kNoPair, 0});
  auto earlier = [](const NearPair& x, const NearPair& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  };
  // Each pair updates both of its pages, and each page keeps only its lexicographically smallest
  // pair, whatever order VisitNearPairs delivers them in.
  VisitNearPairs(fingerprints, kNearDuplicateMaxDistance, [&](const NearPair& pair) {
    if (earlier(pair, first_pair[pair.first])) first_pair[pair.first] = pair;
    if (earlier(pair, first_pair[pair.second])) first_pair[pair.second] = pair;
  });
  std::vector<uint32_t> paired;
  for (uint32_t i = 0; i < candidates.size(); ++i) {
    if (first_pair[i].first != kNoPair) paired.push_back(i);
  }
  // Worked example: candidates 0, 1, 2 with pairs (0,2) and (1,2) keep the first pairs (0,2),
  // (1,2), (0,2); sorting gives 0, 2, 1, so page 0 is reported with partner 2, page 2 with partner
  // 0, then page 1 with partner 2.
  std::sort(paired.begin(), paired.end(), [&](uint32_t a, uint32_t b) {
    const NearPair& x = first_pair[a];
    const NearPair& y = first_pair[b];
    if (x.first != y.first || x.second != y.second) return earlier(x, y);
    return a == x.first && b != y.first;  // the same pair: its first page first
  });
  std::unordered_set<std::string> reported;
  for (const uint32_t i : paired) {
    const db::CrawlNode* page = candidates[i];
    const NearPair& pair = first_pair[i];
    const db::CrawlNode* partner = candidates[i == pair.first ? pair.second : pair.first];
    // A URL already reported is skipped, so a URL held by two candidates gets one finding.
    if (!reported.insert(page->URL).second) continue;
    sink.Add(page->URL, db::IssueCategory::kMetadata, db::IssueSeverity::kWarning, "NEAR_DUPLICATE_CONTENT",
             "Near-duplicate content detected",
             fmt::format("Shares >=90% text similarity with {} (Hamming distance: {})", partner->URL, pair.distance));
  }
}

// Joins chain from index `from` with arrows and appends tail; chain A, B, C from 1 with tail B
// gives "B -> C -> B".
std::string JoinChain(const std::vector<std::string>& chain, size_t from, const std::string* tail) {
  std::string out;
  for (size_t k = from; k < chain.size(); ++k) {
    if (!out.empty()) out += " -> ";
    out += chain[k];
  }
  if (tail != nullptr) {
    out += " -> ";
    out += *tail;
  }
  return out;
}

void ReportRedirects(const db::EdgeTable& edges, Sink& sink) {
  const uint32_t redirect = edges.texts.Find("redirect");
  // Without a redirect relation in the text pool, no edge can be a redirect.
  if (redirect == db::TextPool::kNone) return;
  // Sources kept in order of first appearance so the output is repeatable.
  std::unordered_map<std::string, std::string> target_of;
  std::vector<std::string> sources;
  for (const db::EdgeRef& e : edges.edges) {
    if (e.rel() != redirect) continue;
    // A source with several redirect edges keeps its last target. Only its first sighting counts
    // as inserted, so each source is listed once.
    auto [it, inserted] = target_of.insert_or_assign(std::string(edges.Source(e)), std::string(edges.Target(e)));
    if (inserted) sources.push_back(it->first);
  }
  std::unordered_set<std::string> covered;
  for (const std::string& source : sources) {
    // URLs on a walk that found a loop start no walk of their own, so the loop's other members do
    // not each report it again.
    if (covered.contains(source)) continue;
    std::vector<std::string> chain{source};
    std::unordered_map<std::string, size_t> position{{source, 0}};
    bool loop = false;
    for (int hop = 0; hop < kMaxRedirectHops; ++hop) {
      auto it = target_of.find(chain.back());
      if (it == target_of.end()) break;
      const std::string& target = it->second;
      // Example: A->B, B->C, C->A walked from A builds the chain A, B, C; target A is then found
      // at position 0, and the loop is reported as "A -> B -> C -> A".
      if (auto seen = position.find(target); seen != position.end()) {
        sink.Add(source, db::IssueCategory::kIndexability, db::IssueSeverity::kCritical, "REDIRECT_LOOP",
                 "Redirect loop detected", "Redirect loop: " + JoinChain(chain, seen->second, &target));
        covered.insert(chain.begin(), chain.end());
        loop = true;
        break;
      }
      position.emplace(target, chain.size());
      chain.push_back(target);
    }
    // Three URLs mean two hops: A->B, B->C reports "(2 hops)" at A, while the walk from B has one
    // hop and reports nothing. A path cut off at kMaxRedirectHops is reported as a chain too.
    if (!loop && chain.size() >= 3) {
      sink.Add(source, db::IssueCategory::kLinks, db::IssueSeverity::kWarning, "REDIRECT_CHAIN",
               fmt::format("Redirect chain detected ({} hops)", chain.size() - 1),
               "Redirect chain: " + JoinChain(chain, 0, nullptr));
      covered.insert(source);
    }
  }
}

void ReportLinksToRedirectsAndErrors(const db::EdgeTable& edges, const URLLookup& lookup, Sink& sink) {
  const uint32_t redirect = edges.texts.Find("redirect");
  // Each distinct target URL is looked up once.
  std::vector<const db::CrawlNode*> node_of(edges.texts.size(), nullptr);
  std::vector<bool> looked_up(edges.texts.size(), false);
  // Pairs already reported, by text ID: the pool keeps each URL once, so
  // equal IDs are equal URLs.
  std::unordered_set<uint64_t> reported;
  for (const db::EdgeRef& e : edges.edges) {
    // Redirect edges belong to ReportRedirects; only ordinary links are checked here.
    if (e.rel() == redirect) continue;
    // node_of and looked_up are indexed by text ID, so each distinct target is looked up once, a
    // null result included.
    if (!looked_up[e.target]) {
      node_of[e.target] = lookup.Find(std::string(edges.Target(e)));
      looked_up[e.target] = true;
    }
    const db::CrawlNode* target = node_of[e.target];
    if (target == nullptr) continue;
    const int64_t status = target->StatusCode;
    // Targets below 300, status 0 included, are not reported.
    if (status < 300) continue;
    const std::string_view source_url = edges.Source(e);
    const std::string_view target_url = edges.Target(e);
    const std::string_view anchor = edges.Anchor(e);
    // The source ID goes in the high 32 bits and the target ID in the low ones: many links from
    // one page to one target give a single finding with the first link's anchor. A key is only
    // spent after the status check passed.
    if (!reported.insert(uint64_t{e.source} << 32 | e.target).second) continue;
    // Every status from 400 up, 5xx included, gets the 4XX rule; 300 to 399 gets the 3XX rule.
    if (status >= 400) {
      sink.Add(source_url, db::IssueCategory::kLinks, db::IssueSeverity::kCritical, "INTERNAL_LINK_TO_4XX",
               fmt::format("Internal link to broken target ({}): {}", status, target_url),
               anchor.empty() ? "Anchor text: (empty anchor)" : "Anchor text: " + core::Quote(anchor));
    } else {
      sink.Add(source_url, db::IssueCategory::kLinks, db::IssueSeverity::kInfo, "INTERNAL_LINK_TO_3XX",
               fmt::format("Internal link to redirected target ({}): {}", status, target_url),
               "Anchor text: " + core::Quote(anchor));
    }
  }
}

void ReportCanonicalTargets(const std::vector<db::CrawlNode>& nodes, const URLLookup& lookup, Sink& sink) {
  for (const db::CrawlNode& n : nodes) {
    // A canonical that is not in the crawl is skipped, since only crawled targets can be judged.
    const std::string canonical(core::TrimSpace(n.Canonical));
    if (canonical.empty()) continue;
    const db::CrawlNode* target = lookup.Find(canonical);
    if (target == nullptr) continue;
    // A loop finding from DetectCanonicalLoop takes this audit's crawl ID and time through Append.
    if (auto loop = DetectCanonicalLoop(&n, target)) sink.Append(std::move(*loop));
    // A page whose canonical points to itself is reported here too when it is not itself an
    // indexable 200.
    if (target->StatusCode != 200 || !target->IsIndexable) {
      sink.Add(n.URL, db::IssueCategory::kCanonicals, db::IssueSeverity::kCritical, "CANONICAL_NON_INDEXABLE",
               "Canonical target is not indexable",
               fmt::format("Canonical points to {} (HTTP {}, {})", target->URL, target->StatusCode,
                           target->IndexabilityReason));
    }
  }
}

void ReportOrphans(const std::vector<db::CrawlNode>& nodes, const LinkResults& link_results, Sink& sink) {
  for (const db::CrawlNode& n : nodes) {
    if (!Eligible(n)) continue;
    // Link results are tried under the normalized URL, then the raw URL, then its match key; a
    // page found under none of them is not reported.
    auto it = link_results.find(n.NormalizedURL);
    if (it == link_results.end()) it = link_results.find(n.URL);
    if (it == link_results.end()) it = link_results.find(URLMatchKey(n.URL));
    if (it != link_results.end() && it->second.IsOrphan) {
      sink.Add(n.URL, db::IssueCategory::kLinks, db::IssueSeverity::kWarning, "ORPHAN_PAGE", "Orphan page detected",
               "Page has 0 internal incoming links");
    }
  }
}

}  // namespace

void AuditCorpus(std::string_view crawl_id, const std::vector<db::CrawlNode>& nodes, const db::EdgeTable& edges,
                 const LinkResults& link_results, const FindingsOut& out, size_t chunk) {
  // The clock is read once, so every finding of one audit has the same CreatedAt.
  Sink sink(crawl_id, core::Time::Now(), out, chunk);
  const URLLookup lookup(nodes);
  std::unordered_set<std::string> exact_duplicates;
  // Must run before ReportNearDuplicates, which reads the exact-duplicate set filled here.
  ReportDuplicates(nodes, sink, exact_duplicates);
  ReportNearDuplicates(nodes, exact_duplicates, sink);
  ReportRedirects(edges, sink);
  ReportLinksToRedirectsAndErrors(edges, lookup, sink);
  ReportCanonicalTargets(nodes, lookup, sink);
  ReportOrphans(nodes, link_results, sink);
  // Hands on the last, possibly short, chunk; nothing is sent when it is empty.
  sink.Flush();
}

std::vector<db::AuditIssue> AuditCorpus(std::string_view crawl_id, const std::vector<db::CrawlNode>& nodes,
                                        const db::EdgeTable& edges, const LinkResults& link_results) {
  std::vector<db::AuditIssue> all;
  // The first chunk is moved in whole and later ones are appended.
  const FindingsOut collect = [&all](std::vector<db::AuditIssue>&& chunk) {
    if (all.empty()) {
      all = std::move(chunk);
    } else {
      all.insert(all.end(), std::make_move_iterator(chunk.begin()), std::make_move_iterator(chunk.end()));
    }
  };
  // With SIZE_MAX the size check never triggers mid-run, so the final Flush delivers everything in
  // one call.
  AuditCorpus(crawl_id, nodes, edges, link_results, collect, SIZE_MAX);
  return all;
}

std::vector<db::AuditIssue> AuditCorpus(std::string_view crawl_id, const std::vector<db::CrawlNode>& nodes,
                                        const std::vector<db::CrawlEdge>& edges, const LinkResults& link_results) {
  // Builds an EdgeTable from the records and runs the table overload.
  return AuditCorpus(crawl_id, nodes, db::EdgeTable::From(edges), link_results);
}

}  // namespace vantrel::audit
