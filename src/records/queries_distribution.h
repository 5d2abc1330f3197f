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

// Distributor sample. ?1 party, ?2 amount added to its balance. Passed on.
inline constexpr const char* seed_raise_party_balance =
    "UPDATE parties SET balance = balance + ?2 WHERE id = ?1";

// --- Godowns ---------------------------------------------------------------

// All rows -> Godown columns in record order, the default first, then by name. Passed on.
inline constexpr const char* next_godown_row =
    "SELECT id, name, address, is_default, COALESCE(godown_kind, 'warehouse') FROM godowns "
    "ORDER BY is_default DESC, name";

// ?1 id, ?2 name, ?3 address, ?4 is_default, ?5 kind, ?6 now. Changes 0 rows for an unknown id; passed on.
inline constexpr const char* update_godown =
    "UPDATE godowns SET name = ?2, address = ?3, is_default = ?4, godown_kind = ?5, updated_at = ?6, "
    "sync_id = NULL WHERE id = ?1";

// ?1 id, ?2 name, ?3 address, ?4 is_default, ?5 kind, ?6 now. Passed on.
inline constexpr const char* insert_godown =
    "INSERT INTO godowns (id, name, address, is_default, godown_kind, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)";

// ?1 the new default's id, ?2 now: every other default loses its mark. Passed on.
inline constexpr const char* update_clear_other_default_godowns =
    "UPDATE godowns SET is_default = 0, updated_at = ?2, sync_id = NULL WHERE id != ?1 AND is_default = 1";

// No parameters -> i64, every godown. One row; passed on.
inline constexpr const char* query_godown_count = "SELECT COUNT(*) FROM godowns";

// ?1 godown id. Passed on.
inline constexpr const char* delete_godown_row = "DELETE FROM godowns WHERE id = ?1";

// --- Stock movements of moves between godowns -------------------------------

// ?1 id, ?2 item, ?3 godown, ?4 change, ?5 reason, ?6 ref id, ?7 note, ?8 now. Passed on.
inline constexpr const char* insert_godown_move_movement =
    "INSERT INTO stock_movements (id, item_id, godown_id, change_qty, reason, ref_id, note, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)";

// --- Stock transfers ---------------------------------------------------------

// No parameters -> i64, every transfer. One row; passed on.
inline constexpr const char* query_stock_transfer_count = "SELECT COUNT(*) FROM stock_transfers";

// ?1 id, ?2 number, ?3 from, ?4 to, ?5 date, ?6 notes, ?7 now; completed. Passed on.
inline constexpr const char* insert_stock_transfer =
    "INSERT INTO stock_transfers (id, transfer_number, from_godown_id, to_godown_id, transfer_date, notes, status, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'completed', ?7, ?7)";

// ?1 id, ?2 transfer, ?3 item, ?4 quantity. Passed on.
inline constexpr const char* insert_stock_transfer_line =
    "INSERT INTO stock_transfer_lines (id, transfer_id, item_id, qty) VALUES (?1, ?2, ?3, ?4)";

// All rows. ?1 transfer id -> StockTransferLine columns, by item name. Passed on.
inline constexpr const char* next_stock_transfer_line_row =
    "SELECT l.id, l.item_id, i.name, l.qty FROM stock_transfer_lines l LEFT JOIN items i ON i.id = l.item_id "
    "WHERE l.transfer_id = ?1 ORDER BY i.name";

// All rows -> id, number, from id, from name, to id, to name, date, notes, created_at; newest date first,
// then newest creation. Transfers whose godown row is missing are left out. Passed on.
inline constexpr const char* next_stock_transfer_row =
    "SELECT t.id, t.transfer_number, t.from_godown_id, gf.name, t.to_godown_id, gt.name, t.transfer_date, "
    "t.notes, t.created_at FROM stock_transfers t JOIN godowns gf ON gf.id = t.from_godown_id "
    "JOIN godowns gt ON gt.id = t.to_godown_id ORDER BY t.transfer_date DESC, t.created_at DESC";

// --- Van dispatches ----------------------------------------------------------

// No parameters -> i64, every dispatch. One row; passed on.
inline constexpr const char* query_van_dispatch_count = "SELECT COUNT(*) FROM van_dispatches";

