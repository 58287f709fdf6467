/*
 * Builds redirect rules from an old crawl's pages to a new crawl's pages. Both lists are cut down
 * to each site's own 2xx HTML pages. Every old page then goes through the stages exact path (1.0),
 * content hash (0.99), SimHash, slug tokens and title tokens; each stage runs only while the best
 * match so far is below its gate and wins only with a strictly higher confidence. The search over
 * new pages is a template choice: IndexedSearch answers through similarity indexes, and
 * ExhaustiveSearch compares against every node. Matches below kMinRedirectConfidence count as
 * unmapped.
 */
#include "analysis/migration_mapper.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>

#include "analysis/similarity_index.h"
#include "analysis/url_index.h"
#include "core/strings.h"
#include "core/url.h"
#include "db/site_scope.h"

namespace vantrel::analysis {

namespace {

// A gate is the best confidence below which a stage still runs. SimHash confidence is 1 - d/64, at
// least 0.9375 for d ≤ 4. Slug confidence is 0.9 × Jaccard for scores of 0.6 or more (0.54..0.9),
// and title confidence is 0.85 × Jaccard for scores of 0.65 or more (about 0.55..0.85).
constexpr double kSimHashGate = 0.95;
constexpr double kSlugGate = 0.85;
constexpr double kTitleGate = 0.75;
constexpr int kSimHashMaxDistance = 4;
constexpr double kSlugThreshold = 0.6;
constexpr double kSlugFactor = 0.9;
constexpr double kTitleThreshold = 0.65;
constexpr double kTitleFactor = 0.85;
constexpr size_t kMinTitleTokens = 2;

double SimHashConfidence(int distance) { return 1.0 - static_cast<double>(distance) / 64.0; }

// The path a URL is matched under: one trailing "/" removed, "/" when that
// leaves nothing. nullopt when the URL does not parse.
std::optional<std::string> PathKey(std::string_view url) {
  auto parsed = core::ParseURL(url);
  if (!parsed) return std::nullopt;
  std::string path = std::move(parsed->path);
  if (path.ends_with('/')) path.pop_back();
  if (path.empty()) path = "/";
  return path;
}

// Slug tokens of a URL's path (decoded, as a visitor would read it); none
// when the URL does not parse.
std::vector<std::string> SlugTokensOfURL(std::string_view url) {
  auto parsed = core::ParseURL(url);
  if (!parsed) return {};
  std::string decoded;
  if (!core::Unescape(parsed->path, decoded, false)) decoded = parsed->path;
  return extractSlugTokens(decoded);
}

// Jaccard's set_intersection needs sorted tokens without repeats, so every token list passes
// through here.
std::vector<std::string> SortedUnique(std::vector<std::string> tokens) {
  std::sort(tokens.begin(), tokens.end());
  tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
  return tokens;
}

// A page a redirect may come from or go to: the site's own (not the check
// of an external link), an HTML document (or of unknown type) that
// answered 2xx. Redirects, errors, failed fetches and files take no part.
bool IsSitePage(const db::SiteScope& site, const db::CrawlNode& n) {
  if (n.StatusCode < 200 || n.StatusCode > 299 || !site.Contains(n)) return false;
  if (n.ContentType.empty()) return true;
  const std::string type = core::ToLowerASCII(n.ContentType);
  return type.find("text/html") != std::string::npos || type.find("application/xhtml") != std::string::npos;
}

bool IsSpaceASCII(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsAlnumLowerASCII(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The result is shared tokens over all distinct tokens. Example: {a,b,c} and {b,c,d} give 2/4 =
// 0.5. An empty side gives 0.
double Jaccard(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return 0;
  std::vector<std::string> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return static_cast<double>(both.size()) / static_cast<double>(a.size() + b.size() - both.size());
}

// The best match of one old node so far.
struct Best {
  double confidence = 0;
  int64_t node = -1;  // position in the new list
  const char* method = nullptr;

  // A tie keeps the earlier offer. node stays -1 until some stage offers a match.
  void Offer(double c, int64_t n, const char* m) {
    if (c > confidence) *this = {c, n, m};
  }
};

// The three similarity stages over the new nodes. Each improves best only
// with a strictly higher confidence, earliest new node first.
class SimilaritySearch {
 public:
  virtual ~SimilaritySearch() = default;
  virtual void SimHash(uint64_t fingerprint, Best& best) const = 0;
  virtual void Slug(const std::vector<std::string>& tokens, Best& best) const = 0;
  virtual void Title(const std::vector<std::string>& tokens, Best& best) const = 0;
};

std::vector<std::vector<std::string>> SlugSets(const std::vector<db::CrawlNode>& nodes) {
  std::vector<std::vector<std::string>> sets(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) sets[i] = SlugTokensOfURL(nodes[i].NormalizedURL);
  return sets;
}

std::vector<std::vector<std::string>> TitleSets(const std::vector<db::CrawlNode>& nodes) {
  std::vector<std::vector<std::string>> sets(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].Title.empty()) sets[i] = tokenizeString(nodes[i].Title);
  }
  return sets;
}

class IndexedSearch final : public SimilaritySearch {
 public:
  // Fingerprints runs inside simhash_'s initializer and appends to simhash_nodes_, so moving that
  // member below simhash_ would append to a vector not yet constructed.
  explicit IndexedSearch(const std::vector<db::CrawlNode>& nodes)
      : simhash_(Fingerprints(nodes)), slug_(SlugSets(nodes), kSlugThreshold), title_(TitleSets(nodes), kTitleThreshold) {}

