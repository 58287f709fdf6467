#include "db/link_batch.h"

#include <limits>
#include <stdexcept>

namespace vantrel::db {

void LinkBatch::checkTextRoom(size_t more) const {
  if (texts_.size() + more > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("link batch texts exceed 4 GiB");
  }
}

LinkBatch::Span LinkBatch::store(std::string_view text) {
  if (text.empty()) return {};
  checkTextRoom(text.size());
  const Span s{static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(text.size())};
  texts_.append(text);
  return s;
}

void LinkBatch::AddSource(std::string_view crawl_id, std::string_view source_url, int64_t source_hash) {
  Source s;
  // The runs of a batch nearly always share one crawl ID; keep it once.
  if (!sources_.empty() && text(sources_.back().crawl_id) == crawl_id) {
    s.crawl_id = sources_.back().crawl_id;
  } else {
    s.crawl_id = store(crawl_id);
  }
  s.url = store(source_url);
  s.hash = source_hash;
  sources_.push_back(s);
}

void LinkBatch::AddLink(std::string_view target_url, int64_t target_hash, std::string_view anchor_text,
                        std::string_view rel, int64_t position, bool is_internal) {
  if (sources_.empty()) throw std::logic_error("LinkBatch::AddLink before AddSource");
  Entry e;
  e.source = static_cast<uint32_t>(sources_.size() - 1);
  e.target = store(target_url);
  e.anchor = store(anchor_text);
  e.rel = store(rel);
  e.is_internal = is_internal;
  e.target_hash = target_hash;
  e.position = position;
  links_.push_back(e);
}

void LinkBatch::Append(const LinkBatch& other) {
  if (other.empty()) return;
  checkTextRoom(other.texts_.size());
  const auto shift_text = static_cast<uint32_t>(texts_.size());
  const auto shift_source = static_cast<uint32_t>(sources_.size());
  auto moved = [shift_text](Span s) { return s.length == 0 ? Span{} : Span{s.offset + shift_text, s.length}; };
  texts_.append(other.texts_);
  for (Source s : other.sources_) {
    s.crawl_id = moved(s.crawl_id);
    s.url = moved(s.url);
    sources_.push_back(s);
  }
  for (Entry e : other.links_) {
    e.source += shift_source;
    e.target = moved(e.target);
    e.anchor = moved(e.anchor);
    e.rel = moved(e.rel);
    links_.push_back(e);
  }
}

LinkBatch LinkBatch::From(const std::vector<CrawlEdge>& edges) {
  LinkBatch batch;
  batch.links_.reserve(edges.size());
  for (const CrawlEdge& e : edges) {
    if (batch.sources_.empty() || batch.sources_.back().hash != e.SourceHash ||
        batch.SourceURL(batch.sources_.size() - 1) != e.SourceURL ||
        batch.SourceCrawlID(batch.sources_.size() - 1) != e.CrawlID) {
      batch.AddSource(e.CrawlID, e.SourceURL, e.SourceHash);
    }
    batch.AddLink(e.TargetURL, e.TargetHash, e.AnchorText, e.Rel, e.Position, e.IsInternal);
  }
  return batch;
}

LinkBatch::Link LinkBatch::operator[](size_t i) const {
  const Entry& e = links_[i];
  const Source& s = sources_[e.source];
  Link l;
  l.crawl_id = text(s.crawl_id);
  l.source_url = text(s.url);
  l.target_url = text(e.target);
  l.anchor_text = text(e.anchor);
  l.rel = text(e.rel);
  l.source_hash = s.hash;
  l.target_hash = e.target_hash;
  l.position = e.position;
  l.is_internal = e.is_internal;
  return l;
}

void LinkBatch::clear() {
  texts_.clear();
  sources_.clear();
  links_.clear();
}

}  // namespace vantrel::db
