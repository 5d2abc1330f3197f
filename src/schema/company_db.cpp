// Opening a company database and the migration driver: base batch, numbered
// steps, ensure block.
#include "schema/company_db.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/connections.h"
#include "records/db_safety.h"
#include "schema/migration.h"

namespace ledgora {
namespace {

// Setting WAL on a file in another journal mode rewrites its header before
// the migration reads anything else, so such a file (or one that is no
// database at all) is checked read-only first: a damaged file is refused
// untouched. Files already in WAL mode, missing or empty skip the check, and
// so does a file this process has open (it was checked at that open, and
// reading its header here would drop the open connection's locks).
bool needs_read_only_check(const std::string& path) {
  if (db::open_in_process(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char header[20] = {};
  in.read(header, sizeof header);
  std::streamsize got = in.gcount();
  if (got == 0) return false;
  if (got < 20 || std::memcmp(header, "SQLite format 3", 16) != 0) return true;
  if (header[18] == 2 && header[19] == 2) return false;  // WAL
  // A hot rollback journal needs a writer to recover it.
  std::error_code ec;
  return !std::filesystem::exists(path + "-journal", ec);
}

Result<void> check_read_only(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> handle(raw, sqlite3_close_v2);
  if (rc != SQLITE_OK) return db::error_from(raw);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(raw, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK)
    return db::error_from(raw);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(stmt, sqlite3_finalize);
  rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) return db::error_from(raw);
  const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  if (!first || std::strcmp(first, "ok") != 0) return AppError::database(sqlite3_errstr(SQLITE_CORRUPT));
  return {};
}

// Runs the step for `version` and raises user_version to version + 1 in one
// transaction, so the version never runs ahead of the work. The re-keying
// steps switch foreign keys off around the transaction: inside one the
// pragma would be ignored.
Result<void> run_versioned_step(schema::Migration& m, int version) {
  db::Connection& conn = m.conn();
  const bool keys_off = schema::step_needs_foreign_keys_off(version);
  if (keys_off) LG_TRY(conn.execute_batch("PRAGMA foreign_keys=OFF"));
  auto done = db::in_transaction(conn, [&]() -> Result<void> {
    LG_TRY(schema::run_step(m, version));
    return schema::set_user_version(conn, version + 1);
  });
  if (keys_off) {
    auto on = conn.execute_batch("PRAGMA foreign_keys=ON");
    if (done.ok()) return on;
  }
  return done;
}

}  // namespace

Result<void> migrate_company_db(db::Connection& conn, const std::string& company_id) {
  schema::Migration m(conn, company_id);
  auto stored = schema::read_user_version(conn);
  int64_t version = stored.ok() ? *stored : 0;
  if (version <= 0) {
    LG_TRY(run_versioned_step(m, 0));
    version = 1;
  }
  for (; version < kCompanySchemaVersion; ++version) {
    LG_TRY(run_versioned_step(m, static_cast<int>(version)));
  }
  LG_TRY(db::in_transaction(conn, [&]() { return schema::run_ensure_block(m); }));
  // The migration's statements are not run again on this connection.
  conn.clear_cache();
  return {};
}

Result<db::Connection> open_company_db(const std::string& company_id) {
  std::string path = LG_TRY(company_db_path(company_id));
  if (needs_read_only_check(path)) {
    auto checked = check_read_only(path);
    if (!checked.ok() && checked.error().message == sqlite3_errstr(SQLITE_NOTADB)) return db::not_a_database(path);
    LG_TRY(std::move(checked));
  }
  LG_TRY(db::refuse_empty_file(path));
  // Connection::open sets WAL, foreign keys and the busy timeout.
  db::Connection conn =
      LG_TRY(db::Connection::open(path, {.busy_timeout_ms = kSharedBusyMs, .create = true}));
  // Damage in a data page shows only when the page is read.
  db::check_at_open(conn);
  // A damaged file is opened for what can still be read; nothing is written.
  if (db::file_damaged(path)) return conn;
  // On failure the connection closes as it goes out of scope.
  LG_TRY(migrate_company_db(conn, company_id));
  return conn;
}

}  // namespace ledgora
