// Moving a dine-in order to a free table, the free-table list, splitting
// lines off into a new check, marking an order paid (which takes its dishes'
// recipe ingredients off stock) and cancelling an order.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/catalogue/recipes.h"
#include "commands/restaurant/dining_internal.h"
#include "commands/restaurant/restaurant_commands.h"
#include "records/queries_restaurant.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

// Blank text counts as absent, so an empty filter from the caller behaves like one that was not
// sent.
bool has_text(const std::optional<std::string>& s) { return s && !trim_unicode(*s).empty(); }

}  // namespace

// The checks run from the order to the destination: order found, open, dine-in, table found, table
// not busy. The first that fails gives the error, and nothing is written until all have passed.
Result<DiningOrder> move_dining_order(DbState& state, std::string order_id, std::string to_table_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningOrder> {
    auto header = or_not_found(
        db::query_one_row(conn, sql::query_move_order_header, {order_id},
                          read_tuple<std::string, std::optional<std::string>, std::string>),
        "order not found");
    if (!header.ok()) return std::move(header).error();
    const auto& [status, table_id, order_type] = *header;
    if (status != "open") return AppError::invalid("order is not open");
    if (order_type != "dine_in") return AppError::invalid("only dine-in orders can move tables");
    auto destination = or_not_found(db::query_one_row(conn, sql::query_move_table_name, {to_table_id}, db::text0),
                                    "destination table not found");
    if (!destination.ok()) return std::move(destination).error();
    // Moving an order to the table it already has succeeds without a write. This must come before
    // the busy check, which could otherwise find the table busy because of this same order. An
    // order with no table compares unequal and goes on.
    if (table_id == to_table_id) return dining::load_order(conn, order_id);
    if (LG_TRY(dining::table_is_busy(conn, to_table_id))) {
      return AppError::invalid("destination table already has an open order");
    }
    const std::string now = now_rfc3339();
    LG_TRY(db::in_transaction(conn, [&]() -> Result<void> {
      // A table can pass the busy check and still hold an open order without lines, since
      // get_or_open_dining_order creates one as soon as a table is opened. It is cancelled before
      // the move so that the table does not end up with two open orders, and in the same
      // transaction, so a failed move brings it back.
      LG_TRY(db::execute(conn, sql::cancel_empty_table_orders, {to_table_id, now}));
      LG_TRY(db::execute(conn, sql::move_dining_order_to_table, {order_id, to_table_id, now}));
      return {};
    }));
    return dining::load_order(conn, order_id);
  });
}

// The floor comes from floor_id if that has text, else from the excluded table, so a caller moving
// an order can pass just its current table and get that table's floor. With neither, the statement
// without a floor is used.
Result<std::vector<DiningTableStatus>> list_free_dining_tables(DbState& state, std::optional<std::string> floor_id,
                                                               std::optional<std::string> exclude_table_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<DiningTableStatus>> {
    std::optional<std::string> floor;
    if (has_text(floor_id)) {
      floor = floor_id;
    } else if (has_text(exclude_table_id)) {
      // There are two levels of optional here: the outer is empty when no row matches, the inner
      // when the table has no floor. Both leave the floor unset.
      auto found = LG_TRY(db::query_optional_row(conn, sql::query_free_table_floor, {*exclude_table_id},
                                                 read_column0<std::optional<std::string>>));
      if (found && has_text(*found)) floor = *found;
    }
    const auto read_table = read_tuple<std::string, std::string, int64_t, std::optional<std::string>>;
    auto tables = floor ? LG_TRY(db::query_all_rows(conn, sql::next_layout_table_row_first, {*floor}, read_table))
                        : LG_TRY(db::query_all_rows(conn, sql::next_layout_table_row_no_floor, {}, read_table));
    const std::string excluded = exclude_table_id ? trim_unicode(*exclude_table_id) : std::string();
    std::vector<DiningTableStatus> out;
    for (auto& [id, name, sort_order, table_floor] : tables) {
      if (id == excluded) continue;
      // This is the same test that move_dining_order applies to its destination, so a table listed
      // here is accepted there unless its state changes in between. It runs once per table, and an
      // error ends the whole listing.
      if (LG_TRY(dining::table_is_busy(conn, id))) continue;
      DiningTableStatus tile;
      tile.id = id;
      tile.name = name;
      tile.sort_order = sort_order;
      tile.floor_id = table_floor;
      // The status can be a fixed value because busy tables were skipped above. Fields of the tile
      // not set here keep their defaults.
      tile.floor_status = "free";
      out.push_back(std::move(tile));
    }
    return out;
  });
}

