// A crawl's numbered texts as crawl_texts holds them: each distinct text
// key (db/text_key.h: a URL with its hash, an anchor or rel with hash 0)
// once, numbered 1, 2, ... in the order first written. Link rows refer to
// them by these numbers. Writers keep one per crawl they write to, so a
// batch resolves its texts in memory and inserts only the new ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/edge_table.h"

struct sqlite3;

namespace vantrel::db {

// The number of the crawl in crawls; 0 when it has none.
core::Result<int64_t> FindCrawlNumber(sqlite3* db, std::string_view crawl_id);
// The same, adding the crawl when it has none.
core::Result<int64_t> AddCrawlNumber(sqlite3* db, std::string_view crawl_id);

class CrawlTexts {
 public:
  explicit CrawlTexts(int64_t crawl) : crawl_(crawl) {}

  int64_t crawl() const { return crawl_; }
  // The largest number held, which is the largest stored once the new
  // numbers are written.
  int64_t last() const { return last_; }
  // Replaces what is held with every text of the crawl in the database.
  core::Status Load(sqlite3* db);
  // The largest number the database holds for the crawl.
  static core::Result<int64_t> StoredLast(sqlite3* db, int64_t crawl);
  // The number of key; a key not held gets the next number and is written
  // by the next WriteNew.
  int64_t Number(std::string_view key);
  // Inserts the texts numbered since the last WriteNew (or Load).
  core::Status WriteNew(sqlite3* db);

 private:
  int64_t crawl_ = 0;
  int64_t last_ = 0;
  TextPool keys_;
  std::vector<uint32_t> number_of_;  // by key ID
  uint32_t unwritten_ = 1;           // the first key ID not yet written
};

}  // namespace vantrel::db
