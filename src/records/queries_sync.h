// Named queries of the sync change sets and the sync service: stamp
// look-ups while applying received rows, the settings of the sync service,
// and the table exports with their column tables (the keys of the sync row
// objects, by result position). Each comment gives the parameters, the row,
// and what the caller does when the read fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/queries_billing.h"
#include "records/queries_settings.h"
#include "records/sync_rules.h"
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

// ?1 payment -> optional text invoice_id of its stored allocations. Passed on.
inline constexpr const char* query_sync_payment_invoices =
    "SELECT invoice_id FROM payment_allocations WHERE payment_id = ?1";

// --- Figures from the books ----------------------------------------------------------
//
// What a PC works out after an apply (ledger_figures.h): each read answers
// the stored figure and the one the rows give.

// ?1 variant -> (f64 stock, optional text item_id, f64 its movements). No row: absent.
inline constexpr const char* query_figures_variant =
    "SELECT COALESCE(v.stock_qty, 0), v.item_id, (SELECT COALESCE(SUM(m.change_qty), 0) FROM stock_movements m "
    "WHERE m.variant_id = v.id) FROM item_variants v WHERE v.id = ?1";
// ?1 variant, ?2 stock. Passed on.
inline constexpr const char* update_figures_variant_stock = "UPDATE item_variants SET stock_qty = ?2 WHERE id = ?1";

// ?1 item -> (f64 stock, f64 the stock its rows give): its own movements (those without a variant)
// and the stock of its active variants. The one rule of an item's stock, for the local steps and
// the apply alike. No row: absent.
inline constexpr const char* query_figures_item =
    "SELECT COALESCE(i.stock_qty, 0), (SELECT COALESCE(SUM(m.change_qty), 0) FROM stock_movements m WHERE "
    "m.item_id = i.id AND IFNULL(m.variant_id, '') = '') + (SELECT COALESCE(SUM(v.stock_qty), 0) FROM item_variants "
    "v WHERE v.item_id = i.id AND v.is_active = 1) FROM items i WHERE i.id = ?1";
// ?1 item, ?2 stock. Passed on.
inline constexpr const char* update_figures_item_stock = "UPDATE items SET stock_qty = ?2 WHERE id = ?1";
// ?1 item, ?2 the change. Passed on.
inline constexpr const char* update_figures_item_stock_by =
    "UPDATE items SET stock_qty = COALESCE(stock_qty, 0) + ?2 WHERE id = ?1";
// ?1 item -> i64 1 when it is here.
inline constexpr const char* query_figures_item_here = "SELECT EXISTS (SELECT 1 FROM items WHERE id = ?1)";
// ?1 variant -> (text item_id or '', i64 1 when active, f64 stock). No row: absent.
inline constexpr const char* query_figures_variant_share =
    "SELECT IFNULL(item_id, ''), is_active = 1, COALESCE(stock_qty, 0) FROM item_variants WHERE id = ?1";
// ?1 variant, ?2 the change. Passed on.
inline constexpr const char* update_figures_variant_stock_by =
    "UPDATE item_variants SET stock_qty = COALESCE(stock_qty, 0) + ?2 WHERE id = ?1";
// ?1 movement -> (text item_id, text variant_id or '', f64 change_qty). No row: absent.
inline constexpr const char* query_figures_movement_share =
    "SELECT item_id, IFNULL(variant_id, ''), COALESCE(change_qty, 0) FROM stock_movements WHERE id = ?1";

// ?1 document -> (text doc_type, i64 1 when live: not revoked). No row: not here (deleted).
inline constexpr const char* query_figures_document =
    "SELECT IFNULL(doc_type, ''), IFNULL(TRIM(deleted_at), '') = '' FROM invoices WHERE id = ?1";
// ?1 document -> rows (text item_id, text variant_id or '', f64 quantity): its lines that name an
// item, summed by item and variant.
inline constexpr const char* query_figures_document_lines =
    "SELECT item_id, IFNULL(variant_id, ''), COALESCE(SUM(quantity), 0) FROM invoice_lines WHERE invoice_id = ?1 "
    "AND IFNULL(item_id, '') <> '' GROUP BY item_id, IFNULL(variant_id, '')";
// ?1 document -> rows (text item_id, text variant_id or '', text godown_id or '', f64 moved): its
// stock movements summed by item, variant and godown.
inline constexpr const char* query_figures_document_moves =
    "SELECT item_id, IFNULL(variant_id, ''), IFNULL(godown_id, ''), COALESCE(SUM(change_qty), 0) FROM "
    "stock_movements WHERE ref_id = ?1 GROUP BY item_id, IFNULL(variant_id, ''), IFNULL(godown_id, '')";