// ?1 id, ?2 number, ?3 warehouse, ?4 van, ?5 salesman, ?6 route notes, ?7 date, ?8 notes, ?9 now; open.
// Passed on.
inline constexpr const char* insert_van_dispatch =
    "INSERT INTO van_dispatches (id, dispatch_number, warehouse_godown_id, van_godown_id, salesman, route_notes, "
    "dispatch_date, status, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'open', ?8, ?9, ?9)";

// ?1 id, ?2 dispatch, ?3 item, ?4 loaded. Passed on.
inline constexpr const char* insert_van_dispatch_line =
    "INSERT INTO van_dispatch_lines (id, dispatch_id, item_id, qty_loaded, qty_returned) VALUES (?1, ?2, ?3, ?4, 0)";

// ?1 dispatch id -> VanDispatch columns in record order without lines. One row (no row: the no-row
// failure, also when a godown row is missing); passed on.
inline constexpr const char* query_van_dispatch_row =
    "SELECT d.id, d.dispatch_number, d.warehouse_godown_id, gw.name, d.van_godown_id, gv.name, d.salesman, "
    "d.route_notes, d.dispatch_date, d.status, d.notes, d.closed_at, d.created_at FROM van_dispatches d "
    "JOIN godowns gw ON gw.id = d.warehouse_godown_id JOIN godowns gv ON gv.id = d.van_godown_id WHERE d.id = ?1";

// All rows. ?1 dispatch id -> VanDispatchLine columns, by item name. Passed on.
inline constexpr const char* next_van_dispatch_line_row =
    "SELECT l.id, l.item_id, i.name, l.qty_loaded, l.qty_returned FROM van_dispatch_lines l "
    "LEFT JOIN items i ON i.id = l.item_id WHERE l.dispatch_id = ?1 ORDER BY i.name";

// ?1 line id, ?2 returned. Passed on.
inline constexpr const char* update_van_dispatch_line_returned =
    "UPDATE van_dispatch_lines SET qty_returned = ?2 WHERE id = ?1";

// ?1 dispatch id, ?2 now. Passed on.
inline constexpr const char* update_van_dispatch_closed =
    "UPDATE van_dispatches SET status = 'closed', closed_at = ?2, updated_at = ?2, sync_id = NULL WHERE id = ?1";

// --- Item batches --------------------------------------------------------------

// ?1 id, ?2 item, ?3 batch number, ?4 made, ?5 expiry, ?6 godown, ?7 quantity, ?8 now. Passed on.
inline constexpr const char* insert_item_batch = seed_insert_batch;

// ?1 id, ?2 item, ?3 batch number, ?4 made, ?5 expiry, ?6 godown, ?7 quantity, ?8 now. Changes 0 rows for
// an unknown id; passed on.
inline constexpr const char* update_item_batch =
    "UPDATE item_batches SET item_id = ?2, batch_no = ?3, mfg_date = ?4, expiry_date = ?5, godown_id = ?6, "
    "qty = ?7, updated_at = ?8 WHERE id = ?1";

// All rows, at most 500. ?1 item id or '' for all, ?2 godown id or '' for all -> ItemBatch columns in record
// order; batches with stock whose item exists, by expiry (NULL, '', dates), item name, batch number. Passed on.
inline constexpr const char* next_item_batch_row =
    "SELECT b.id, b.item_id, i.name, b.batch_no, b.mfg_date, b.expiry_date, b.godown_id, g.name, b.qty "
    "FROM item_batches b JOIN items i ON i.id = b.item_id LEFT JOIN godowns g ON g.id = b.godown_id "
    "WHERE b.qty > 0 AND (?1 = '' OR b.item_id = ?1) AND (?2 = '' OR b.godown_id = ?2) "
    "ORDER BY b.expiry_date, i.name, b.batch_no LIMIT 500";

// ?1 batch id. Passed on.
inline constexpr const char* delete_item_batch_row = "DELETE FROM item_batches WHERE id = ?1";

// ?1 document id, ?2 item, ?3 batch, ?4 quantity taken, ?5 now. Passed on.
inline constexpr const char* insert_batch_take =
    "INSERT INTO batch_takes (document_id, item_id, batch_id, qty, created_at) VALUES (?1, ?2, ?3, ?4, ?5)";