  // m.score is the Hamming distance, and m.item is a position among the fingerprinted nodes,
  // mapped back to a node position through simhash_nodes_. The slug and title indexes hold one set
  // per node, so their items are node positions already.
  void SimHash(uint64_t fingerprint, Best& best) const override {
    IndexMatch m = simhash_.Nearest(fingerprint, kSimHashMaxDistance);
    if (m.item == IndexMatch::kNoItem) return;
    best.Offer(SimHashConfidence(static_cast<int>(m.score)), simhash_nodes_[m.item], MatchMethod::kSimHash);
  }
  void Slug(const std::vector<std::string>& tokens, Best& best) const override {
    IndexMatch m = slug_.Best(tokens, kSlugFactor);
    if (m.item != IndexMatch::kNoItem) best.Offer(m.score, m.item, MatchMethod::kSlugSimilarity);
  }
  void Title(const std::vector<std::string>& tokens, Best& best) const override {
    IndexMatch m = title_.Best(tokens, kTitleFactor);
    if (m.item != IndexMatch::kNoItem) best.Offer(m.score, m.item, MatchMethod::kTitleSimilarity);
  }

 private:
  // The fingerprints of the new nodes that have one, in node order; fills
  // simhash_nodes_ with their positions (it is declared first).
  std::vector<uint64_t> Fingerprints(const std::vector<db::CrawlNode>& nodes) {
    std::vector<uint64_t> fingerprints;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].SimHash == 0) continue;
      fingerprints.push_back(static_cast<uint64_t>(nodes[i].SimHash));
      simhash_nodes_.push_back(static_cast<int64_t>(i));
    }
    return fingerprints;
  }

  std::vector<int64_t> simhash_nodes_;
  HammingIndex simhash_;
  JaccardIndex slug_;
  JaccardIndex title_;
};

// Every old node against every new node, step by step.
class ExhaustiveSearch final : public SimilaritySearch {
 public:
  explicit ExhaustiveSearch(const std::vector<db::CrawlNode>& nodes)
      : nodes_(nodes), slugs_(SlugSets(nodes)), titles_(TitleSets(nodes)) {}

  void SimHash(uint64_t fingerprint, Best& best) const override {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].SimHash == 0) continue;
      // A SimHash of 0 marks a node without a fingerprint. The popcount of the XOR is the Hamming
      // distance between the two fingerprints.
      const int d = std::popcount(fingerprint ^ static_cast<uint64_t>(nodes_[i].SimHash));
      if (d <= kSimHashMaxDistance) best.Offer(SimHashConfidence(d), static_cast<int64_t>(i), MatchMethod::kSimHash);
    }
  }
  void Slug(const std::vector<std::string>& tokens, Best& best) const override {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      const double s = Jaccard(tokens, slugs_[i]);  // a URL that does not parse has no tokens
      if (s >= kSlugThreshold) best.Offer(kSlugFactor * s, static_cast<int64_t>(i), MatchMethod::kSlugSimilarity);
    }
  }
  void Title(const std::vector<std::string>& tokens, Best& best) const override {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      // Skipping nodes with no title only saves work, since their empty sets score 0 anyway.
      if (nodes_[i].Title.empty()) continue;
      const double s = Jaccard(tokens, titles_[i]);
      if (s >= kTitleThreshold) best.Offer(kTitleFactor * s, static_cast<int64_t>(i), MatchMethod::kTitleSimilarity);
    }
  }

 private:
  const std::vector<db::CrawlNode>& nodes_;
  std::vector<std::vector<std::string>> slugs_;
  std::vector<std::vector<std::string>> titles_;
};

