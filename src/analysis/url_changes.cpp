/*
 * Compares two crawls URL by URL. DiffCrawlURLs indexes each side by normalized URL, keeping the
 * last node for each. It then walks the later crawl for added and changed URLs, then the earlier
 * crawl for removed ones, comparing facts through FactsOf and ChangedFields. CheckURLChangeFilter
 * validates a filter, Matches applies it to each change, and ToJson writes one change.
 */
#include "analysis/url_changes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace vantrel::analysis {

namespace {

URLFacts FactsOf(const db::CrawlNode& n) {
  return URLFacts{.Status = n.StatusCode,
                  .Title = n.Title,
                  .MetaDescription = n.MetaDescription,
                  .H1 = n.H1,
                  .Canonical = n.Canonical,
                  .Indexable = n.IsIndexable,
                  .IndexabilityReason = n.IndexabilityReason};
}

std::vector<std::string> ChangedFields(const URLFacts& b, const URLFacts& a) {
  std::vector<std::string> out;
  if (b.Status != a.Status) out.emplace_back("status");
  if (b.Title != a.Title) out.emplace_back("title");
  if (b.MetaDescription != a.MetaDescription) out.emplace_back("description");
  if (b.H1 != a.H1) out.emplace_back("h1");
  if (b.Canonical != a.Canonical) out.emplace_back("canonical");
  // Indexability is a single entry for either part, so a flag that stays the same with a new
  // reason still counts as a change.
  if (b.Indexable != a.Indexable || b.IndexabilityReason != a.IndexabilityReason) out.emplace_back("indexability");
  return out;
}

core::Json FactsJson(const std::optional<URLFacts>& f) {
  if (!f) return nullptr;
  return core::Json{{"status", f->Status},           {"title", f->Title},
                    {"description", f->MetaDescription}, {"h1", f->H1},
                    {"canonical", f->Canonical},     {"indexable", f->Indexable},
                    {"indexabilityReason", f->IndexabilityReason}};
}

}  // namespace

std::vector<URLChange> DiffCrawlURLs(const std::vector<db::CrawlNode>& before,
                                     const std::vector<db::CrawlNode>& after) {
  // The last node of each normalized URL on either side.
  auto last_of = [](const std::vector<db::CrawlNode>& nodes) {
    // The keys view the nodes' own strings, so the map is valid only while those vectors are alive
    // and unchanged. Assignment overwrites, so if nodes 2 and 5 share a URL, the map holds 5.
    std::unordered_map<std::string_view, size_t> index;
    index.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) index[nodes[i].NormalizedURL] = i;
    return index;
  };
  const auto before_index = last_of(before);
  const auto after_index = last_of(after);

  std::vector<URLChange> out;
  for (size_t i = 0; i < after.size(); ++i) {
    const db::CrawlNode& a = after[i];
    // Earlier duplicates are skipped, so each URL is reported once, at the position of its last
    // node. at() always finds the URL because every node was indexed.
    if (after_index.at(a.NormalizedURL) != i) continue;
    auto it = before_index.find(a.NormalizedURL);
    if (it == before_index.end()) {
      out.push_back(URLChange{.URL = a.URL, .Kind = "added", .After = FactsOf(a)});
      continue;
    }
    // The last earlier node is compared with the last later node.
    URLFacts b = FactsOf(before[it->second]);
    URLFacts now = FactsOf(a);
    auto fields = ChangedFields(b, now);
    if (fields.empty()) continue;
    out.push_back(URLChange{.URL = a.URL, .Kind = "changed", .Fields = std::move(fields), .Before = std::move(b),
                            .After = std::move(now)});
  }
  for (size_t i = 0; i < before.size(); ++i) {
    const db::CrawlNode& b = before[i];
    // A URL counts as removed only if the later crawl lacks it, and it is reported only at its
    // last earlier node.
    if (before_index.at(b.NormalizedURL) != i || after_index.contains(b.NormalizedURL)) continue;
    out.push_back(URLChange{.URL = b.URL, .Kind = "removed", .Before = FactsOf(b)});
  }
  return out;
}

core::Status CheckURLChangeFilter(const URLChangeFilter& filter) {
  const auto& k = filter.Kind;
  // An empty kind matches every change.
  if (!k.empty() && k != "added" && k != "removed" && k != "changed") {
    return core::Fail(core::Error("unknown kind: " + k));
  }
  if (!filter.Field.empty() &&
      std::find(std::begin(kURLChangeFields), std::end(kURLChangeFields), filter.Field) == std::end(kURLChangeFields)) {
    return core::Fail(core::Error("unknown field: " + filter.Field));
  }
  return core::Ok();
}

bool Matches(const URLChange& change, const URLChangeFilter& filter) {
  if (!filter.Kind.empty() && change.Kind != filter.Kind) return false;
  // A non-empty field drops added and removed URLs, because their Fields list is empty.
  if (filter.Field.empty()) return true;
  return std::find(change.Fields.begin(), change.Fields.end(), filter.Field) != change.Fields.end();
}

core::Json ToJson(const URLChange& change) {
  return core::Json{{"url", change.URL},
                    {"kind", change.Kind},
                    {"fields", change.Fields},
                    {"before", FactsJson(change.Before)},
                    {"after", FactsJson(change.After)}};
}

}  // namespace vantrel::analysis