// All rows. ?1 document id, ?2 item -> (text batch id, f64 quantity taken). Passed on.
inline constexpr const char* next_batch_take_row =
    "SELECT batch_id, SUM(qty) FROM batch_takes WHERE document_id = ?1 AND item_id = ?2 GROUP BY batch_id "
    "ORDER BY MIN(id)";

// ?1 batch id, ?2 quantity given back, ?3 now. Passed on.
inline constexpr const char* update_batch_given_back =
    "UPDATE item_batches SET qty = qty + ?2, updated_at = ?3, sync_id = NULL WHERE id = ?1";

// ?1 document id, ?2 item. Passed on.
inline constexpr const char* delete_batch_takes =
    "DELETE FROM batch_takes WHERE document_id = ?1 AND item_id = ?2";

// --- Schemes -------------------------------------------------------------------

// ?1 id, ?2 name, ?3 type, ?4 min qty, ?5 discount, ?6 item, ?7 party, ?8 starts, ?9 ends, ?10 active,
// ?11 now. Passed on.
inline constexpr const char* insert_scheme =
    "INSERT INTO schemes (id, name, scheme_type, min_qty, discount_pct, item_id, party_id, starts_on, ends_on, "
    "is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)";

// The same parameters. Changes 0 rows for an unknown id; passed on.
inline constexpr const char* update_scheme =
    "UPDATE schemes SET name = ?2, scheme_type = ?3, min_qty = ?4, discount_pct = ?5, item_id = ?6, "
    "party_id = ?7, starts_on = ?8, ends_on = ?9, is_active = ?10, updated_at = ?11 WHERE id = ?1";

// All rows -> Scheme columns in record order; in force, by name. Passed on.
inline constexpr const char* next_scheme_row_active =
    "SELECT id, name, scheme_type, min_qty, discount_pct, item_id, party_id, starts_on, ends_on, is_active "
    "FROM schemes WHERE is_active = 1 ORDER BY name";

// All rows -> Scheme columns; in force first, then by name. Passed on.
inline constexpr const char* next_scheme_row_all =
    "SELECT id, name, scheme_type, min_qty, discount_pct, item_id, party_id, starts_on, ends_on, is_active "
    "FROM schemes ORDER BY is_active DESC, name";

// ?1 scheme id. Passed on.
inline constexpr const char* delete_scheme_row = "DELETE FROM schemes WHERE id = ?1";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const distribution_queries[] = {
    query_transfer_godown_count_first, query_transfer_godown_count_second, query_dispatch_godown_count,
    query_transfer_item_count, query_dispatch_item_count, query_transfer_godown_name_first,
    query_transfer_godown_name_second, query_transfer_item_name, query_dispatch_item_name, query_godown_kind,
    query_godown_item_stock, query_godown_is_default, query_godown_movement_count, query_dispatch_line_item,
    next_fefo_batch_row_first, next_fefo_batch_row_second, next_van_dispatch_id_row, update_batch_consumed_qty,
    seed_distributor_marker_count, seed_insert_batch, seed_insert_scheme, seed_insert_transfer,
    seed_insert_transfer_line, seed_insert_van_dispatch, seed_insert_van_dispatch_line,
    seed_raise_party_balance, next_godown_row, update_godown, insert_godown, update_clear_other_default_godowns,
    query_godown_count, delete_godown_row, insert_godown_move_movement, query_stock_transfer_count,
    insert_stock_transfer, insert_stock_transfer_line, next_stock_transfer_line_row, next_stock_transfer_row,
    query_van_dispatch_count, insert_van_dispatch, insert_van_dispatch_line, query_van_dispatch_row,
    next_van_dispatch_line_row, update_van_dispatch_line_returned, update_van_dispatch_closed, insert_item_batch,
    update_item_batch, next_item_batch_row, delete_item_batch_row, insert_batch_take, next_batch_take_row,
    update_batch_given_back, delete_batch_takes, insert_scheme, update_scheme, next_scheme_row_active,
    next_scheme_row_all, delete_scheme_row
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