template <typename Search>
MigrationMapResult Map(std::string_view old_crawl_id, std::string_view new_crawl_id,
                       const std::vector<db::CrawlNode>& old_nodes, const std::vector<db::CrawlNode>& all_new_nodes) {
  MigrationMapResult result;
  result.OldCrawlID = old_crawl_id;
  result.NewCrawlID = new_crawl_id;
  result.TotalOldURLs = static_cast<int64_t>(old_nodes.size());
  result.TotalNewURLs = static_cast<int64_t>(all_new_nodes.size());
  // The totals count every input node before filtering, so an early return still reports them.
  if (old_nodes.empty() || all_new_nodes.empty()) return result;

  const db::SiteScope old_site(old_nodes);
  const db::SiteScope new_site(all_new_nodes);
  // Candidates are positions in this filtered copy. new_nodes must outlive search, because
  // ExhaustiveSearch keeps a reference to it.
  std::vector<db::CrawlNode> new_nodes;
  std::copy_if(all_new_nodes.begin(), all_new_nodes.end(), std::back_inserter(new_nodes),
               [&](const db::CrawlNode& n) { return IsSitePage(new_site, n); });

  // Later nodes with the same path or content hash replace earlier ones.
  URLIndex by_path(new_nodes.size());
  URLIndex by_hash(new_nodes.size());
  for (uint32_t i = 0; i < new_nodes.size(); ++i) {
    if (auto key = PathKey(new_nodes[i].NormalizedURL)) by_path.Insert(*key, i);
    if (!new_nodes[i].ContentHash.empty()) by_hash.Insert(new_nodes[i].ContentHash, i);
  }
  const Search search(new_nodes);

  double confidence_sum = 0;
  for (const auto& old : old_nodes) {
    // Old pages that are not site pages, or whose URL does not parse, appear neither in Rules nor
    // in Unmapped.
    if (!IsSitePage(old_site, old)) continue;
    auto key = PathKey(old.NormalizedURL);
    if (!key) continue;

    Best best;
    // The key holds only the path, so "/x" on the old host matches "/x" on a new host.
    if (uint32_t n = by_path.Find(*key); n != URLIndex::kMissing) best = {1.0, n, MatchMethod::kExactPath};
    if (best.confidence < 1.0 && !old.ContentHash.empty()) {
      if (uint32_t n = by_hash.Find(old.ContentHash); n != URLIndex::kMissing) {
        best.Offer(0.99, n, MatchMethod::kContentHash);
      }
    }
    // Content-hash matches (0.99) stop SimHash at the 0.95 gate. Every SimHash match (≥ 0.9375)
    // clears the slug gate of 0.85, so slugs run only when SimHash found nothing. A weak slug
    // match, such as Jaccard 0.7 giving 0.63, still lets titles try.
    if (best.confidence < kSimHashGate && old.SimHash != 0) search.SimHash(static_cast<uint64_t>(old.SimHash), best);
    if (best.confidence < kSlugGate) {
      auto tokens = SlugTokensOfURL(old.NormalizedURL);
      if (!tokens.empty()) search.Slug(tokens, best);
    }
    if (best.confidence < kTitleGate && !old.Title.empty()) {
      auto tokens = tokenizeString(old.Title);
      if (tokens.size() >= kMinTitleTokens) search.Title(tokens, best);
    }

    if (best.node < 0 || best.confidence < kMinRedirectConfidence) {
      result.Unmapped.push_back(old.NormalizedURL);
      continue;
    }
    const db::CrawlNode& target = new_nodes[static_cast<size_t>(best.node)];
    // A page matched to its own URL produces no rule and is not counted as unmapped.
    if (target.NormalizedURL == old.NormalizedURL) continue;  // already in place
    std::string target_path;
    // The target path keeps any trailing slash, and falls back to "/" when the URL does not parse.
    if (auto parsed = core::ParseURL(target.NormalizedURL)) target_path = std::move(parsed->path);
    if (target_path.empty()) target_path = "/";
    result.Rules.push_back({old.NormalizedURL, std::move(*key), target.NormalizedURL, std::move(target_path),
                            best.confidence, best.method});
    confidence_sum += best.confidence;
  }
  result.MappedURLs = static_cast<int64_t>(result.Rules.size());
  result.UnmappedURLs = static_cast<int64_t>(result.Unmapped.size());
  if (!result.Rules.empty()) result.AverageConfidence = confidence_sum / static_cast<double>(result.Rules.size());
  return result;
}

}  // namespace

