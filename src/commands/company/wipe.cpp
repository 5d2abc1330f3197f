/*
 * Empties a company database of its business rows and puts the related local settings back to
 * their starting values. The full clearing wraps the table wipe, the history and settings deletes
 * and the new defaults in one transaction, then writes the installation preferences. A failed step
 * returns at once through LG_TRY, so nothing after it runs.
 */
#include "commands/company/wipe.h"

#include <string>

#include "app/connections.h"
#include "records/queries_company.h"
#include "records/queries_settings.h"
#include "records/queries_sync.h"

namespace ledgora::commands {
namespace {

Result<void> delete_all(db::Connection& conn, const char* table) {
  LG_TRY(db::execute(conn, LG_TRY(sql::delete_all_rows_sql(table))));
  return {};
}

}  // namespace

Result<void> wipe_synced_data(db::Connection& conn) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    for (const char* table : sql::wiped_wing_tables) {
      // Deleting from an absent table would fail and undo the whole wipe; the core tables get no
      // such check and must exist.
      if (LG_TRY(db::query_one_row(conn, sql::query_table_exists, {table}, db::i64_0)) == 0) continue;
      LG_TRY(delete_all(conn, table));
    }
    for (const char* table : sql::wiped_core_tables) LG_TRY(delete_all(conn, table));
    // What waited for the old data, and the journal entries of the rows
    // that are gone (a table's change-set key is its name), go with it.
    LG_TRY(db::execute(conn, sql::delete_sync_blocked_rows));
    LG_TRY(db::execute(conn, sql::delete_all_sync_deleted_rows));
    // Needs no existence check, since it touches only the journal, by table name.
    for (const char* table : sql::wiped_wing_tables) LG_TRY(db::execute(conn, sql::delete_sync_journal_table, {table}));
    for (const char* table : sql::wiped_core_tables) LG_TRY(db::execute(conn, sql::delete_sync_journal_table, {table}));
    return {};
  });
}

Result<void> reset_backup_company_settings(db::Connection& conn) {
  const std::pair<const char*, const char*> defaults[] = {
      {"backup_local_enabled", "0"}, {"backup_cloud_enabled", "0"}, {"backup_schedule", "off"},
      {"backup_last_auto_at", ""},   {"backup_local_path", ""},     {"backup_retention_days", "30"}};
  for (const auto& [key, value] : defaults) LG_TRY(db::execute(conn, sql::query_upsert_setting, {key, value}));
  return {};
}

Result<void> reset_backup_app_prefs() {
  LG_TRY(app_pref_set("backup_schedule", "off"));
  return app_pref_set("backup_last_auto_at", "");
}

Result<void> reset_backup_settings(db::Connection& conn) {
  LG_TRY(reset_backup_company_settings(conn));
  return reset_backup_app_prefs();
}

Result<void> clear_company_local_state(db::Connection& conn) {
  LG_TRY(db::in_transaction(conn, [&]() -> Result<void> {
    LG_TRY(wipe_synced_data(conn));
    LG_TRY(db::execute(conn, sql::query_delete_local_backup_history));
    LG_TRY(db::execute(conn, sql::query_delete_settings_but_sync_identity));
    // Written after the settings delete, which would otherwise be free to remove it; the backup
    // defaults follow for the same reason.
    LG_TRY(db::execute(conn, sql::query_upsert_setting, {"sync.cursor", kStartCursor}));
    return reset_backup_company_settings(conn);
  }));
  // Outside the transaction on the company connection, so a wipe that rolls back leaves the
  // preferences untouched.
  return reset_backup_app_prefs();
}

}  // namespace ledgora::commands