// ?1 document -> text godown_id or NULL. No row: absent.
inline constexpr const char* query_figures_document_godown = "SELECT godown_id FROM invoices WHERE id = ?1";
// ?1 id, ?2 item, ?3 godown or NULL, ?4 variant or NULL, ?5 change, ?6 reason, ?7 document, ?8 note,
// ?9 now. Passed on (the foreign key refuses an item that is not here).
inline constexpr const char* insert_figures_stock_movement =
    "INSERT INTO stock_movements (id, item_id, godown_id, variant_id, change_qty, reason, ref_id, note, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)";
// ?1 a received movement's ref_id -> i64 1 when it names a document here, deleted here or waiting
// here: that document's movements are this PC's own.
inline constexpr const char* query_movement_of_document =
    "SELECT EXISTS (SELECT 1 FROM invoices WHERE id = ?1) OR EXISTS (SELECT 1 FROM sync_deleted_rows WHERE tbl = "
    "'invoices' AND row_key = ?1) OR EXISTS (SELECT 1 FROM sync_blocked_rows WHERE table_key = 'invoices' AND "
    "row_key = ?1)";

// A party's balance is its opening balance and the sum of these shares, one
// per row (the signs of doc_type_rules' balance_sign): a live document's
// total by its type (+ sale and purchase return, - purchase and sale
// return), and a live payment's amount (- in, + out) unless it was taken with
// a document that moves no balance (an estimate's advance).
#define LEDGORA_INVOICE_BALANCE_SHARE                                                                      \
  "CASE i.doc_type WHEN 'sale' THEN i.grand_total WHEN 'purchase_return' THEN i.grand_total WHEN 'purchase' " \
  "THEN -i.grand_total WHEN 'sale_return' THEN -i.grand_total ELSE 0 END"
#define LEDGORA_INVOICE_LIVE "IFNULL(i.deleted_at, '') = ''"
#define LEDGORA_PAYMENT_BALANCE_SHARE "CASE y.payment_type WHEN 'out' THEN y.amount ELSE -y.amount END"
#define LEDGORA_PAYMENT_MOVES_BALANCE                                                                     \
  "IFNULL(y.deleted_at, '') = '' AND NOT (IFNULL(y.notes, '') = 'Invoice payment' AND EXISTS (SELECT 1 FROM " \
  "payment_allocations a JOIN invoices d ON d.id = a.invoice_id WHERE a.payment_id = y.id AND d.doc_type NOT " \
  "IN ('sale', 'purchase', 'sale_return', 'purchase_return')))"

// ?1 party -> (f64 balance, f64 the balance its rows give): the opening balance and every share
// (the whole history: for a party new here). No row: absent.
inline constexpr const char* query_figures_party =
    "SELECT COALESCE(p.balance, 0), COALESCE(p.opening_balance, 0) + (SELECT COALESCE(SUM(" LEDGORA_INVOICE_BALANCE_SHARE
    "), 0) FROM invoices i WHERE i.party_id = p.id AND " LEDGORA_INVOICE_LIVE ") + (SELECT COALESCE(SUM("
    LEDGORA_PAYMENT_BALANCE_SHARE "), 0) FROM payments y WHERE y.party_id = p.id AND " LEDGORA_PAYMENT_MOVES_BALANCE
    ") FROM parties p WHERE p.id = ?1";
// ?1 invoice -> (text party_id, f64 its share). No row: it adds nothing (absent, revoked, no party).
inline constexpr const char* query_figures_invoice_share =
    "SELECT i.party_id, " LEDGORA_INVOICE_BALANCE_SHARE " FROM invoices i WHERE i.id = ?1 AND "
    LEDGORA_INVOICE_LIVE " AND IFNULL(i.party_id, '') <> ''";
// ?1 payment -> (text party_id, f64 its share). No row: it adds nothing.
inline constexpr const char* query_figures_payment_share =
    "SELECT y.party_id, " LEDGORA_PAYMENT_BALANCE_SHARE " FROM payments y WHERE y.id = ?1 AND "
    LEDGORA_PAYMENT_MOVES_BALANCE " AND IFNULL(y.party_id, '') <> ''";
