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

// Every statement above, for the test that prepares them all.
inline constexpr const char* const distribution_queries[] = {
    query_transfer_godown_count_first, query_transfer_godown_count_second, query_dispatch_godown_count,
    query_transfer_item_count, query_dispatch_item_count, query_transfer_godown_name_first,
    query_transfer_godown_name_second, query_transfer_item_name, query_dispatch_item_name, query_godown_kind,
    query_godown_item_stock, query_godown_is_default, query_godown_movement_count, query_dispatch_line_item,
    next_fefo_batch_row_first, next_fefo_batch_row_second, next_van_dispatch_id_row, update_batch_consumed_qty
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
