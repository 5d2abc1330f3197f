/*
 * Moves the stock of items and variants by signed quantities and records the reasons as movement
 * rows. Single-step functions run on the caller's connection as they are, while the two adjust
 * functions wrap a stock move and its movement row in one db::in_transaction, where an error from
 * either step ends the lambda. The roll-up works the other way round: it derives an item's figure
 * from its stored movements and corrects the row only when the two differ.
 */
#include "domain/item_stock.h"

#include <cmath>

#include "base/clock.h"
#include "base/uuid.h"
#include "domain/money.h"
#include "records/ledger_figures.h"
#include "records/queries_catalogue.h"
#include "records/queries_sync.h"
#include "records/rows.h"

namespace ledgora {

Result<std::string> insert_stock_movement(db::Connection& conn, const StockMovement& m) {
  std::string id = new_uuid_v4();
  LG_TRY(db::execute(conn, sql::insert_stock_movement,
                     {id, m.item_id, m.godown_id, m.variant_id, m.change_qty, m.reason, m.ref_id, m.note,
                      m.created_at, m.updated_at}));
  return id;
}

Result<void> add_to_item_stock(db::Connection& conn, const std::string& item_id, double change) {
  return move_stock(conn, item_id, "", change);
}

Result<void> adjust_item_stock(db::Connection& conn, const StockMovement& m) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    LG_TRY(add_to_item_stock(conn, m.item_id, m.change_qty));
    // An unknown item gets through the stock step above without an error; the foreign key refuses
    // its movement here, and that error fails the whole change.
    LG_TRY(insert_stock_movement(conn, m));
    return {};
  });
}

Result<int64_t> add_to_variant_stock(db::Connection& conn, const std::string& variant_id, double change) {
  return db::execute(conn, sql::update_variant_stock_delta, {variant_id, change});
}

Result<int64_t> set_variant_stock(db::Connection& conn, const std::string& variant_id, double stock) {
  return db::execute(conn, sql::update_variant_stock_absolute, {variant_id, stock});
}

Result<void> adjust_variant_stock(db::Connection& conn, const StockMovement& m) {
  // Checked before the transaction opens, because the lambda dereferences variant_id.
  if (!m.variant_id) return AppError::invalid("a variant stock change needs its variant");
  return db::in_transaction(conn, [&]() -> Result<void> {
    LG_TRY(insert_stock_movement(conn, m));
    return move_stock(conn, m.item_id, *m.variant_id, m.change_qty);
  });
}

Result<void> recompute_item_stock_from_variants(db::Connection& conn, const std::string& item_id) {
  int64_t active = LG_TRY(db::query_one_row(conn, sql::query_active_variant_count, {item_id}, db::i64_0));
  if (active == 0) return {};
  // The one rule of an item's stock: its own movements and its active variants'.
  auto row = LG_TRY(db::query_optional_row(conn, sql::query_figures_item, {item_id}, read_tuple<double, double>));
  if (!row) return {};
  const auto& [current, want] = *row;
  // Sums of doubles carry tiny errors, so equality would cause needless writes: 5 against
  // 5.0000000005 is left alone, 5 against 5.001 is written.
  if (std::fabs(current - want) < money::kQuantityTolerance) return {};
  LG_TRY(db::execute(conn, sql::update_item_stock_rollup, {item_id, want}));
  return {};
}

}  // namespace ledgora
