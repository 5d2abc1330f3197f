/*
 * Reads a godown's stock, and moves quantities out of batches and back again. consume_batches_fefo
 * can record what it took under a document and item, and give_back_batches replays and then
 * deletes those records. A failed statement returns at once with earlier writes left in place, so
 * the caller's transaction has to undo them.
 */
#include "domain/godown_stock.h"

#include <algorithm>
#include <tuple>

#include "domain/money.h"
#include "records/queries_distribution.h"
#include "records/rows.h"

namespace ledgora {

Result<double> godown_item_stock(db::Connection& conn, const std::string& godown_id, const std::string& item_id) {
  return db::query_one_row(conn, sql::query_godown_item_stock, {godown_id, item_id}, db::f64_0);
}

Result<void> consume_batches_fefo(db::Connection& conn, const std::string& item_id,
                                  const std::optional<std::string>& godown_id, double quantity,
                                  const std::string& now, const std::optional<std::string>& document_id) {
  if (quantity <= money::kQuantityTolerance) return {};
  const bool in_godown = godown_id && !godown_id->empty();
  auto reader = read_tuple<std::string, double>;
  auto candidates = in_godown
                        ? LG_TRY(db::query_all_rows(conn, sql::next_fefo_batch_row_first, {item_id, *godown_id}, reader))
                        : LG_TRY(db::query_all_rows(conn, sql::next_fefo_batch_row_second, {item_id}, reader));
  double remaining = quantity;
  for (const auto& [batch_id, qty] : candidates) {
    // The tolerance treats a rounding leftover as zero.
    if (remaining <= money::kQuantityTolerance) break;
    // Taking 10 from batches of 4, 3 and 8 takes 4, 3 and 3 and leaves 0, 0 and 5.
    const double taken = std::min(remaining, qty);
    LG_TRY(db::execute(conn, sql::update_batch_consumed_qty, {batch_id, qty - taken, now}));
    if (document_id) LG_TRY(db::execute(conn, sql::insert_batch_take, {*document_id, item_id, batch_id, taken, now}));
    remaining -= taken;
  }
  return {};
}

Result<void> give_back_batches(db::Connection& conn, const std::string& document_id, const std::string& item_id,
                               const std::string& now) {
  auto takes = LG_TRY(db::query_all_rows(conn, sql::next_batch_take_row, {document_id, item_id},
                                         read_tuple<std::string, double>));
  if (takes.empty()) return {};
  for (const auto& [batch_id, qty] : takes) {
    // Passes the amount taken, not a new total as consumption does.
    LG_TRY(db::execute(conn, sql::update_batch_given_back, {batch_id, qty, now}));
  }
  // Without this delete, a second call would give the same amounts back again.
  LG_TRY(db::execute(conn, sql::delete_batch_takes, {document_id, item_id}));
  return {};
}

}  // namespace ledgora
