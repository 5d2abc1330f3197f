// Named queries of godowns, stock transfers, van dispatches and batches.
// Each comment gives the parameters, the row, and what the caller does when
// the read fails.
#pragma once

#include <string>

#include "records/db.h"

namespace ledgora::sql {

// ?1 godown id -> i64 (0 refuses: "invalid godown selected"). One row; passed on.
inline constexpr const char* query_transfer_godown_count_first = "SELECT COUNT(*) FROM godowns WHERE id = ?1";

// ?1 godown id -> i64. One row; passed on.
inline constexpr const char* query_transfer_godown_count_second = query_transfer_godown_count_first;

// ?1 godown id -> i64 (0 refuses: "invalid warehouse godown"). One row; passed on.
inline constexpr const char* query_dispatch_godown_count = query_transfer_godown_count_first;

// ?1 item id -> i64. One row; passed on.
inline constexpr const char* query_transfer_item_count = "SELECT COUNT(*) FROM items WHERE id = ?1";

// ?1 item id -> i64. One row; passed on.
inline constexpr const char* query_dispatch_item_count = query_transfer_item_count;

// ?1 godown id -> text name. One row; passed on.
inline constexpr const char* query_transfer_godown_name_first = "SELECT name FROM godowns WHERE id = ?1";

// ?1 godown id -> text name. One row; passed on.
inline constexpr const char* query_transfer_godown_name_second = query_transfer_godown_name_first;

// ?1 item id -> text name. One row; passed on.
inline constexpr const char* query_transfer_item_name = "SELECT name FROM items WHERE id = ?1";

// ?1 item id -> text name. One row; passed on.
inline constexpr const char* query_dispatch_item_name = query_transfer_item_name;

// ?1 godown id -> text kind ("warehouse" when NULL). One row; passed on.
inline constexpr const char* query_godown_kind =
    "SELECT COALESCE(godown_kind, 'warehouse') FROM godowns WHERE id = ?1";

// ?1 godown id, ?2 item id -> f64 stock (0 without movements). One row; passed on.
inline constexpr const char* query_godown_item_stock =
    "SELECT COALESCE(SUM(change_qty), 0) FROM stock_movements WHERE godown_id = ?1 AND item_id = "
    "?2";

// ?1 godown id -> i64 (not 0: default). One row; passed on.
inline constexpr const char* query_godown_is_default = "SELECT is_default FROM godowns WHERE id = ?1";

// ?1 godown id -> i64. One row; passed on.
inline constexpr const char* query_godown_movement_count =
    "SELECT COUNT(*) FROM stock_movements WHERE godown_id = ?1";

// ?1 dispatch line id -> text item_id. One row; passed on.
inline constexpr const char* query_dispatch_line_item =
    "SELECT item_id FROM van_dispatch_lines WHERE id = ?1";

// All rows. ?1 item id, ?2 godown id -> (text id, f64 qty): dated batches by expiry, then undated,
// ties by batch_no. Passed on.
inline constexpr const char* next_fefo_batch_row_first =
    "SELECT id, qty FROM item_batches WHERE item_id = ?1 AND qty > 0 AND godown_id = ?2 ORDER BY "
    "CASE WHEN expiry_date IS NULL OR expiry_date = '' THEN 1 ELSE 0 END, expiry_date ASC, "
    "batch_no ASC";

// The same for a movement without a godown: ?1 item id; batches of every godown. Passed on.
inline constexpr const char* next_fefo_batch_row_second =
    "SELECT id, qty FROM item_batches WHERE item_id = ?1 AND qty > 0 ORDER BY CASE WHEN "
    "expiry_date IS NULL OR expiry_date = '' THEN 1 ELSE 0 END, expiry_date ASC, batch_no ASC";

// All rows -> text id, newest dispatch date first. Passed on.
inline constexpr const char* next_van_dispatch_id_row =
    "SELECT id FROM van_dispatches ORDER BY dispatch_date DESC, created_at DESC";

// ?1 batch id, ?2 the quantity left, ?3 now. Earliest-expiry consumption; passed on.
inline constexpr const char* update_batch_consumed_qty =
    "UPDATE item_batches SET qty = ?2, updated_at = ?3, sync_id = NULL WHERE id = ?1";

// Distributor sample. No parameters -> i64, items with SKU "RICE-25" (the sample is written only while
// 0). Passed on.
inline constexpr const char* seed_distributor_marker_count = "SELECT COUNT(*) FROM items WHERE sku = 'RICE-25'";

// Distributor sample. ?1 id, ?2 item, ?3 batch number, ?4 made, ?5 expiry, ?6 godown, ?7 quantity, ?8
// now. Passed on.
inline constexpr const char* seed_insert_batch =
    "INSERT INTO item_batches (id, item_id, batch_no, mfg_date, expiry_date, godown_id, qty, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)";

// Distributor sample. ?1 id, ?2 name, ?3 item, ?4 now; 2 % off from 10 units, active. Passed on.
inline constexpr const char* seed_insert_scheme =
    "INSERT INTO schemes (id, name, scheme_type, min_qty, discount_pct, item_id, is_active, created_at, updated_at) "
    "VALUES (?1, ?2, 'qty_discount', 10, 2, ?3, 1, ?4, ?4)";

// Distributor sample. ?1 id, ?2 from godown, ?3 to godown, ?4 date, ?5 now; transfer ST-0001, completed.
// Passed on.
inline constexpr const char* seed_insert_transfer =
    "INSERT INTO stock_transfers (id, transfer_number, from_godown_id, to_godown_id, transfer_date, notes, status, "
    "created_at, updated_at) VALUES (?1, 'ST-0001', ?2, ?3, ?4, 'Replenish branch', 'completed', ?5, ?5)";

// Distributor sample. ?1 id, ?2 transfer, ?3 item, ?4 quantity. Passed on.
inline constexpr const char* seed_insert_transfer_line =
    "INSERT INTO stock_transfer_lines (id, transfer_id, item_id, qty) VALUES (?1, ?2, ?3, ?4)";

// Distributor sample. ?1 id, ?2 warehouse, ?3 van, ?4 salesman, ?5 date, ?6 now (also closed at);
// dispatch VD-0001, closed. Passed on.
inline constexpr const char* seed_insert_van_dispatch =
    "INSERT INTO van_dispatches (id, dispatch_number, warehouse_godown_id, van_godown_id, salesman, route_notes, "
    "dispatch_date, status, notes, closed_at, created_at, updated_at) VALUES (?1, 'VD-0001', ?2, ?3, ?4, "
    "'Route A \u2014 Indiranagar', ?5, 'closed', 'Sample van load', ?6, ?6, ?6)";

// Distributor sample. ?1 id, ?2 dispatch, ?3 item, ?4 loaded, ?5 returned. Passed on.
inline constexpr const char* seed_insert_van_dispatch_line =
    "INSERT INTO van_dispatch_lines (id, dispatch_id, item_id, qty_loaded, qty_returned) VALUES (?1, ?2, ?3, ?4, ?5)";

// Distributor sample. ?1 party, ?2 amount added to its balance, ?3 now. Passed on.
inline constexpr const char* seed_raise_party_balance =
    "UPDATE parties SET balance = balance + ?2, updated_at = ?3 WHERE id = ?1";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const distribution_queries[] = {
    query_transfer_godown_count_first, query_transfer_godown_count_second, query_dispatch_godown_count,
    query_transfer_item_count, query_dispatch_item_count, query_transfer_godown_name_first,
    query_transfer_godown_name_second, query_transfer_item_name, query_dispatch_item_name, query_godown_kind,
    query_godown_item_stock, query_godown_is_default, query_godown_movement_count, query_dispatch_line_item,
    next_fefo_batch_row_first, next_fefo_batch_row_second, next_van_dispatch_id_row, update_batch_consumed_qty,
    seed_distributor_marker_count, seed_insert_batch, seed_insert_scheme, seed_insert_transfer,
    seed_insert_transfer_line, seed_insert_van_dispatch, seed_insert_van_dispatch_line,
    seed_raise_party_balance
};

}  // namespace ledgora::sql

namespace ledgora {

// Names for the transfer and dispatch answers and their shortfall messages.
// Every failure, a missing row included, is passed on.
Result<std::string> query_transfer_godown_name_first(db::Connection& conn, const std::string& godown_id);
Result<std::string> query_transfer_godown_name_second(db::Connection& conn, const std::string& godown_id);
Result<std::string> query_transfer_item_name(db::Connection& conn, const std::string& item_id);
Result<std::string> query_dispatch_item_name(db::Connection& conn, const std::string& item_id);

}  // namespace ledgora
