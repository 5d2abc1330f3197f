#include "commands/company/wipe.h"

#include <string>

#include "app/connections.h"
#include "records/queries_company.h"

namespace ledgora::commands {
namespace {

// Children before the tables they reference, so that foreign keys hold at
// every step: the wings (which reference items, parties and each other)
// first, then the core documents, then parties and items.
constexpr const char* kWingTables[] = {
    "item_addons",       "item_recipe_lines",           "item_variants",          "item_batches",
    "schemes",           "stock_transfer_lines",        "stock_transfers",        "van_dispatch_lines",
    "van_dispatches",    "bom_lines",                   "bom_costing",            "bom_operations",
    "schedule_entries",  "production_order_operations", "production_order_lines", "production_orders",
    "job_work_lines",    "job_work_orders",             "work_center_capacities", "work_centers",
    "dining_order_lines", "dining_orders"};

constexpr const char* kCoreTables[] = {"payment_allocations", "invoice_lines", "invoices", "payments",
                                       "stock_movements",     "parties",       "items",    "item_categories",
                                       "audit_log",           "doc_counters"};

constexpr const char* kDeleteLocalBackups =
    "DELETE FROM backup_history WHERE destination = 'local' OR destination NOT IN ('cloud', 'gdrive')";
constexpr const char* kDeleteSettings =
    "DELETE FROM settings WHERE key NOT IN ( 'sync.organization_id', 'sync.cursor', 'sync.last_at', "
    "'sync.live_epoch', 'backup_gdrive_enabled', 'backup_gdrive_email' )";
constexpr const char* kResetCursor =
    "INSERT INTO settings (key, value) VALUES ('sync.cursor', '1970-01-01T00:00:00.000Z') ON CONFLICT(key) DO "
    "UPDATE SET value = excluded.value";
constexpr const char* kUpsertSetting =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

Result<void> delete_all(db::Connection& conn, const char* table) {
  LG_TRY(db::execute(conn, std::string("DELETE FROM ") + table));
  return {};
}

}  // namespace

Result<void> wipe_synced_data(db::Connection& conn) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    for (const char* table : kWingTables) {
      if (LG_TRY(db::query_one_row(conn, sql::query_table_exists, {table}, db::i64_0)) == 0) continue;
      LG_TRY(delete_all(conn, table));
    }
    for (const char* table : kCoreTables) LG_TRY(delete_all(conn, table));
    return {};
  });
}

Result<void> reset_backup_company_settings(db::Connection& conn) {
  const std::pair<const char*, const char*> defaults[] = {
      {"backup_local_enabled", "0"}, {"backup_cloud_enabled", "0"}, {"backup_schedule", "off"},
      {"backup_last_auto_at", ""},   {"backup_local_path", ""},     {"backup_retention_days", "30"}};
  for (const auto& [key, value] : defaults) LG_TRY(db::execute(conn, kUpsertSetting, {key, value}));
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
    LG_TRY(db::execute(conn, kDeleteLocalBackups));
    LG_TRY(db::execute(conn, kDeleteSettings));
    LG_TRY(db::execute(conn, kResetCursor));
    return reset_backup_company_settings(conn);
  }));
  return reset_backup_app_prefs();
}

}  // namespace ledgora::commands