// ?1 invoice -> rows (text payment_id): the payments allocated to it.
inline constexpr const char* query_figures_invoice_payments =
    "SELECT DISTINCT payment_id FROM payment_allocations WHERE invoice_id = ?1";
// ?1 party -> (f64 opening_balance, f64 balance). No row: absent.
inline constexpr const char* query_figures_party_state =
    "SELECT COALESCE(opening_balance, 0), COALESCE(balance, 0) FROM parties WHERE id = ?1";

#undef LEDGORA_INVOICE_BALANCE_SHARE
#undef LEDGORA_INVOICE_LIVE
#undef LEDGORA_PAYMENT_BALANCE_SHARE
#undef LEDGORA_PAYMENT_MOVES_BALANCE

// ?1 party, ?2 balance. Passed on.
inline constexpr const char* update_figures_party_balance = "UPDATE parties SET balance = ?2 WHERE id = ?1";

// ?1 invoice -> (f64 paid, f64 balance, text status, f64 grand_total, f64 allocated by live
// payments) of a live document. No row: absent (revoked or not here).
inline constexpr const char* query_figures_invoice =
    "SELECT COALESCE(i.paid_amount, 0), COALESCE(i.balance_amount, 0), IFNULL(i.status, ''), "
    "COALESCE(i.grand_total, 0), (SELECT COALESCE(SUM(a.amount), 0) FROM payment_allocations a JOIN payments p ON "
    "p.id = a.payment_id WHERE a.invoice_id = i.id AND IFNULL(p.deleted_at, '') = '') FROM invoices i WHERE i.id = "
    "?1 AND IFNULL(i.deleted_at, '') = ''";
// ?1 invoice, ?2 paid, ?3 balance, ?4 status. Passed on.
inline constexpr const char* update_figures_invoice_paid =
    "UPDATE invoices SET paid_amount = ?2, balance_amount = ?3, status = ?4 WHERE id = ?1";

// The allocations of payments saved on their own to a bill that left the
// books, kept aside here (revoked_allocations, never synced) for a later
// live version of it.
// ?1 bill -> rows (text payment_id, f64 amount, text id): the allocations of payments saved on their
// own, in their order. Passed on.
inline constexpr const char* query_kept_own_allocations =
    "SELECT a.payment_id, a.amount, a.id FROM payment_allocations a JOIN payments p ON p.id = a.payment_id WHERE "
    "a.invoice_id = ?1 AND NOT " LEDGORA_TAKEN_WITH_DOCUMENT " ORDER BY a.rowid";
// ?1 payment -> text: the live bill it was taken with (an "Invoice payment"
// allocated to that bill alone). No row: none.
inline constexpr const char* query_sync_live_bill_taken_with =
    "SELECT a.invoice_id FROM payments p JOIN payment_allocations a ON a.payment_id = p.id JOIN invoices i ON i.id = "
    "a.invoice_id WHERE p.id = ?1 AND IFNULL(i.deleted_at, '') = '' AND " LEDGORA_TAKEN_WITH_DOCUMENT " LIMIT 1";
// ?1 bill, ?2 payment. Passed on.
inline constexpr const char* delete_bill_payment_allocation =
    "DELETE FROM payment_allocations WHERE invoice_id = ?1 AND payment_id = ?2";
// ?1 bill, ?2 payment. Passed on.
inline constexpr const char* delete_kept_allocation =
    "DELETE FROM revoked_allocations WHERE document_id = ?1 AND payment_id = ?2";
// ?1 bill, ?2 payment, ?3 amount, ?4 now, ?5 the allocation's id or NULL. Passed on.
inline constexpr const char* insert_kept_allocation =
    "INSERT INTO revoked_allocations (document_id, payment_id, amount, revoked_at, allocation_id) VALUES (?1, ?2, "
    "?3, ?4, ?5)";
// ?1 bill -> rows (text payment_id, f64 amount, text allocation id or NULL): what is kept aside for
// it, in its order. Passed on.
inline constexpr const char* query_kept_allocations =
    "SELECT payment_id, amount, allocation_id FROM revoked_allocations WHERE document_id = ?1 ORDER BY id";
// Appended to the select of payments' allocations (id, payment_id,
// invoice_id, amount, then the parent key), ?1 the payments as a JSON array:
// those kept aside under their own ids.
inline constexpr const char* kept_allocations_of_payments =
    " UNION ALL SELECT allocation_id, payment_id, document_id, amount, payment_id FROM revoked_allocations WHERE "
    "allocation_id IS NOT NULL AND payment_id IN (SELECT value FROM json_each(?1))";