// Moves the chosen lines to a new order with the same table and type and returns that new order.
// The original is left with the remaining lines, and a caller that shows it has to load it again.
Result<DiningOrder> split_dining_order(DbState& state, std::string order_id, std::vector<std::string> line_ids) {
  if (line_ids.empty()) return AppError::invalid("select at least one item to split");
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningOrder> {
    auto header = or_not_found(
        db::query_one_row(conn, sql::query_split_order_header, {order_id},
                          read_tuple<std::string, std::optional<std::string>, std::string, std::optional<std::string>>),
        "order not found");
    if (!header.ok()) return std::move(header).error();
    const auto& [status, table_id, order_type, token_no] = *header;
    if (status != "open") return AppError::invalid("order is not open");
    const int64_t live = LG_TRY(db::query_one_row(conn, sql::query_split_live_line_count, {order_id}, db::i64_0));
    // At least one live line must remain: with 3 live lines, 2 ids pass and 3 are refused. A
    // repeated id counts each time it appears.
    if (static_cast<int64_t>(line_ids.size()) >= live) {
      return AppError::invalid("keep at least one item on the original check");
    }
    // Every id is checked before the first write, so one bad id refuses the whole split. The order
    // id is bound along with the line id, which ties each line to this order.
    for (const std::string& line_id : line_ids) {
      if (LG_TRY(db::query_one_row(conn, sql::query_split_line_check, {line_id, order_id}, db::i64_0)) == 0) {
        return AppError::invalid("one or more lines are missing or already voided");
      }
    }
    const std::string new_id = new_uuid_v4();
    const std::string now = now_rfc3339();
    // Structured bindings are captured through init-captures (clang 14).
    LG_TRY(db::in_transaction(conn, [&, token_no = token_no, order_type = order_type, table_id = table_id]() -> Result<void> {
      std::optional<std::string> token = token_no;
      // A parcel or counter check draws a token of its own, so that two checks do not share a
      // number. For other types the original's token, which may be null, is carried over.
      if (order_type == "parcel" || order_type == "counter") token = LG_TRY(dining::next_token_number(conn, order_type));
      // The new order is inserted before the lines move, because the moved lines refer to its id.
      LG_TRY(db::execute(conn, sql::insert_dining_order, {new_id, table_id, order_type, token, now}));
      for (const std::string& line_id : line_ids) {
        LG_TRY(db::execute(conn, sql::move_dining_line, {line_id, new_id, now}));
      }
      LG_TRY(db::execute(conn, sql::touch_dining_order, {order_id, now}));
      return {};
    }));
    return dining::load_order(conn, new_id);
  });
}

// Payment, stock and cleanup form one transaction. If the stock deduction fails, the order is not
// left marked as paid and the call can be repeated.
Result<void> mark_dining_order_paid(DbState& state, std::string order_id, std::string invoice_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    return db::in_transaction(conn, [&]() -> Result<void> {
      const int64_t changed = LG_TRY(db::execute(conn, sql::mark_dining_paid, {order_id, invoice_id, now_rfc3339()}));
      // This stops the call before the deduction when the update matched no open order, so a
      // second call for an order already paid does not take its ingredients off stock twice.
      if (changed == 0) return AppError::invalid("order is not open");
      LG_TRY(deduct_recipe_stock_for_order(conn, order_id));
      LG_TRY(dining::cancel_empty_service_orders(conn));
      return {};
    });
  });
}

Result<void> cancel_dining_order(DbState& state, std::string order_id, std::optional<bool> force) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<void> {
    LG_TRY(dining::require_open_order(conn, order_id));
    const int64_t sent =
        LG_TRY(db::query_one_row(conn, sql::query_cancel_order_kot_line_count, {order_id}, db::i64_0));
    // An absent force compares unequal to true, so it acts like false. Only an explicit true
    // cancels an order with lines sent to the kitchen; with none sent, force has no effect.
    if (sent > 0 && force != true) return AppError::invalid("kitchen already has items — confirm cancel");
    // No stock is given back here, since ingredients are deducted only by mark_dining_order_paid.
    LG_TRY(db::execute(conn, sql::cancel_dining_order_by_id, {order_id, now_rfc3339()}));
    return {};
  });
}

}  // namespace ledgora::commands
