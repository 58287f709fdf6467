// A batch of links to save, packed: the links of one source page share its
// crawl ID and URL, which are kept once, and every text sits in one buffer.
// A running crawl hands its links to the store in this form. As one
// CrawlEdge per link, each link carried its own copies of the crawl ID and
// source URL, with an allocation for every text: several hundred bytes and
// four allocations per link, on pages that hold dozens to thousands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.h"

namespace vantrel::db {

class LinkBatch {
 public:
  // One link as the store writes it.
  struct Link {
    std::string_view crawl_id;
    std::string_view source_url;
    std::string_view target_url;
    std::string_view anchor_text;
    std::string_view rel;
    int64_t source_hash = 0;
    int64_t target_hash = 0;
    int64_t position = 0;
    bool is_internal = false;
  };

  // Starts the links of a source page; the links added next come from it.
  void AddSource(std::string_view crawl_id, std::string_view source_url, int64_t source_hash);
  // A link of the last source added (AddSource must come first).
  void AddLink(std::string_view target_url, int64_t target_hash, std::string_view anchor_text,
               std::string_view rel, int64_t position, bool is_internal);
  // Appends the links of another batch after this batch's own.
  void Append(const LinkBatch& other);
  // The same links in CrawlEdge order, one source run per change of crawl
  // ID, source URL or source hash.
  static LinkBatch From(const std::vector<CrawlEdge>& edges);

  size_t size() const { return links_.size(); }
  bool empty() const { return links_.empty(); }
  Link operator[](size_t i) const;
  // Runs of consecutive links from one source, and one run's crawl ID and
  // source URL.
  size_t SourceCount() const { return sources_.size(); }
  std::string_view SourceCrawlID(size_t source) const { return text(sources_[source].crawl_id); }
  std::string_view SourceURL(size_t source) const { return text(sources_[source].url); }
  // The source run the i-th link belongs to.
  size_t SourceOf(size_t i) const { return links_[i].source; }
  // Empties the batch and keeps its room for the next links.
  void clear();

 private:
  struct Span {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  struct Source {
    Span crawl_id;
    Span url;
    int64_t hash = 0;
  };
  struct Entry {
    uint32_t source = 0;
    Span target;
    Span anchor;
    Span rel;
    bool is_internal = false;
    int64_t target_hash = 0;
    int64_t position = 0;
  };

  // Throws length_error when `more` bytes of text would not fit the
  // 32-bit offsets.
  void checkTextRoom(size_t more) const;
  Span store(std::string_view text);
  std::string_view text(Span s) const { return std::string_view(texts_).substr(s.offset, s.length); }

  std::string texts_;
  std::vector<Source> sources_;
  std::vector<Entry> links_;
};

}  // namespace vantrel::db