// ?1 bill. Passed on.
inline constexpr const char* delete_kept_allocations = "DELETE FROM revoked_allocations WHERE document_id = ?1";
// ?1 payment. Passed on.
inline constexpr const char* delete_kept_allocations_of_payment =
    "DELETE FROM revoked_allocations WHERE payment_id = ?1";
// ?1 payment, ?2 bill -> f64: what of a live payment of the bill's party no allocation holds. No
// row: the payment is gone or another party's. Passed on.
inline constexpr const char* query_kept_payment_free =
    "SELECT p.amount - IFNULL((SELECT SUM(a.amount) FROM payment_allocations a WHERE a.payment_id = p.id), 0) "
    "FROM payments p JOIN invoices i ON i.id = ?2 WHERE p.id = ?1 AND p.party_id IS i.party_id AND "
    "IFNULL(p.deleted_at, '') = ''";
// ?1 allocation id -> i64 1 when an allocation holds it. Passed on.
inline constexpr const char* query_allocation_id_taken =
    "SELECT EXISTS (SELECT 1 FROM payment_allocations WHERE id = ?1)";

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

// ?1 key, ?2 value. Settings written from a change set.
inline constexpr const char* query_sync_upsert_setting = query_upsert_setting;

// All settings by key -> (text key, optional text value). Passed on.
inline constexpr const char* query_sync_settings_by_key = "SELECT key, value FROM settings ORDER BY key";

// ?1 code, ?2 id: one payment mode per code. Passed on.
inline constexpr const char* delete_payment_mode_other_with_code =
    "DELETE FROM payment_modes WHERE code = ?1 AND id != ?2";

// ?1 document type, ?2 next number, ?3 stamp. Passed on.
inline constexpr const char* upsert_sync_doc_counter =
    "INSERT INTO doc_counters (doc_type, next_number, updated_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(doc_type) DO UPDATE SET next_number = excluded.next_number, updated_at = excluded.updated_at";

// Rows (table_key, row_key, row_json, blocked_at, origin) of the received rows waiting on this
// PC, oldest first. Passed on.
inline constexpr const char* query_sync_blocked_rows =
    "SELECT table_key, row_key, row_json, blocked_at, origin FROM sync_blocked_rows "
    "ORDER BY blocked_at, table_key, row_key";

// Rows read with read_record<BlockedRow>: the waiting rows as shown, oldest first. Passed on.
inline constexpr const char* query_sync_blocked_list =
    "SELECT table_key, row_key, reason, blocked_at FROM sync_blocked_rows ORDER BY blocked_at, table_key, row_key";

// Empties the list of waiting rows (an apply writes it anew). Passed on.
inline constexpr const char* delete_sync_blocked_rows = "DELETE FROM sync_blocked_rows";

// ?1 table key, ?2 row key, ?3 reason, ?4 row JSON, ?5 since, ?6 where the row came from. Passed on.
inline constexpr const char* insert_sync_blocked_row =
    "INSERT INTO sync_blocked_rows (table_key, row_key, reason, row_json, blocked_at, origin) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(table_key, row_key) DO UPDATE SET reason = excluded.reason, "
    "row_json = excluded.row_json, origin = excluded.origin";

// --- The sync journal ---------------------------------------------------------
//
// Every write to a synchronised table leaves one entry per row, through the
// table's triggers (sync_journal_triggers_sql): the row's place in this PC's
// order of writes (`seq`) and where its version came from (`origin`: "" made
// on this PC, "pull" pulled from this PC's upstream, "lan:<peer>" pushed by a
// client PC). Pushes and the LAN pull send the rows after a position in that
// order; the row stamps only decide between two versions.

// The next position: one past the last, and never behind the clock (in
// milliseconds), so that a file restored from a backup goes on past every
// position handed out before.
#define LEDGORA_SYNC_JOURNAL_NEXT_SEQ                                                          \
  "(SELECT MAX(IFNULL(MAX(seq), 0) + 1, CAST((julianday('now') - 2440587.5) * 86400000 AS " \
  "INTEGER)) FROM sync_journal)"

// ?1 after, ?2 an origin left out (NULL: none), ?3 limit -> (text tbl, text row_key, i64 seq),
// in order of writing. Passed on.
inline constexpr const char* query_sync_journal_page =
    "SELECT tbl, row_key, seq FROM sync_journal WHERE seq > ?1 AND origin IS NOT ?2 ORDER BY seq LIMIT ?3";

