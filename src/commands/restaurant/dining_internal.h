// Operations the restaurant commands share, on a connection the caller holds
// under the company lock: reading an order back, tokens of the day, the
// clean-up of empty service orders and the busy test of a table.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "records/db.h"
#include "records/restaurant_records.h"

namespace ledgora::commands::dining {

// The order with all its lines (voided ones too); "order not found" when its
// row cannot be read.
Result<DiningOrder> load_order(db::Connection& conn, const std::string& order_id);

// The next token of today's series of `order_type`, the day being this PC's
// local date; decimal text.
Result<std::string> next_token_number(db::Connection& conn, const std::string& order_type);

// Cancels every open parcel or counter order without a live line.
Result<void> cancel_empty_service_orders(db::Connection& conn);

// True when the table holds an open order with a live line.
Result<bool> table_is_busy(db::Connection& conn, const std::string& table_id);

// The order must exist ("order not found") and be open ("order is not open").
Result<void> require_open_order(db::Connection& conn, const std::string& order_id);

// Trimmed, then A-Z lower-cased.
std::string normalise_order_type(const std::string& text);

// Today's date on this PC's clock and time zone, "YYYY-MM-DD".
std::string local_date_today();

}  // namespace ledgora::commands::dining
