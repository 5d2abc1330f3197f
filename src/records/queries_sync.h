// Named queries of the sync change sets and the sync service: stamp
// look-ups while applying received rows, the settings of the sync service,
// and the table exports with their column tables (the keys of the sync row
// objects, by result position). Each comment gives the parameters, the row,
// and what the caller does when the read fails.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "records/queries_settings.h"
#include "records/sync_rows.h"

namespace ledgora::sql {

// Template of the two stamp look-ups; build it with local_row_stamp_sql.
inline constexpr const char* query_local_row_stamp_template =
    "SELECT COALESCE(NULLIF(TRIM(updated_at), ''), NULLIF(TRIM(created_at), ''), '') FROM {table} "
    "WHERE id = ?1";

// ?1 finished item id -> text updated_at. No row: absent (no local row).
inline constexpr const char* query_bom_costing_stamp =
    "SELECT updated_at FROM bom_costing WHERE finished_item_id = ?1";

// ?1 work centre id -> text updated_at. No row: absent (no local row).
inline constexpr const char* query_capacity_stamp =
    "SELECT updated_at FROM work_center_capacities WHERE work_center_id = ?1";

// ?1 work centre id -> i64. Any failure: 0 (the received row is skipped).
inline constexpr const char* query_capacity_work_center_count =
    "SELECT COUNT(*) FROM work_centers WHERE id = ?1";

// ?1 movement id -> text id. No row: absent (present: never applied again).
inline constexpr const char* query_stock_movement_exists = "SELECT id FROM stock_movements WHERE id = ?1";

// ?1 document type -> (i64 next_number, optional text updated_at). No row: absent.
inline constexpr const char* query_doc_counter_state =
    "SELECT next_number, updated_at FROM doc_counters WHERE doc_type = ?1";

// ?1 item id -> f64 stock of the item's active variants. Passed on.
inline constexpr const char* query_sync_variant_stock_sum =
    "SELECT COALESCE(SUM(stock_qty), 0) FROM item_variants WHERE item_id = ?1 AND is_active = 1";

// ?1 item id -> i64 (above 0: the item takes the sum). Passed on.
inline constexpr const char* query_sync_active_variant_count =
    "SELECT COUNT(*) FROM item_variants WHERE item_id = ?1 AND is_active = 1";

// ?1 "sync.organization_id", "sync.cursor", ... -> text. No row: absent.
inline constexpr const char* query_sync_setting = query_setting_value;

// All rows. ?1 cursor -> sync rows keyed by export_item_units_changes_keys. Passed on.
inline constexpr const char* export_item_units_changes =
    "SELECT id, name, short, COALESCE(created_at, datetime('now')) AS created_at, "
    "COALESCE(updated_at, created_at, datetime('now')) AS updated_at, sync_id FROM item_units "
    "WHERE COALESCE(updated_at, created_at, '1970-01-01') > ?1 OR sync_id IS NULL";

inline constexpr std::string_view export_item_units_changes_keys[] = {
    "id", "name", "short", "created_at", "updated_at", "sync_id"
};

// All rows. ?1 cursor -> sync rows keyed by export_item_categories_changes_keys. Passed on.
inline constexpr const char* export_item_categories_changes =
    "SELECT id, name, COALESCE(created_at, datetime('now')) AS created_at, COALESCE(updated_at, "
    "created_at, datetime('now')) AS updated_at, sync_id FROM item_categories WHERE "
    "COALESCE(updated_at, created_at, '1970-01-01') > ?1 OR sync_id IS NULL";

inline constexpr std::string_view export_item_categories_changes_keys[] = {
    "id", "name", "created_at", "updated_at", "sync_id"
};

// All rows. ?1 cursor -> sync rows keyed by export_godowns_changes_keys. Passed on.
inline constexpr const char* export_godowns_changes =
    "SELECT id, name, address, is_default, COALESCE(godown_kind, 'warehouse'), "
    "COALESCE(created_at, datetime('now')) AS created_at, COALESCE(updated_at, created_at, "
    "datetime('now')) AS updated_at, sync_id FROM godowns WHERE COALESCE(updated_at, created_at, "
    "'1970-01-01') > ?1 OR sync_id IS NULL";

inline constexpr std::string_view export_godowns_changes_keys[] = {
    "id", "name", "address", "is_default", "godown_kind", "created_at", "updated_at", "sync_id"
};

// All rows. ?1 cursor -> sync rows keyed by export_users_changes_keys. Passed on.
inline constexpr const char* export_users_changes =
    "SELECT id, name, role, pin_hash, is_active, COALESCE(created_at, datetime('now')) AS "
    "created_at, COALESCE(updated_at, created_at, datetime('now')) AS updated_at, sync_id FROM "
    "users_local WHERE COALESCE(updated_at, created_at, '1970-01-01') > ?1 OR sync_id IS NULL";

inline constexpr std::string_view export_users_changes_keys[] = {
    "id", "name", "role", "pin_hash", "is_active", "created_at", "updated_at", "sync_id"
};

// All rows. ?1 cursor -> sync rows keyed by export_printer_profiles_changes_keys. Passed on.
inline constexpr const char* export_printer_profiles_changes =
    "SELECT id, name, printer_name, paper_size, copies, is_thermal, is_default, COALESCE(is_kot, "
    "0), COALESCE(created_at, datetime('now')) AS created_at, COALESCE(updated_at, created_at, "
    "datetime('now')) AS updated_at, sync_id FROM printer_profiles WHERE COALESCE(updated_at, "
    "created_at, '1970-01-01') > ?1 OR sync_id IS NULL";

inline constexpr std::string_view export_printer_profiles_changes_keys[] = {
    "id", "name", "printer_name", "paper_size", "copies", "is_thermal", "is_default", "is_kot", "created_at",
    "updated_at", "sync_id"
};

// All rows. ?1 cursor -> sync rows keyed by export_invoice_templates_changes_keys. Passed on.
inline constexpr const char* export_invoice_templates_changes =
    "SELECT id, name, format, config_json, is_default, COALESCE(created_at, datetime('now')) AS "
    "created_at, COALESCE(updated_at, created_at, datetime('now')) AS updated_at, sync_id FROM "
    "invoice_templates WHERE COALESCE(updated_at, created_at, '1970-01-01') > ?1 OR sync_id IS "
    "NULL";

inline constexpr std::string_view export_invoice_templates_changes_keys[] = {
    "id", "name", "format", "config_json", "is_default", "created_at", "updated_at", "sync_id"
};

// All rows. ?1 cursor, ?2 500 -> sync rows keyed by export_parties_changes_keys. Passed on.
inline constexpr const char* export_parties_changes =
    "SELECT id, party_type, name, gstin, phone, email, billing_address, shipping_address, "
    "state_code, opening_balance, balance, credit_limit, notes, COALESCE(price_mode, 'retail'), "
    "created_at, updated_at, sync_id, deleted_at FROM parties WHERE COALESCE(updated_at, "
    "created_at) > ?1 OR sync_id IS NULL ORDER BY COALESCE(updated_at, created_at) ASC, id ASC "
    "LIMIT ?2";

inline constexpr std::string_view export_parties_changes_keys[] = {
    "id", "party_type", "name", "gstin", "phone", "email", "billing_address", "shipping_address",
    "state_code", "opening_balance", "balance", "credit_limit", "notes", "price_mode", "created_at",
    "updated_at", "sync_id", "deleted_at"
};

// All rows. ?1 cursor, ?2 500 -> sync rows keyed by export_item_recipe_lines_changes_keys. Passed on.
inline constexpr const char* export_item_recipe_lines_changes =
    "SELECT id, menu_item_id, ingredient_item_id, qty, created_at, updated_at, sync_id, "
    "deleted_at FROM item_recipe_lines WHERE IFNULL(deleted_at, '') = '' AND "
    "(COALESCE(updated_at, created_at) > ?1 OR sync_id IS NULL) ORDER BY COALESCE(updated_at, "
    "created_at) ASC, id ASC LIMIT ?2";

inline constexpr std::string_view export_item_recipe_lines_changes_keys[] = {
    "id", "menu_item_id", "ingredient_item_id", "qty", "created_at", "updated_at", "sync_id", "deleted_at"
};

// All rows. ?1 cursor, ?2 500 -> sync rows keyed by export_item_variants_changes_keys. Passed on.
inline constexpr const char* export_item_variants_changes =
    "SELECT id, item_id, name, price, sort_order, is_active, size, colour, barcode, sku, "
    "stock_qty, created_at, updated_at, sync_id FROM item_variants WHERE COALESCE(updated_at, "
    "created_at) > ?1 OR sync_id IS NULL ORDER BY COALESCE(updated_at, created_at) ASC, id ASC "
    "LIMIT ?2";

inline constexpr std::string_view export_item_variants_changes_keys[] = {
    "id", "item_id", "name", "price", "sort_order", "is_active", "size", "colour", "barcode", "sku",
    "stock_qty", "created_at", "updated_at", "sync_id"
};

// All rows. ?1 cursor, ?2 500 -> sync rows keyed by export_stock_movements_changes_keys. Passed on.
inline constexpr const char* export_stock_movements_changes =
    "SELECT id, item_id, godown_id, change_qty, reason, ref_id, note, variant_id, "
    "COALESCE(created_at, datetime('now')) AS created_at, COALESCE(updated_at, created_at, "
    "datetime('now')) AS updated_at, sync_id FROM stock_movements WHERE COALESCE(updated_at, "
    "created_at, '1970-01-01') > ?1 OR sync_id IS NULL ORDER BY COALESCE(updated_at, created_at, "
    "'1970-01-01') ASC, id ASC LIMIT ?2";

inline constexpr std::string_view export_stock_movements_changes_keys[] = {
    "id", "item_id", "godown_id", "change_qty", "reason", "ref_id", "note", "variant_id", "created_at",
    "updated_at", "sync_id"
};

// All rows. ?1 cursor -> sync rows keyed by export_bom_lines_changes_keys. Passed on.
inline constexpr const char* export_bom_lines_changes =
    "SELECT id, finished_item_id, component_item_id, qty, scrap_pct, sort_order, notes, "
    "COALESCE(created_at, datetime('now')) AS created_at, COALESCE(updated_at, created_at, "
    "datetime('now')) AS updated_at, sync_id, deleted_at FROM bom_lines WHERE "
    "COALESCE(updated_at, created_at, '1970-01-01') > ?1 OR sync_id IS NULL";

inline constexpr std::string_view export_bom_lines_changes_keys[] = {
    "id", "finished_item_id", "component_item_id", "qty", "scrap_pct", "sort_order", "notes", "created_at",
    "updated_at", "sync_id", "deleted_at"
};

// All rows. ?1 cursor -> sync rows keyed by export_bom_costing_changes_keys. Passed on.
inline constexpr const char* export_bom_costing_changes =
    "SELECT finished_item_id, labour_per_unit, overhead_per_unit, COALESCE(created_at, "
    "datetime('now')) AS created_at, COALESCE(updated_at, created_at, datetime('now')) AS "
    "updated_at, sync_id FROM bom_costing WHERE COALESCE(updated_at, created_at, '1970-01-01') > "
    "?1 OR sync_id IS NULL";

inline constexpr std::string_view export_bom_costing_changes_keys[] = {
    "finished_item_id", "labour_per_unit", "overhead_per_unit", "created_at", "updated_at", "sync_id"
};

// All rows. ?1 cursor -> sync rows keyed by export_work_centers_changes_keys. Passed on.
inline constexpr const char* export_work_centers_changes =
    "SELECT id, name, notes, is_active, COALESCE(created_at, datetime('now')) AS created_at, "
    "COALESCE(updated_at, created_at, datetime('now')) AS updated_at, sync_id FROM work_centers "
    "WHERE COALESCE(updated_at, created_at, '1970-01-01') > ?1 OR sync_id IS NULL";

inline constexpr std::string_view export_work_centers_changes_keys[] = {
    "id", "name", "notes", "is_active", "created_at", "updated_at", "sync_id"
};

// All rows. ?1 cursor -> sync rows keyed by export_work_center_capacities_changes_keys. Passed on.
inline constexpr const char* export_work_center_capacities_changes =
    "SELECT work_center_id, hours_per_day, COALESCE(created_at, datetime('now')) AS created_at, "
    "COALESCE(updated_at, created_at, datetime('now')) AS updated_at, sync_id FROM "
    "work_center_capacities WHERE COALESCE(updated_at, created_at, '1970-01-01') > ?1 OR sync_id "
    "IS NULL";

inline constexpr std::string_view export_work_center_capacities_changes_keys[] = {
    "work_center_id", "hours_per_day", "created_at", "updated_at", "sync_id"
};

// All rows. ?1 cursor -> sync rows keyed by export_job_work_orders_changes_keys. Passed on.
inline constexpr const char* export_job_work_orders_changes =
    "SELECT id, job_number, party_id, status, sent_date, received_date, "
    "COALESCE(processing_charge, 0), notes, COALESCE(created_at, datetime('now')) AS created_at, "
    "COALESCE(updated_at, created_at, datetime('now')) AS updated_at, sync_id FROM "
    "job_work_orders WHERE COALESCE(updated_at, created_at, '1970-01-01') > ?1 OR sync_id IS NULL";

inline constexpr std::string_view export_job_work_orders_changes_keys[] = {
    "id", "job_number", "party_id", "status", "sent_date", "received_date", "processing_charge", "notes",
    "created_at", "updated_at", "sync_id"
};

// All rows. ?1 the parent row id -> sync rows keyed by export_job_work_orders_changes_lines_keys.
// Passed on.
inline constexpr const char* export_job_work_orders_changes_lines =
    "SELECT id, item_id, qty_sent, qty_received, sort_order FROM job_work_lines WHERE job_id = ?1";

inline constexpr std::string_view export_job_work_orders_changes_lines_keys[] = {
    "id", "item_id", "qty_sent", "qty_received", "sort_order"
};

// All rows. ?1 the parent row id -> sync rows keyed by export_production_orders_changes_lines_keys.
// Passed on.
inline constexpr const char* export_production_orders_changes_lines =
    "SELECT id, component_item_id, qty_per_unit, scrap_pct, qty_required, sort_order, "
    "COALESCE(qty_issued, 0) FROM production_order_lines WHERE order_id = ?1";

inline constexpr std::string_view export_production_orders_changes_lines_keys[] = {
    "id", "component_item_id", "qty_per_unit", "scrap_pct", "qty_required", "sort_order", "qty_issued"
};

// All rows. ?1 the parent row id -> sync rows keyed by
// export_production_orders_changes_operations_keys. Passed on.
inline constexpr const char* export_production_orders_changes_operations =
    "SELECT id, name, sort_order, status, started_at, completed_at, worker_name, work_center_id "
    "FROM production_order_operations WHERE order_id = ?1";

inline constexpr std::string_view export_production_orders_changes_operations_keys[] = {
    "id", "name", "sort_order", "status", "started_at", "completed_at", "worker_name", "work_center_id"
};

// Every statement above, for the test that prepares them all.
inline constexpr const char* const sync_queries[] = {
    query_bom_costing_stamp, query_capacity_stamp, query_capacity_work_center_count,
    query_stock_movement_exists, query_doc_counter_state, query_sync_variant_stock_sum,
    query_sync_active_variant_count, query_sync_setting, export_item_units_changes,
    export_item_categories_changes, export_godowns_changes, export_users_changes,
    export_printer_profiles_changes, export_invoice_templates_changes, export_parties_changes,
    export_item_recipe_lines_changes, export_item_variants_changes, export_stock_movements_changes,
    export_bom_lines_changes, export_bom_costing_changes, export_work_centers_changes,
    export_work_center_capacities_changes, export_job_work_orders_changes,
    export_job_work_orders_changes_lines, export_production_orders_changes_lines,
    export_production_orders_changes_operations
};

}  // namespace ledgora::sql

namespace ledgora {

// query_local_row_stamp and query_local_row_stamp_sync for one synced table
// -> optional text, the row's trimmed updated_at, else created_at, else "".
// No row: absent. Only the program's own table names belong here; any
// other text is refused.
Result<std::string> local_row_stamp_sql(std::string_view table);

}  // namespace ledgora