// -> i64 the last position (0 for an empty journal). Passed on.
// ?1 limit -> rows (text tbl, text row_key): the newest entries.
inline constexpr const char* query_sync_journal_newest =
    "SELECT tbl, row_key FROM sync_journal ORDER BY seq DESC LIMIT ?1";
inline constexpr const char* query_sync_journal_last_seq = "SELECT IFNULL(MAX(seq), 0) FROM sync_journal";

// ?1 change-set key, ?2 a JSON array of row keys, ?3 after, ?4 an origin left out (NULL: none)
// -> text row_key: those of the rows written after the position. Passed on.
inline constexpr const char* query_sync_journal_due_keys =
    "SELECT row_key FROM sync_journal WHERE tbl = ?1 AND row_key IN (SELECT value FROM json_each(?2)) "
    "AND seq > ?3 AND origin IS NOT ?4";

// ?1 the origin that the rows written next take (inside an apply's transaction). Passed on.
inline constexpr const char* set_sync_apply_origin =
    "INSERT INTO sync_apply_origin (id, origin) VALUES (1, ?1) ON CONFLICT(id) DO UPDATE SET origin = excluded.origin";

// Rows written from here on are this PC's own again. Passed on.
inline constexpr const char* clear_sync_apply_origin = "DELETE FROM sync_apply_origin";

// ?1 change-set key, ?2 row key, ?3 the origin of the client PC whose older version lost: the
// stored version goes out again, to that PC too. Passed on.
inline constexpr const char* requeue_sync_journal_row =
    "UPDATE sync_journal SET seq = " LEDGORA_SYNC_JOURNAL_NEXT_SEQ
    ", origin = CASE WHEN origin = ?3 THEN 'lan' ELSE origin END WHERE tbl = ?1 AND row_key = ?2";

// --- Deleted rows ---------------------------------------------------------------
//
// A row deleted from a table decided by stamps leaves a mark (its
// change-set key, its key, the deletion's stamp and its last version); the
// journal entry sends it as a deletion: the last version with `deleted_at`
// and `updated_at` the deletion's stamp and "deleted": true.

inline constexpr const char* kDeletedMember = "deleted";

// ?1 change-set key, ?2 a JSON array of row keys -> (text row_key, text deleted_at, text row_json). Passed on.
inline constexpr const char* query_sync_deleted_rows =
    "SELECT row_key, deleted_at, row_json FROM sync_deleted_rows WHERE tbl = ?1 AND row_key IN "
    "(SELECT value FROM json_each(?2))";

// ?1 change-set key, ?2 row key -> text deleted_at. No row: not deleted here.
inline constexpr const char* query_sync_deleted_at =
    "SELECT deleted_at FROM sync_deleted_rows WHERE tbl = ?1 AND row_key = ?2";

// ?1 change-set key, ?2 row key, ?3 the deletion's stamp, ?4 the row's last version: kept
// unless a later deletion is. Passed on.
inline constexpr const char* upsert_sync_deleted_row =
    "INSERT INTO sync_deleted_rows (tbl, row_key, deleted_at, row_json) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (tbl, row_key) DO UPDATE SET deleted_at = excluded.deleted_at, row_json = excluded.row_json "
    "WHERE excluded.deleted_at >= sync_deleted_rows.deleted_at";

// ?1 change-set key, ?2 row key, ?3 the deletion's stamp, ?4 its last version: the received
// deletion's own stamp, in place of the one the delete trigger gave. Passed on.
inline constexpr const char* set_sync_deleted_row =
    "UPDATE sync_deleted_rows SET deleted_at = ?3, row_json = ?4 WHERE tbl = ?1 AND row_key = ?2";

// ?1 change-set key, ?2 row key: the row is back (a later edit). Passed on.
inline constexpr const char* delete_sync_deleted_row = "DELETE FROM sync_deleted_rows WHERE tbl = ?1 AND row_key = ?2";

// Every mark (the data was cleared). Passed on.
inline constexpr const char* delete_all_sync_deleted_rows = "DELETE FROM sync_deleted_rows";

// ?1 change-set key, ?2 row key: a deletion received for a row not here still goes on to this
// PC's other peers. Passed on.
inline constexpr const char* touch_sync_journal_row =
    "INSERT INTO sync_journal (tbl, row_key, seq, origin) SELECT ?1, ?2, seq, origin FROM sync_journal_next "
    "WHERE 1 ON CONFLICT (tbl, row_key) DO UPDATE SET seq = excluded.seq, origin = excluded.origin";

