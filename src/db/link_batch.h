// A batch of links to save, by number: each distinct text of the batch (a
// URL with its hash, an anchor, a rel) is kept once, each crawl ID once,
// and a link is a handful of integers that refer to them. A running crawl
// hands its links to the store in this form; the store maps the batch's
// numbers onto the crawl's own. As one CrawlEdge per link, each link
// carried its own copies of the crawl ID and both URLs, with an allocation
// for every text: several hundred bytes and four allocations per link, on
// pages that hold dozens to thousands, where the same navigation URLs and
// anchors come back on every page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/edge_table.h"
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
  // One link by number: the crawl is an index of CrawlID, the texts are IDs
  // of Keys() (text keys, db/text_key.h; the URLs with the hash given, 0
  // included; anchor and rel with hash 0).
  struct Numbers {
    uint32_t crawl = 0;
    uint32_t source = 0;
    uint32_t target = 0;
    uint32_t anchor = 0;
    uint32_t rel = 0;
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
  Numbers NumbersOf(size_t i) const;
  // The batch's distinct text keys; ID 0 is the empty key, never used.
  const TextPool& Keys() const { return keys_; }
  size_t CrawlCount() const { return crawls_.size(); }
  std::string_view CrawlID(size_t crawl) const { return crawls_[crawl]; }
  // Runs of consecutive links from one source, and one run's crawl ID and
  // source URL.
  size_t SourceCount() const { return sources_.size(); }
  std::string_view SourceCrawlID(size_t source) const { return crawls_[sources_[source].crawl]; }
  std::string_view SourceURL(size_t source) const;
  // The source run the i-th link belongs to.
  size_t SourceOf(size_t i) const { return links_[i].source; }
  // Empties the batch and keeps its room for the next links.
  void clear();

 private:
  struct Source {
    uint32_t crawl = 0;
    uint32_t url = 0;  // key ID
  };
  struct Entry {
    uint32_t source = 0;
    uint32_t target = 0;
    uint32_t anchor = 0;
    uint32_t rel = 0;
    bool is_internal = false;
    int64_t position = 0;
  };

  uint32_t intern(int64_t hash, std::string_view text);

  std::vector<std::string> crawls_;
  TextPool keys_;
  std::string scratch_;  // the key being looked up
  std::vector<Source> sources_;
  std::vector<Entry> links_;
};

}  // namespace vantrel::db