// Example: "/blog/my-first_post.html" gives blog, first, my, post. Pieces shorter than two bytes
// are dropped, and dots inside a piece are kept.
std::vector<std::string> extractSlugTokens(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  // The extensions are tried in this order, so "page.html" loses ".html" and "page.htm" loses
  // ".htm".
  for (std::string_view ext : {".html", ".htm", ".php"}) {
    if (path.ends_with(ext)) path.remove_suffix(ext.size());
  }
  std::vector<std::string> tokens;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '-' && path[i] != '_') continue;
    std::string_view piece = core::TrimSpace(path.substr(start, i - start));
    if (piece.size() >= 2) tokens.push_back(core::ToLowerASCII(piece));
    start = i + 1;
  }
  return SortedUnique(std::move(tokens));
}

// Example: "The Best SEO Tips!" gives best, seo, the, tips. Edge punctuation is trimmed from each
// word before the three-byte minimum applies.
std::vector<std::string> tokenizeString(std::string_view title) {
  const std::string lower = core::ToLowerASCII(title);
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && IsSpaceASCII(lower[i])) ++i;
    size_t end = i;
    while (end < lower.size() && !IsSpaceASCII(lower[end])) ++end;
    std::string_view piece(lower.data() + i, end - i);
    while (!piece.empty() && !IsAlnumLowerASCII(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && !IsAlnumLowerASCII(piece.back())) piece.remove_suffix(1);
    if (piece.size() >= 3) tokens.emplace_back(piece);
    i = end;
  }
  return SortedUnique(std::move(tokens));
}

MigrationMapResult MapMigrationRedirects(std::string_view old_crawl_id, std::string_view new_crawl_id,
                                         const std::vector<db::CrawlNode>& old_nodes,
                                         const std::vector<db::CrawlNode>& new_nodes) {
  // Both entry points run the same stages and gates and differ only in how the SimHash, slug and
  // title stages search the new pages.
  return Map<IndexedSearch>(old_crawl_id, new_crawl_id, old_nodes, new_nodes);
}

MigrationMapResult MapMigrationRedirectsExhaustive(std::string_view old_crawl_id, std::string_view new_crawl_id,
                                                   const std::vector<db::CrawlNode>& old_nodes,
                                                   const std::vector<db::CrawlNode>& new_nodes) {
  return Map<ExhaustiveSearch>(old_crawl_id, new_crawl_id, old_nodes, new_nodes);
}

core::Json ToJson(const RedirectRule& r) {
  return core::Json{{"source_url", r.SourceURL},   {"source_path", r.SourcePath}, {"target_url", r.TargetURL},
                    {"target_path", r.TargetPath}, {"confidence", r.Confidence},  {"match_method", r.MatchMethod}};
}

core::Json ToJson(const MigrationMapResult& r) {
  core::Json rules = core::Json::array();
  for (const auto& rule : r.Rules) rules.push_back(ToJson(rule));
  // An empty Unmapped list is written as an explicit empty JSON array.
  return core::Json{{"old_crawl_id", r.OldCrawlID},
                    {"new_crawl_id", r.NewCrawlID},
                    {"total_old_urls", r.TotalOldURLs},
                    {"total_new_urls", r.TotalNewURLs},
                    {"mapped_urls", r.MappedURLs},
                    {"unmapped_urls", r.UnmappedURLs},
                    {"average_confidence", r.AverageConfidence},
                    {"rules", std::move(rules)},
                    {"unmapped", r.Unmapped.empty() ? core::Json::array() : core::Json(r.Unmapped)}};
}

}  // namespace vantrel::analysis