// ?1 invoice: what goes with a deleted or revoked document here. Passed on.
inline constexpr const char* delete_sync_invoice_allocations = "DELETE FROM payment_allocations WHERE invoice_id = ?1";
inline constexpr const char* delete_sync_invoice_lines = "DELETE FROM invoice_lines WHERE invoice_id = ?1";
// ?1 item. Passed on.
inline constexpr const char* delete_sync_item_variants = "DELETE FROM item_variants WHERE item_id = ?1";
// ?1 payment. Passed on.
inline constexpr const char* delete_sync_payment_allocations = "DELETE FROM payment_allocations WHERE payment_id = ?1";

// ?1 invoice -> i64 (above 0: revoked or deleted here). Passed on.
// ?1 estimate -> text number of the live sale made from it. No row: not converted.
inline constexpr const char* query_sync_sale_of_estimate =
    "SELECT invoice_number FROM invoices WHERE source_doc_id = ?1 AND doc_type = 'sale' AND "
    "TRIM(IFNULL(deleted_at, '')) = '' LIMIT 1";
// Rows (text id, text created_at, text invoice_number, i64 live): ?1 estimate -> every sale made
// from it here, live or revoked.
inline constexpr const char* query_sync_sales_of_estimate =
    "SELECT id, COALESCE(created_at, ''), invoice_number, TRIM(IFNULL(deleted_at, '')) = '' FROM invoices WHERE "
    "source_doc_id = ?1 AND doc_type = 'sale' ORDER BY id";
// ?1 sale. A second sale from one estimate is revoked here as on every PC:
// its own stamp as the revoke's, so every PC writes the same row.
inline constexpr const char* revoke_sync_second_sale =
    "UPDATE invoices SET deleted_at = COALESCE(NULLIF(TRIM(IFNULL(updated_at, '')), ''), created_at, "
    "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) WHERE id = ?1";
// ?1 id -> i64 1 when it is an estimate here.
inline constexpr const char* query_sync_estimate_here =
    "SELECT COUNT(*) FROM invoices WHERE id = ?1 AND doc_type = 'estimate'";
// ?1 estimate. Passed on.
inline constexpr const char* delete_sync_estimate = "DELETE FROM invoices WHERE id = ?1 AND doc_type = 'estimate'";
inline constexpr const char* query_sync_invoice_revoked =
    "SELECT (SELECT COUNT(*) FROM invoices WHERE id = ?1 AND TRIM(IFNULL(deleted_at, '')) != '') + "
    "(SELECT COUNT(*) FROM sync_deleted_rows WHERE tbl = 'invoices' AND row_key = ?1)";

// ?1 change-set key: the entries of a table that was emptied. Passed on.
inline constexpr const char* delete_sync_journal_table = "DELETE FROM sync_journal WHERE tbl = ?1";

// ?1 a JSON array of keys -> (text key, optional text value) of those settings. Passed on.
inline constexpr const char* query_sync_settings_by_keys =
    "SELECT key, value FROM settings WHERE key IN (SELECT value FROM json_each(?1)) ORDER BY key";

// ?1 the cursor -> the business profile's sync row (business_profile_sync_keys). Passed on.
inline constexpr const char* export_business_profile_changes =
    "SELECT id, name, legal_name, gstin, pan, state_code, address, city, pincode, phone, email, logo_path, "
    "invoice_prefix, financial_year_start, COALESCE(business_type, ''), created_at, updated_at "
    "FROM business_profile WHERE id = 1 AND COALESCE(updated_at, created_at) > ?1";

inline constexpr std::string_view business_profile_sync_keys[] = {
    "id", "name", "legal_name", "gstin", "pan", "state_code", "address", "city", "pincode", "phone", "email",
    "logo_path", "invoice_prefix", "financial_year_start", "business_type", "created_at", "updated_at"};

// ?1 name, ?2 legal name, ... ?14 business type, ?15 created_at, ?16 updated_at: row 1. Passed on.
inline constexpr const char* upsert_sync_business_profile =
    "INSERT INTO business_profile (id, name, legal_name, gstin, pan, state_code, address, city, pincode, phone, "
    "email, logo_path, invoice_prefix, financial_year_start, business_type, created_at, updated_at) VALUES (1, "
    "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16) ON CONFLICT(id) DO UPDATE SET "
    "name = excluded.name, legal_name = excluded.legal_name, gstin = excluded.gstin, pan = excluded.pan, "
    "state_code = excluded.state_code, address = excluded.address, city = excluded.city, pincode = "
    "excluded.pincode, phone = excluded.phone, email = excluded.email, logo_path = excluded.logo_path, "
    "invoice_prefix = excluded.invoice_prefix, financial_year_start = excluded.financial_year_start, "
    "business_type = excluded.business_type, updated_at = excluded.updated_at";

