// Named queries of restaurant service: order state, tables and floors of the
// layout, bill totals, tokens, kitchen printers and order lines. Each comment
// gives the parameters, the row, and what the caller does when the read fails.
#pragma once

#include "records/restaurant_records.h"

namespace ledgora::sql {

// ?1 order id -> text status (must be "open"). One row; passed on.
inline constexpr const char* query_guest_count_order_status =
    "SELECT status FROM dining_orders WHERE id = ?1";

// ?1 order id -> text status. One row; passed on.
inline constexpr const char* query_save_lines_order_status = query_guest_count_order_status;

// ?1 order id -> text status. One row; passed on.
inline constexpr const char* query_cancel_order_status = query_guest_count_order_status;

// ?1 order id -> text status. One row; passed on.
inline constexpr const char* query_kot_order_status = query_guest_count_order_status;

// ?1 order id -> text status. One row; passed on.
inline constexpr const char* query_customer_order_status = query_guest_count_order_status;

// ?1 order id -> (text status, optional text table_id, text order_type). One row; passed on.
inline constexpr const char* query_move_order_header =
    "SELECT status, table_id, order_type FROM dining_orders WHERE id = ?1";

// ?1 order id -> (text status, optional text table_id, text order_type, optional text token_no). One
// row; passed on.
inline constexpr const char* query_split_order_header =
    "SELECT status, table_id, order_type, token_no FROM dining_orders WHERE id = ?1";

// ?1 order id -> i64 live lines. One row; passed on.
inline constexpr const char* query_split_live_line_count =
    "SELECT COUNT(*) FROM dining_order_lines WHERE order_id = ?1 AND voided = 0";

// ?1 line id, ?2 order id -> i64 (0: the line is missing or voided). One row; passed on.
inline constexpr const char* query_split_line_check =
    "SELECT COUNT(*) FROM dining_order_lines WHERE id = ?1 AND order_id = ?2 AND voided = 0";

// ?1 order id -> i64 live lines the kitchen already has. One row; passed on.
inline constexpr const char* query_cancel_order_kot_line_count =
    "SELECT COUNT(*) FROM dining_order_lines WHERE order_id = ?1 AND kot_sent = 1 AND voided = 0";

// ?1 order id -> i64. One row; passed on.
inline constexpr const char* query_layout_kot_line_count = query_cancel_order_kot_line_count;

// ?1 table id -> text name. One row; passed on (a missing table fails the move).
inline constexpr const char* query_move_table_name = "SELECT name FROM dining_tables WHERE id = ?1";

// ?1 table id -> text name. One row; passed on.
inline constexpr const char* query_open_order_table_name = query_move_table_name;

// ?1 table id -> i64 open orders holding a live line. One row; passed on.
inline constexpr const char* query_move_busy_order_count =
    "SELECT COUNT(*) FROM dining_orders o WHERE o.table_id = ?1 AND o.status = 'open' AND EXISTS "
    "( SELECT 1 FROM dining_order_lines l WHERE l.order_id = o.id AND l.voided = 0 )";

// ?1 table id -> i64 (0: free). One row; passed on.
inline constexpr const char* query_free_table_busy_count = query_move_busy_order_count;

// ?1 table id -> optional text floor_id. No row: absent (missing, NULL and blank all mean no floor).
inline constexpr const char* query_free_table_floor = "SELECT floor_id FROM dining_tables WHERE id = ?1";

// ?1 table id -> optional text floor_id. No row: absent.
inline constexpr const char* query_delete_table_floor = query_free_table_floor;

// ?1 table id -> text, the newest open order's id. No row: absent (a new order is made).
inline constexpr const char* query_open_order_for_table =
    "SELECT id FROM dining_orders WHERE table_id = ?1 AND status = 'open' ORDER BY created_at "
    "DESC LIMIT 1";

// ?1 floor id -> i64 table_count. One row; passed on.
inline constexpr const char* query_floor_table_count =
    "SELECT COUNT(*) FROM dining_tables WHERE floor_id = ?1";

// ?1 floor id -> i64 occupied_count. One row; passed on.
inline constexpr const char* query_floor_busy_table_count =
    "SELECT COUNT(DISTINCT o.table_id) FROM dining_orders o JOIN dining_tables t ON t.id = "
    "o.table_id WHERE t.floor_id = ?1 AND o.status = 'open' AND EXISTS ( SELECT 1 FROM "
    "dining_order_lines l WHERE l.order_id = o.id AND l.voided = 0 )";

// ?1 order id (used four times) -> (f64 goods total, f64 bill total less the discount, i64 unsent live
// lines, i64 guest count); nothing rounded. One row; passed on.
inline constexpr const char* query_order_bill_totals =
    "SELECT COALESCE((SELECT SUM(quantity * price) FROM dining_order_lines WHERE order_id = ?1 "
    "AND voided = 0), 0), COALESCE((SELECT SUM(quantity * price * (1.0 + gst_rate / 100.0)) FROM "
    "dining_order_lines WHERE order_id = ?1 AND voided = 0), 0) - COALESCE((SELECT bill_discount "
    "FROM dining_orders WHERE id = ?1), 0), COALESCE((SELECT COUNT(*) FROM dining_order_lines "
    "WHERE order_id = ?1 AND kot_sent = 0 AND voided = 0), 0), COALESCE((SELECT guest_count FROM "
    "dining_orders WHERE id = ?1), 0)";

// ?1 order type, ?2 today's local date "YYYY-MM-DD" -> i64, one more than the largest numeric token
// of the orders created that local day (UTC stamps taken to local time), else 1. One row; passed on.
inline constexpr const char* query_next_token_no =
    "SELECT COALESCE(MAX(CAST(token_no AS INTEGER)), 0) + 1 FROM dining_orders WHERE order_type = "
    "?1 AND date(created_at, 'localtime') = ?2 AND token_no GLOB '[0-9]*'";

// No parameters -> (text printer_name, i64 copies) of the kitchen profile. Any failure: absent.
inline constexpr const char* query_kot_printer =
    "SELECT printer_name, copies FROM printer_profiles WHERE is_kot = 1 AND printer_name IS NOT "
    "NULL AND trim(printer_name) != '' LIMIT 1";

// No parameters -> (text printer_name, i64 copies) of the default bill profile. Any failure: absent.
inline constexpr const char* query_default_bill_printer =
    "SELECT printer_name, copies FROM printer_profiles WHERE is_default = 1 AND COALESCE(is_kot, "
    "0) = 0 AND printer_name IS NOT NULL AND trim(printer_name) != '' LIMIT 1";

// All rows -> (text id, text name, i64 sort_order). Passed on.
inline constexpr const char* next_dining_floor_row =
    "SELECT id, name, sort_order FROM dining_floors ORDER BY sort_order, name";

// All rows. ?1 floor id -> (text id, text name, i64 sort_order, optional text floor_id). Passed on.
inline constexpr const char* next_layout_table_row_first =
    "SELECT id, name, sort_order, floor_id FROM dining_tables WHERE floor_id = ?1 ORDER BY "
    "sort_order, name";

// All rows; the tables without a floor -> as next_layout_table_row_first. Passed on.
inline constexpr const char* next_layout_table_row_no_floor =
    "SELECT id, name, sort_order, floor_id FROM dining_tables WHERE floor_id IS NULL OR floor_id "
    "= '' ORDER BY sort_order, name";

// All rows. ?1 table id -> (text order id, i64 live line count), newest first. Passed on.
inline constexpr const char* next_table_open_order_row =
    "SELECT o.id, (SELECT COUNT(*) FROM dining_order_lines l WHERE l.order_id = o.id AND l.voided "
    "= 0) FROM dining_orders o WHERE o.table_id = ?1 AND o.status = 'open' ORDER BY o.created_at "
    "DESC";

// All rows. ?1 order id -> dining_order_line_from_row, voided lines included. Passed on.
inline constexpr const char* next_dining_order_line_row =
    "SELECT id, item_id, item_name, quantity, unit, price, gst_rate, kot_sent, sort_order, "
    "variant_id, variant_name, addons_json, voided FROM dining_order_lines WHERE order_id = ?1 "
    "ORDER BY sort_order, created_at";

// All rows. ?1 order id -> dining_order_line_from_row, live lines not yet sent. Passed on.
inline constexpr const char* next_unsent_kot_line_row =
    "SELECT id, item_id, item_name, quantity, unit, price, gst_rate, kot_sent, sort_order, "
    "variant_id, variant_name, addons_json, voided FROM dining_order_lines WHERE order_id = ?1 "
    "AND kot_sent = 0 AND voided = 0 ORDER BY sort_order, created_at";

// All rows. ?1 order type -> text id, newest first. Passed on.
inline constexpr const char* next_open_service_order_id_row =
    "SELECT d.id FROM dining_orders d WHERE d.status = 'open' AND d.order_type = ?1 AND EXISTS ( "
    "SELECT 1 FROM dining_order_lines l WHERE l.order_id = d.id AND l.voided = 0 ) ORDER BY "
    "d.created_at DESC";

// All rows -> text id of open counter and parcel orders, newest first. Passed on.
inline constexpr const char* next_open_counter_order_id_row =
    "SELECT d.id FROM dining_orders d WHERE d.status = 'open' AND d.order_type IN ('counter', "
    "'parcel') AND EXISTS ( SELECT 1 FROM dining_order_lines l WHERE l.order_id = d.id AND "
    "l.voided = 0 ) ORDER BY d.created_at DESC";

// ?1 order id -> (optional text table_id, text order_type, optional text token_no, text status,
// optional text notes, customer_name, customer_phone, f64 bill_discount, i64 guest_count, optional
// text invoice_id, text title). Any failure: NotFound "order not found".
inline constexpr const char* query_dining_order_header =
    "SELECT o.table_id, o.order_type, o.token_no, o.status, o.notes, o.customer_name, "
    "o.customer_phone, o.bill_discount, COALESCE(o.guest_count, 0), o.invoice_id, "
    "CASE WHEN t.id IS NOT NULL THEN t.name WHEN o.order_type IN ('counter', 'parcel') THEN "
    "'Parcel' ELSE 'Order' END || CASE WHEN o.token_no IS NOT NULL THEN ' #' || o.token_no ELSE "
    "'' END FROM dining_orders o LEFT JOIN dining_tables t ON t.id = o.table_id WHERE o.id = ?1";

// ?1 id, ?2 table id or NULL, ?3 order type, ?4 token or NULL, ?5 now. Writes one open order.
inline constexpr const char* insert_dining_order =
    "INSERT INTO dining_orders (id, table_id, order_type, token_no, status, notes, invoice_id, "
    "bill_discount, guest_count, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'open', NULL, "
    "NULL, 0, 0, ?5, ?5)";

// ?1 now. Cancels the open counter and parcel orders without a live line.
inline constexpr const char* cancel_empty_service_orders =
    "UPDATE dining_orders SET status = 'cancelled', updated_at = ?1 WHERE status = 'open' AND "
    "order_type IN ('counter', 'parcel') AND id NOT IN ( SELECT DISTINCT order_id FROM "
    "dining_order_lines WHERE voided = 0 )";

// ?1 order id, ?2 now. Cancels the order whatever it holds.
inline constexpr const char* cancel_dining_order_by_id =
    "UPDATE dining_orders SET status = 'cancelled', updated_at = ?2 WHERE id = ?1";

// ?1 order id. Removes the order's live lines; voided ones stay.
inline constexpr const char* delete_live_dining_lines =
    "DELETE FROM dining_order_lines WHERE order_id = ?1 AND voided = 0";

// ?1 id .. ?13 addons_json, ?14 now. Writes one live line.
inline constexpr const char* insert_dining_line =
    "INSERT INTO dining_order_lines (id, order_id, item_id, item_name, quantity, unit, price, "
    "gst_rate, kot_sent, sort_order, variant_id, variant_name, addons_json, voided, created_at, "
    "updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,0,?14,?14)";

// ?1 order id, ?2 notes or NULL, ?3 now.
inline constexpr const char* update_dining_notes =
    "UPDATE dining_orders SET notes = ?2, updated_at = ?3 WHERE id = ?1";

// ?1 order id, ?2 amount, ?3 now; 0 rows changed: no open order.
inline constexpr const char* update_dining_discount =
    "UPDATE dining_orders SET bill_discount = ?2, updated_at = ?3 WHERE id = ?1 AND status = 'open'";

// ?1 order id, ?2 guests, ?3 now.
inline constexpr const char* update_dining_guests =
    "UPDATE dining_orders SET guest_count = ?2, updated_at = ?3 WHERE id = ?1";

// ?1 order id, ?2 name or NULL, ?3 phone or NULL, ?4 now.
inline constexpr const char* update_dining_customer =
    "UPDATE dining_orders SET customer_name = ?2, customer_phone = ?3, updated_at = ?4 WHERE id = ?1";

// ?1 table id, ?2 now. Cancels the table's open orders without a live line.
inline constexpr const char* cancel_empty_table_orders =
    "UPDATE dining_orders SET status = 'cancelled', updated_at = ?2 WHERE table_id = ?1 AND status "
    "= 'open' AND NOT EXISTS ( SELECT 1 FROM dining_order_lines l WHERE l.order_id = "
    "dining_orders.id AND l.voided = 0 )";

// ?1 order id, ?2 table id, ?3 now.
inline constexpr const char* move_dining_order_to_table =
    "UPDATE dining_orders SET table_id = ?2, updated_at = ?3 WHERE id = ?1";

// ?1 line id, ?2 new order id, ?3 now.
inline constexpr const char* move_dining_line =
    "UPDATE dining_order_lines SET order_id = ?2, updated_at = ?3 WHERE id = ?1";

// ?1 order id, ?2 now.
inline constexpr const char* touch_dining_order =
    "UPDATE dining_orders SET updated_at = ?2 WHERE id = ?1";

// ?1 order id, ?2 invoice id, ?3 now; 0 rows changed: no open order.
inline constexpr const char* mark_dining_paid =
    "UPDATE dining_orders SET status = 'paid', invoice_id = ?2, updated_at = ?3 WHERE id = ?1 AND "
    "status = 'open'";

// ?1 order id, ?2 now. Marks the unsent live lines sent.
inline constexpr const char* mark_dining_lines_sent =
    "UPDATE dining_order_lines SET kot_sent = 1, updated_at = ?2 WHERE order_id = ?1 AND kot_sent "
    "= 0 AND voided = 0";

// ?1 line id, ?2 now.
inline constexpr const char* void_dining_line_row =
    "UPDATE dining_order_lines SET voided = 1, updated_at = ?2 WHERE id = ?1";

// ?1 line id -> (text order_id, text item_name, f64 quantity, optional text variant_name, optional
// text addons_json, bool kot_sent, bool voided, text status). Any failure: NotFound "line not found".
inline constexpr const char* query_void_line =
    "SELECT l.order_id, l.item_name, l.quantity, l.variant_name, l.addons_json, l.kot_sent, "
    "l.voided, o.status FROM dining_order_lines l JOIN dining_orders o ON o.id = l.order_id WHERE "
    "l.id = ?1";

// All rows. ?1 0 (to send) or 1 (sent) -> (text order_id, text station, text item_name, f64 quantity,
// text dish name, optional text variant_name, optional text addons_json). Passed on.
inline constexpr const char* next_kitchen_queue_row =
    "SELECT o.id, CASE WHEN o.order_type IN ('counter', 'parcel') THEN 'Parcel' WHEN "
    "IFNULL(TRIM(t.name), '') != '' THEN t.name ELSE 'Table' END, CASE WHEN "
    "IFNULL(TRIM(l.variant_name), '') != '' THEN TRIM(l.variant_name) || ' \u00b7 ' || "
    "l.item_name ELSE l.item_name END, l.quantity, l.item_name, l.variant_name, l.addons_json FROM "
    "dining_order_lines l JOIN dining_orders o "
    "ON o.id = l.order_id LEFT JOIN dining_tables t ON t.id = o.table_id WHERE o.status = 'open' "
    "AND l.voided = 0 AND l.kot_sent = ?1 ORDER BY o.updated_at ASC, l.sort_order ASC LIMIT 80";

// No parameters -> i64, one more than the largest floor sort order. Any failure: 1.
inline constexpr const char* query_next_floor_sort =
    "SELECT COALESCE(MAX(sort_order), 0) + 1 FROM dining_floors";

// No parameters -> i64, one more than the largest table sort order. Any failure: 1.
inline constexpr const char* query_next_table_sort =
    "SELECT COALESCE(MAX(sort_order), 0) + 1 FROM dining_tables";

// ?1 id, ?2 name, ?3 sort order, ?4 now. Inserts, or renames and re-sorts an existing floor.
inline constexpr const char* upsert_dining_floor =
    "INSERT INTO dining_floors (id, name, sort_order, created_at, updated_at) VALUES (?1, ?2, ?3, "
    "?4, ?4) ON CONFLICT(id) DO UPDATE SET name = excluded.name, sort_order = excluded.sort_order, "
    "updated_at = excluded.updated_at";

// ?1 id, ?2 name, ?3 sort order, ?4 floor id or NULL, ?5 now. Inserts, or updates an existing table.
inline constexpr const char* upsert_dining_table =
    "INSERT INTO dining_tables (id, name, sort_order, floor_id, created_at, updated_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?5) ON CONFLICT(id) DO UPDATE SET name = excluded.name, sort_order = "
    "excluded.sort_order, floor_id = excluded.floor_id, updated_at = excluded.updated_at";

// ?1 floor id. The lines of every order of the floor's tables.
inline constexpr const char* delete_floor_order_lines =
    "DELETE FROM dining_order_lines WHERE order_id IN ( SELECT o.id FROM dining_orders o JOIN "
    "dining_tables t ON t.id = o.table_id WHERE t.floor_id = ?1 )";

// ?1 floor id. Every order of the floor's tables.
inline constexpr const char* delete_floor_orders =
    "DELETE FROM dining_orders WHERE table_id IN ( SELECT id FROM dining_tables WHERE floor_id = "
    "?1 )";

// ?1 floor id.
inline constexpr const char* delete_floor_tables = "DELETE FROM dining_tables WHERE floor_id = ?1";

// ?1 floor id.
inline constexpr const char* delete_dining_floor_row = "DELETE FROM dining_floors WHERE id = ?1";

// ?1 table id. The lines of every order of the table.
inline constexpr const char* delete_table_order_lines =
    "DELETE FROM dining_order_lines WHERE order_id IN ( SELECT id FROM dining_orders WHERE "
    "table_id = ?1 )";

// ?1 table id. Every order of the table.
inline constexpr const char* delete_table_orders = "DELETE FROM dining_orders WHERE table_id = ?1";

// ?1 table id.
inline constexpr const char* delete_dining_table_row = "DELETE FROM dining_tables WHERE id = ?1";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const restaurant_queries[] = {
    query_guest_count_order_status, query_save_lines_order_status, query_cancel_order_status,
    query_kot_order_status, query_customer_order_status, query_move_order_header, query_split_order_header,
    query_split_live_line_count, query_split_line_check, query_cancel_order_kot_line_count,
    query_layout_kot_line_count, query_move_table_name, query_open_order_table_name,
    query_move_busy_order_count, query_free_table_busy_count, query_free_table_floor,
    query_delete_table_floor, query_open_order_for_table, query_floor_table_count,
    query_floor_busy_table_count, query_order_bill_totals, query_next_token_no, query_kot_printer,
    query_default_bill_printer, next_dining_floor_row, next_layout_table_row_first,
    next_layout_table_row_no_floor, next_table_open_order_row, next_dining_order_line_row,
    next_unsent_kot_line_row, next_open_service_order_id_row, next_open_counter_order_id_row,
    query_dining_order_header, insert_dining_order, cancel_empty_service_orders, cancel_dining_order_by_id,
    delete_live_dining_lines, insert_dining_line, update_dining_notes, update_dining_discount,
    update_dining_guests, update_dining_customer, cancel_empty_table_orders, move_dining_order_to_table,
    move_dining_line, touch_dining_order, mark_dining_paid, mark_dining_lines_sent, void_dining_line_row,
    query_void_line, next_kitchen_queue_row, query_next_floor_sort, query_next_table_sort,
    upsert_dining_floor, upsert_dining_table, delete_floor_order_lines, delete_floor_orders,
    delete_floor_tables, delete_dining_floor_row, delete_table_order_lines, delete_table_orders,
    delete_dining_table_row
};

}  // namespace ledgora::sql

namespace ledgora {

// The row of next_dining_order_line_row and next_unsent_kot_line_row, whose
// columns stand in another order than the record's fields.
Result<DiningOrderLine> dining_order_line_from_row(const db::Row& row);

}  // namespace ledgora
