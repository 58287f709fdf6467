/*
 * Lets a cancelled context stop SQLite work. A ContextScope publishes the current context in a
 * thread-local pointer, the progress handler polls that pointer, and SqliteError turns the
 * resulting interrupt into the context's own error. Prepare and ExecSQL also refuse to start once
 * the context has ended. Transaction rolls back in its destructor under a background context
 * unless Commit succeeded.
 */
#include "db/sqlite_conn.h"

#include <fmt/format.h>

#include <utility>

namespace vantrel::db {

namespace {
// Thread-local, so a statement sees only the context of a scope on its own thread; nested scopes
// restore the outer pointer when they end.
thread_local const core::Context* current_context = nullptr;

// SQLite calls this every 1000 virtual-machine steps (set in InstallCancellation); returning 1
// makes the running statement fail with SQLITE_INTERRUPT, so cancellation takes effect in the
// middle of a statement.
int ProgressHandler(void*) {
  const core::Context* ctx = current_context;
  return (ctx != nullptr && ctx->Done()) ? 1 : 0;
}
}  // namespace

ContextScope::ContextScope(const core::Context& ctx) : ctx_(ctx), previous_(current_context) {
  current_context = &ctx_;
}
ContextScope::~ContextScope() { current_context = previous_; }

void InstallCancellation(sqlite3* db) { sqlite3_progress_handler(db, 1000, ProgressHandler, nullptr); }

core::Error SqliteError(sqlite3* db, int rc) {
  // Only an interrupt seen while a scope's context has ended becomes that context's error; any
  // other code falls through to SQLite's own message.
  if (rc == SQLITE_INTERRUPT && current_context != nullptr) {
    if (auto err = current_context->Err()) return *err;
  }
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return core::Error(msg ? msg : sqlite3_errstr(rc));
}

core::Result<Stmt> Stmt::Prepare(sqlite3* db, std::string_view sql) {
  if (db == nullptr) return core::Fail("sql: database is closed");
  if (current_context != nullptr) {
    if (auto err = current_context->Err()) return core::Fail(*err);
  }
  Stmt s;
  s.db_ = db;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s.stmt_, nullptr);
  if (rc != SQLITE_OK) return core::Fail(SqliteError(db, rc));
  return s;
}

core::Status Stmt::Exec() {
  for (;;) {
    int rc = Step();
    if (rc == SQLITE_DONE) return core::Ok();
    if (rc != SQLITE_ROW) {
      core::Error err = SqliteError(db_, rc);
      // The error is read before the reset, because resetting can replace the connection's last
      // error message.
      sqlite3_reset(stmt_);
      return core::Fail(err);
    }
  }
}

core::Status ExecSQL(sqlite3* db, const char* sql) {
  if (db == nullptr) return core::Fail("sql: database is closed");
  if (current_context != nullptr) {
    if (auto e = current_context->Err()) return core::Fail(*e);
  }
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    core::Error e = (rc == SQLITE_INTERRUPT) ? SqliteError(db, rc) : core::Error(err ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    return core::Fail(e);
  }
  return core::Ok();
}

core::Status SetPageCacheKiB(sqlite3* db, int64_t kib) {
  if (db == nullptr) return core::Fail("sql: database is closed");
  const std::string sql = fmt::format("PRAGMA cache_size = -{};", kib);
  // Outside the caller's context, so its cancellation cannot interrupt it.
  const core::Context* saved = std::exchange(current_context, nullptr);
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  current_context = saved;
  if (rc != SQLITE_OK) {
    return core::Fail(SqliteError(db, rc));
  }
  return core::Ok();
}

Transaction::~Transaction() {
  if (!open_) return;
  // The rollback must run even when the caller's context has ended.
  ContextScope uncancellable(core::Context::Background());
  (void)ExecSQL(db_, "ROLLBACK");
}

core::Status Transaction::Begin(const char* begin) {
  auto st = ExecSQL(db_, begin);
  // open_ is set only by a successful BEGIN, so a failed Begin leaves nothing to roll back; a
  // failed Commit leaves open_ true, so the destructor rolls back.
  open_ = st.has_value();
  return st;
}

core::Status Transaction::Commit() {
  auto st = ExecSQL(db_, "COMMIT");
  if (st) open_ = false;
  return st;
}

}  // namespace vantrel::db
