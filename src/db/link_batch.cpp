/*
 * Collects links as source runs over a shared pool of text keys. AddSource opens a run, and
 * AddLink attaches links to the latest run. Append merges another batch by remapping its numbers,
 * and From builds runs from CrawlEdge records. NumbersOf and operator[] resolve a link back
 * through its run to its crawl ID, keys and hashes.
 */
#include "db/link_batch.h"

#include <stdexcept>

#include "db/text_key.h"

namespace vantrel::db {

uint32_t LinkBatch::intern(int64_t hash, std::string_view text) {
  // scratch_ is reused as the key buffer for every lookup; only a new key is copied into the pool.
  MakeTextKey(scratch_, hash, text);
  return keys_.Intern(scratch_);
}

void LinkBatch::AddSource(std::string_view crawl_id, std::string_view source_url, int64_t source_hash) {
  // The runs of a batch nearly always share one crawl ID; keep it once.
  uint32_t crawl = 0;
  while (crawl < crawls_.size() && crawls_[crawl] != crawl_id) ++crawl;
  if (crawl == crawls_.size()) crawls_.emplace_back(crawl_id);
  // Each call opens a new run, even for a URL seen before; only the key is shared.
  sources_.push_back(Source{crawl, intern(source_hash, source_url)});
}

void LinkBatch::AddLink(std::string_view target_url, int64_t target_hash, std::string_view anchor_text,
                        std::string_view rel, int64_t position, bool is_internal) {
  if (sources_.empty()) throw std::logic_error("LinkBatch::AddLink before AddSource");
  Entry e;
  e.source = static_cast<uint32_t>(sources_.size() - 1);
  e.target = intern(target_hash, target_url);
  // Anchor and rel use hash 0, so equal texts share one key.
  e.anchor = intern(0, anchor_text);
  e.rel = intern(0, rel);
  e.is_internal = is_internal;
  e.position = position;
  links_.push_back(e);
}

void LinkBatch::Append(const LinkBatch& other) {
  if (other.empty()) return;
  // Each of the other batch's texts is looked up here once.
  std::vector<uint32_t> key_of(other.keys_.size(), 0);
  // ID 0 is the empty key in both pools, so key_of[0] stays 0 and the loop starts at 1.
  for (uint32_t id = 1; id < other.keys_.size(); ++id) key_of[id] = keys_.Intern(other.keys_.Text(id));
  std::vector<uint32_t> crawl_of(other.crawls_.size(), 0);
  for (uint32_t c = 0; c < other.crawls_.size(); ++c) {
    uint32_t mine = 0;
    while (mine < crawls_.size() && crawls_[mine] != other.crawls_[c]) ++mine;
    if (mine == crawls_.size()) crawls_.push_back(other.crawls_[c]);
    crawl_of[c] = mine;
  }
  // Read before the pushes below: with 3 sources here, the other batch's source 0 becomes 3.
  const auto shift_source = static_cast<uint32_t>(sources_.size());
  for (const Source& s : other.sources_) sources_.push_back(Source{crawl_of[s.crawl], key_of[s.url]});
  for (Entry e : other.links_) {
    e.source += shift_source;
    e.target = key_of[e.target];
    e.anchor = key_of[e.anchor];
    e.rel = key_of[e.rel];
    links_.push_back(e);
  }
}

LinkBatch LinkBatch::From(const std::vector<CrawlEdge>& edges) {
  LinkBatch batch;
  batch.links_.reserve(edges.size());
  const CrawlEdge* previous = nullptr;
  for (const CrawlEdge& e : edges) {
    // Only adjacent edges merge; a source that returns after another gives a second run.
    if (previous == nullptr || previous->SourceHash != e.SourceHash || previous->SourceURL != e.SourceURL ||
        previous->CrawlID != e.CrawlID) {
      batch.AddSource(e.CrawlID, e.SourceURL, e.SourceHash);
    }
    batch.AddLink(e.TargetURL, e.TargetHash, e.AnchorText, e.Rel, e.Position, e.IsInternal);
    previous = &e;
  }
  return batch;
}

std::string_view LinkBatch::SourceURL(size_t source) const { return TextKeyText(keys_.Text(sources_[source].url)); }

LinkBatch::Numbers LinkBatch::NumbersOf(size_t i) const {
  const Entry& e = links_[i];
  const Source& s = sources_[e.source];
  return Numbers{s.crawl, s.url, e.target, e.anchor, e.rel, e.position, e.is_internal};
}

LinkBatch::Link LinkBatch::operator[](size_t i) const {
  const Numbers n = NumbersOf(i);
  Link l;
  l.crawl_id = crawls_[n.crawl];
  // The views point into crawls_ and keys_, so adding to or clearing the batch can leave them
  // dangling.
  l.source_url = TextKeyText(keys_.Text(n.source));
  l.target_url = TextKeyText(keys_.Text(n.target));
  l.anchor_text = TextKeyText(keys_.Text(n.anchor));
  l.rel = TextKeyText(keys_.Text(n.rel));
  l.source_hash = TextKeyHash(keys_.Text(n.source));
  l.target_hash = TextKeyHash(keys_.Text(n.target));
  l.position = n.position;
  l.is_internal = n.is_internal;
  return l;
}

void LinkBatch::clear() {
  crawls_.clear();
  // A fresh pool puts the empty key back at ID 0.
  keys_ = TextPool();
  sources_.clear();
  links_.clear();
}

}  // namespace vantrel::db
