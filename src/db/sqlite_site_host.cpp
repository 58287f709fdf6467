// The SQL function site_host(url), over SiteHostKey.
#include "db/site_scope.h"
#include "db/sqlite_conn.h"

namespace vantrel::db {

namespace {

void SiteHost(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  // A NULL argument yields an empty string, not SQL NULL.
  if (!text) {
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
    return;
  }
  // The byte length is read after sqlite3_value_text, so it counts the UTF-8 text just fetched.
  std::string key = SiteHostKey(std::string_view(text, sqlite3_value_bytes(argv[0])));
  // SQLITE_TRANSIENT makes SQLite copy the result, because key is destroyed when this function
  // returns.
  sqlite3_result_text(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

}  // namespace

void InstallSiteHostFunction(sqlite3* db) {
  // Registered as deterministic with exactly one argument, so argv[0] is always present.
  sqlite3_create_function_v2(db, "site_host", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             SiteHost, nullptr, nullptr, nullptr);
}

}  // namespace vantrel::db
