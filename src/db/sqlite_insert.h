// Inserting many rows with few statements: rows are bound into
// multi-row INSERT statements of up to 64 rows each, since one statement
// per row spends most of its time in statement overhead, not in the rows.
#pragma once

#include <string>

#include "db/sqlite_conn.h"

namespace vantrel::db {

// "INSERT INTO t (cols) VALUES (?, ...), (?, ...)" for `rows` rows.
inline std::string MultiRowInsert(const char* head, int columns, size_t rows) {
  std::string row = "(";
  for (int c = 0; c < columns; ++c) row += c ? ", ?" : "?";
  row += ")";
  std::string sql = head;
  for (size_t r = 0; r < rows; ++r) {
    sql += r ? ", " : " VALUES ";
    sql += row;
  }
  return sql;
}

// Inserts `count` rows; bind_row(stmt, base, i) binds row i at parameters
// base + 1 .. base + columns. Errors are wrapped with the two contexts.
template <typename BindRow>
core::Status InsertChunked(sqlite3* db, size_t count, const char* head, int columns, BindRow bind_row,
                           const char* prepare_context, const char* exec_context) {
  constexpr size_t kChunk = 64;
  Stmt full;
  const size_t full_rows = count / kChunk * kChunk;
  if (full_rows > 0) {
    auto st = Stmt::Prepare(db, MultiRowInsert(head, columns, kChunk));
    if (!st) return core::Fail(core::Wrap(prepare_context, st.error()));
    full = std::move(*st);
  }
  for (size_t start = 0; start < full_rows; start += kChunk) {
    for (size_t r = 0; r < kChunk; ++r) bind_row(full, static_cast<int>(r) * columns, start + r);
    auto st = full.Exec();
    full.Reset();
    if (!st) return core::Fail(core::Wrap(exec_context, st.error()));
  }
  if (full_rows < count) {
    auto rest = Stmt::Prepare(db, MultiRowInsert(head, columns, count - full_rows));
    if (!rest) return core::Fail(core::Wrap(prepare_context, rest.error()));
    for (size_t r = full_rows; r < count; ++r) bind_row(*rest, static_cast<int>(r - full_rows) * columns, r);
    if (auto st = rest->Exec(); !st) return core::Fail(core::Wrap(exec_context, st.error()));
  }
  return core::Ok();
}

}  // namespace vantrel::db
