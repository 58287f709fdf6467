// A thin RAII layer over the SQLite C API: a prepared statement with typed
// binds and column reads, and errors as values. Cancellation reaches SQLite
// through a progress handler that looks at the context of the statement
// running on the current thread.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"

namespace vantrel::db {

// Error for a failed SQLite call; a call interrupted because the context
// ended yields the context's error instead, so callers can test for it.
core::Error SqliteError(sqlite3* db, int rc);

// Makes `ctx` the context the progress handler checks on this thread for
// the lifetime of the guard.
class ContextScope {
 public:
  explicit ContextScope(const core::Context& ctx);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  core::Context ctx_;  // a copy, so a temporary argument is safe
  const core::Context* previous_;
};

// Installs the progress handler on a connection.
void InstallCancellation(sqlite3* db);

// Adds the SQL function site_host(url): SiteHostKey of the text, so
// queries can tell the site's own URLs from external checks.
void InstallSiteHostFunction(sqlite3* db);

class Stmt {
 public:
  Stmt() = default;
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(Stmt&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Stmt& operator=(Stmt&& o) noexcept {
    if (this != &o) {
      sqlite3_finalize(stmt_);
      db_ = o.db_;
      stmt_ = o.stmt_;
      o.stmt_ = nullptr;
    }
    return *this;
  }

  static core::Result<Stmt> Prepare(sqlite3* db, std::string_view sql);

  // Binds by 1-based index.
  void Bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void Bind(int i, int v) { sqlite3_bind_int64(stmt_, i, v); }
  void Bind(int i, bool v) { sqlite3_bind_int64(stmt_, i, v ? 1 : 0); }
  void Bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
  void Bind(int i, std::string_view v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void Bind(int i, const std::string& v) { Bind(i, std::string_view(v)); }
  void Bind(int i, const char* v) { Bind(i, std::string_view(v)); }
  // Binds text without copying it: the caller keeps it alive until the
  // statement has been stepped and reset.
  void BindRef(int i, std::string_view v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(stmt_); }
  // Steps to the end; Ok when the statement completed.
  core::Status Exec();
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  double Real(int col) const { return sqlite3_column_double(stmt_, col); }
  bool Bool(int col) const { return sqlite3_column_int64(stmt_, col) != 0; }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  // NULL reads as "".
  std::string Text(int col) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }

  // NULL reads as ""; valid until the next step, reset or read of the column.
  std::string_view TextView(int col) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string_view();
  }

  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs one or more statements without results.
core::Status ExecSQL(sqlite3* db, const char* sql);

// Sets the connection's page cache to kib KiB. Unlike ExecSQL it ignores the
// caller's context: a size put back after a cancelled read still applies.
core::Status SetPageCacheKiB(sqlite3* db, int64_t kib);

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // `begin` is "BEGIN" or "BEGIN IMMEDIATE".
  core::Status Begin(const char* begin = "BEGIN");
  core::Status Commit();

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace vantrel::db
