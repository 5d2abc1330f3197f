// Opening a company database and the migration driver: base batch, numbered
// steps, ensure block.
#include "schema/company_db.h"

#include "app/connections.h"
#include "schema/migration.h"

namespace ledgora {
namespace {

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
  // Connection::open sets WAL, foreign keys and the busy timeout.
  db::Connection conn = LG_TRY(db::Connection::open(path, {.busy_timeout_ms = kSharedBusyMs, .create = true}));
  // On failure the connection closes as it goes out of scope.
  LG_TRY(migrate_company_db(conn, company_id));
  return conn;
}

}  // namespace ledgora