// The profile's stamp, as the local-stamp look-up reads it. No row: absent.
inline constexpr const char* query_business_profile_stamp =
    "SELECT COALESCE(NULLIF(TRIM(updated_at), ''), NULLIF(TRIM(created_at), ''), '') FROM business_profile "
    "WHERE id = 1";

// ?1 the cursor -> doc counter sync rows (doc_type, next_number, updated_at). Passed on.
inline constexpr const char* export_doc_counters_changes =
    "SELECT doc_type, next_number, COALESCE(updated_at, datetime('now')) AS updated_at FROM doc_counters "
    "WHERE COALESCE(updated_at, '1970-01-01') > ?1 OR updated_at IS NULL";

inline constexpr std::string_view doc_counters_sync_keys[] = {"doc_type", "next_number", "updated_at"};

// Every statement above, for the test that prepares them all.
inline constexpr const char* const sync_queries[] = {
    query_bom_costing_stamp, query_capacity_stamp, query_capacity_work_center_count,
    query_stock_movement_exists, query_doc_counter_state,
    query_sync_payment_invoices, query_figures_variant, update_figures_variant_stock,
    query_figures_item, update_figures_item_stock, query_figures_document, query_figures_document_lines,
    query_figures_document_moves, query_figures_document_godown, insert_figures_stock_movement,
    query_movement_of_document, query_figures_party, update_figures_party_balance,
    query_figures_invoice, update_figures_invoice_paid, update_figures_item_stock_by, query_figures_item_here,
    query_figures_variant_share, update_figures_variant_stock_by, query_figures_movement_share,
    query_figures_invoice_share, query_figures_payment_share, query_figures_invoice_payments,
    query_figures_party_state, query_sync_setting, export_item_units_changes,
    export_item_categories_changes, export_godowns_changes, export_users_changes,
    export_printer_profiles_changes, export_invoice_templates_changes, export_parties_changes,
    export_item_recipe_lines_changes, export_item_variants_changes, export_stock_movements_changes,
    export_bom_lines_changes, export_bom_costing_changes, export_work_centers_changes,
    export_work_center_capacities_changes, export_job_work_orders_changes,
    export_job_work_orders_changes_lines, export_production_orders_changes_lines,
    export_production_orders_changes_operations, query_sync_upsert_setting, query_sync_settings_by_key,
    delete_payment_mode_other_with_code, upsert_sync_doc_counter,
    export_business_profile_changes, upsert_sync_business_profile,
    query_business_profile_stamp, export_doc_counters_changes, query_sync_blocked_rows, query_sync_blocked_list,
    delete_sync_blocked_rows, insert_sync_blocked_row, query_sync_journal_page, query_sync_journal_last_seq,
    query_sync_journal_due_keys, set_sync_apply_origin, clear_sync_apply_origin, requeue_sync_journal_row,
    query_sync_settings_by_keys, delete_sync_journal_table, query_sync_deleted_rows, query_sync_deleted_at,
    upsert_sync_deleted_row, set_sync_deleted_row, delete_sync_deleted_row, delete_all_sync_deleted_rows, touch_sync_journal_row,
    delete_sync_invoice_allocations, delete_sync_invoice_lines, delete_sync_item_variants, delete_sync_payment_allocations,
    query_sync_invoice_revoked, query_sync_sale_of_estimate, query_sync_estimate_here, delete_sync_estimate,
    query_sync_sales_of_estimate, revoke_sync_second_sale, query_kept_own_allocations, query_sync_live_bill_taken_with,
    query_sync_journal_newest, delete_bill_payment_allocation, delete_kept_allocation,
    insert_kept_allocation, query_kept_allocations, delete_kept_allocations, delete_kept_allocations_of_payment, query_kept_payment_free,
    query_allocation_id_taken
};

}  // namespace ledgora::sql

