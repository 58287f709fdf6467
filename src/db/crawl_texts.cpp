/*
 * Maps a crawl ID string to its row number in crawls, and numbers a crawl's distinct text keys.
 * CrawlTexts keeps a TextPool of keys plus a vector of their numbers by key ID. Load fills both
 * from crawl_texts, Number resolves or allocates a number in memory, and WriteNew inserts only the
 * keys numbered since the last Load or WriteNew.
 */
#include "db/crawl_texts.h"

#include <stdexcept>

#include "db/sqlite_conn.h"
#include "db/sqlite_insert.h"
#include "db/text_key.h"

namespace vantrel::db {

core::Result<int64_t> FindCrawlNumber(sqlite3* db, std::string_view crawl_id) {
  auto q = Stmt::Prepare(db, "SELECT id FROM crawls WHERE crawl_id = ?");
  if (!q) return core::Fail(q.error());
  q->Bind(1, crawl_id);
  const int rc = q->Step();
  if (rc == SQLITE_ROW) return q->Int(0);
  // No row: 0 stands for a crawl not yet added.
  if (rc == SQLITE_DONE) return int64_t{0};
  return core::Fail(SqliteError(db, rc));
}

core::Result<int64_t> AddCrawlNumber(sqlite3* db, std::string_view crawl_id) {
  auto found = FindCrawlNumber(db, crawl_id);
  // An error or an existing number is returned as is; only 0 goes on to the insert.
  if (!found || *found != 0) return found;
  auto add = Stmt::Prepare(db, "INSERT INTO crawls (crawl_id) VALUES (?)");
  if (!add) return core::Fail(add.error());
  add->Bind(1, crawl_id);
  if (auto st = add->Exec(); !st) return core::Fail(st.error());
  return sqlite3_last_insert_rowid(db);
}

core::Result<int64_t> CrawlTexts::StoredLast(sqlite3* db, int64_t crawl) {
  // COALESCE turns the NULL that MAX gives for a crawl with no texts into 0.
  auto q = Stmt::Prepare(db, "SELECT COALESCE(MAX(id), 0) FROM crawl_texts WHERE crawl = ?");
  if (!q) return core::Fail(q.error());
  q->Bind(1, crawl);
  const int rc = q->Step();
  if (rc != SQLITE_ROW) return core::Fail(SqliteError(db, rc));
  return q->Int(0);
}

core::Status CrawlTexts::Load(sqlite3* db) {
  keys_ = TextPool();
  // Slot 0 belongs to the pool's empty key, so number_of_ stays indexed by key ID.
  number_of_.assign(1, 0);
  last_ = 0;
  auto q = Stmt::Prepare(db, "SELECT id, hash, text FROM crawl_texts WHERE crawl = ? ORDER BY id");
  if (!q) return core::Fail(q.error());
  q->Bind(1, crawl_);
  std::string key;
  for (;;) {
    const int rc = q->Step();
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return core::Fail(SqliteError(db, rc));
    MakeTextKey(key, q->Int(1), q->TextView(2));
    const uint32_t id = keys_.Intern(key);
    // A new key's ID is the next index; a key seen again keeps its ID and takes the later number.
    if (id == number_of_.size()) number_of_.push_back(0);
    number_of_[id] = static_cast<uint32_t>(q->Int(0));
    last_ = std::max(last_, q->Int(0));
  }
  // Everything loaded is already stored, so WriteNew starts after it.
  unwritten_ = keys_.size();
  return core::Ok();
}

int64_t CrawlTexts::Number(std::string_view key) {
  // Without Load the vector is empty. Seeding slot 0 makes the first new key's ID 1 line up with
  // its push_back below.
  if (number_of_.empty()) number_of_.assign(1, 0);
  const uint32_t id = keys_.Intern(key);
  if (id < number_of_.size()) return number_of_[id];
  // Numbers are held as uint32_t, so allocation stops with an exception rather than wrapping.
  if (last_ >= UINT32_MAX) throw std::length_error("too many distinct texts in one crawl");
  number_of_.push_back(static_cast<uint32_t>(++last_));
  return last_;
}

core::Status CrawlTexts::WriteNew(sqlite3* db) {
  const uint32_t end = keys_.size();
  if (unwritten_ >= end) return core::Ok();
  auto bind = [&](Stmt& stmt, int base, size_t i) {
    const uint32_t id = unwritten_ + static_cast<uint32_t>(i);
    const std::string_view key = keys_.Text(id);
    stmt.Bind(base + 1, crawl_);
    stmt.Bind(base + 2, static_cast<int64_t>(number_of_[id]));
    stmt.Bind(base + 3, TextKeyHash(key));
    stmt.BindRef(base + 4, TextKeyText(key));
  };
  auto st = InsertChunked(db, end - unwritten_, "INSERT INTO crawl_texts (crawl, id, hash, text)", 4, bind,
                          "prepare insert text stmt", "exec insert text");
  if (!st) return st;
  // Advanced only after a successful insert, so a failed write is retried in full by the next
  // call.
  unwritten_ = end;
  return core::Ok();
}

}  // namespace vantrel::db
