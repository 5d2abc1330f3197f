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

// ?1 order type -> i64, one more than today's largest numeric token (local date), else 1. One row;
// passed on.
inline constexpr const char* query_next_token_no =
    "SELECT COALESCE(MAX(CAST(token_no AS INTEGER)), 0) + 1 FROM dining_orders WHERE order_type = "
    "?1 AND date(created_at) = date('now', 'localtime') AND token_no GLOB '[0-9]*'";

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
    next_unsent_kot_line_row, next_open_service_order_id_row, next_open_counter_order_id_row
};

}  // namespace ledgora::sql

namespace ledgora {

// The row of next_dining_order_line_row and next_unsent_kot_line_row, whose
// columns stand in another order than the record's fields.
Result<DiningOrderLine> dining_order_line_from_row(const db::Row& row);

}  // namespace ledgora