namespace ledgora {

// query_local_row_stamp and query_local_row_stamp_sync for one synced table
// -> optional text, the row's trimmed updated_at, else created_at, else "".
// No row: absent. Only the program's own table names belong here; any
// other text is refused.
Result<std::string> local_row_stamp_sql(std::string_view table);

// Statements of the change sets, built from the compile-time tables of
// sync_rules.h only; a name that is not a plain SQL name is refused.

// The change stamp of a table's rows as the stamp-based selection compares
// it (what a file's rows were sent by before the journal).
std::string_view sync_change_stamp(const sql::SyncTable& table);

// ?1 a JSON array of keys -> the exported columns of those rows (of an item's
// recipe, the live lines only), in order.
Result<std::string> sync_export_by_keys_sql(const sql::SyncTable& table);
// ?1 a JSON array of parent keys -> exported child columns, then the parent key.
Result<std::string> sync_children_sql(const sql::SyncChild& child);

enum class SyncConflict : uint8_t {
  None,
  Update,         // set the columns marked updated
  UpdateNewer,    // the same, only over a row with an older or an empty stamp
  UpdateNewerOrUnstamped,  // the same, also for a received row with an empty stamp
  Ignore,
};
// The write of a received row: `insert` (?1.. the columns in order) leaves a
// stored row with the same key alone; `update` (the first `update_params`
// of the same parameters) then writes over it, run only when the insert
// wrote nothing. The two Newer forms decide last-writer-wins in the update
// itself: no row changes when the local row wins. An empty `update` (None,
// Ignore, nothing to update): the insert is the whole write.
//
// Two statements rather than one upsert: an upsert whose update sets a
// foreign-key column makes SQLite keep a statement journal for each row,
// and inside a savepoint each of those costs time in the savepoint's size.
//
// For the Newer forms, `stored_stamp` (?1 key -> the stored row's stamp as
// the update's test reads it) lets a caller skip an update that cannot win;
// `key_param` and `stamp_param` are the key's and updated_at's parameters.
struct SyncWrite {
  std::string insert, update, stored_stamp;
  int update_params = 0, key_param = 0, stamp_param = 0;
  bool unstamped_wins = false;  // UpdateNewerOrUnstamped
};
Result<SyncWrite> sync_write_sql(std::string_view table, std::string_view key_column,
                                 std::span<const sql::SyncColumn> columns, SyncConflict conflict);
// ?1 parent key.
Result<std::string> sync_delete_children_sql(const sql::SyncChild& child);
// ?1 key -> optional text updated_at as stored.
Result<std::string> sync_stored_updated_at_sql(const sql::SyncTable& table);
// ?1 key: its sync_id, when NULL or empty, becomes the key.
Result<std::string> sync_mark_pushed_sql(const sql::SyncTable& table);
// "SELECT COUNT(*) FROM <table> WHERE <key column> = ?1": whether a row a
// received row refers to is on this PC.
Result<std::string> sync_row_exists_sql(const sql::SyncTable& table);

// The two triggers that keep the table's journal entries: after an insert,
// and after an update that writes a new stamp, clears sync_id or moves the
// key (marking a push writes only sync_id and makes no entry), the row's
// entry goes to the end. The settings that belong to this PC make none. A
// row deleted leaves its entry, which then stands for nothing: collecting
// finds no row for it.
Result<std::string> sync_journal_triggers_sql(const sql::SyncTable& table);
std::string sync_journal_trigger_name(const sql::SyncTable& table, bool update);

// ?1 key: the row deleted (a received deletion).
Result<std::string> sync_delete_row_sql(const sql::SyncTable& table);
// ?1 key, ?2 a new stamp: the row's updated_at becomes the stamp (and its
// sync_id NULL where it has one), a new version made on this PC.
Result<std::string> sync_restamp_row_sql(const sql::SyncTable& table);

// Whether a row deleted from the table travels as a deletion (the tables
// decided by stamps).
bool sync_deletion_travels(const sql::SyncTable& table);
// The trigger that keeps a deleted row's mark in sync_deleted_rows (its
// stamp, its last version) and moves its journal entry to the end, so that
// the deletion travels like a change; not for a row already marked by its
// `deleted_at` (the purge of revoked bills, which every PC runs itself).
Result<std::string> sync_delete_trigger_sql(const sql::SyncTable& table);
std::string sync_delete_trigger_name(const sql::SyncTable& table);

// ?1 the last position so far, ?2 the push cursor of the stamp-based sync,
// ?3 1 for the rows that cursor had still to send, 0 for the others: one
// journal entry per row, in stamp order (settings: every travelling one,
// without ?2 and ?3). For a file that had no journal yet.
Result<std::string> sync_journal_backfill_sql(const sql::SyncTable& table);

}  // namespace ledgora
