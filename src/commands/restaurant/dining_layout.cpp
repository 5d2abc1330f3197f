// Floors, tables and the floor layout: list_dining_layout and the four
// commands that save or delete a floor or a table and answer the layout.
// Building the layout also cancels the empty open orders of the shown tables.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/restaurant/dining_internal.h"
#include "commands/restaurant/restaurant_commands.h"
#include "records/queries_restaurant.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

using TableRow = std::tuple<std::string, std::string, int64_t, std::optional<std::string>>;

// Guest counts add up without wrapping round: a sum past the largest count
// stays at it.
int64_t add_guests(int64_t total, int64_t guests) {
  int64_t sum = 0;
  // A sum can overflow only when both numbers have the same sign, so the sign of guests tells
  // which end was passed: the maximum plus 5 stays at the maximum.
  if (__builtin_add_overflow(total, guests, &sum)) {
    return guests > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return sum;
}

// The tile of one shown table, cancelling its open orders without a live line.
Result<DiningTableStatus> table_tile(db::Connection& conn, const TableRow& row, const std::string& now) {
  // Folds all live open orders of the table into one tile: counts and amounts are added up, and
  // the two flags below decide the status at the end. A failed read fails the tile and with it the
  // whole layout.
  DiningTableStatus tile;
  std::tie(tile.id, tile.name, tile.sort_order, tile.floor_id) = row;
  tile.floor_status = "free";
  auto orders = LG_TRY(db::query_all_rows(conn, sql::next_table_open_order_row, {tile.id},
                                          read_tuple<std::string, int64_t>));
  // all_sent starts true and would stay so for a table without orders; the open_checks test after
  // the loop keeps such a table "free".
  bool any_unsent = false, all_sent = true;
  for (const auto& [order_id, live_lines] : orders) {
    if (live_lines == 0) {
      // A failed clean-up is not the layout's failure.
      (void)db::execute(conn, sql::cancel_dining_order_by_id, {order_id, now});
      // An order without live lines adds nothing to the tile, whether or not its cancelling
      // succeeded.
      continue;
    }
    auto [subtotal, bill, unsent, guests] = LG_TRY(db::query_one_row(
        conn, sql::query_order_bill_totals, {order_id}, read_tuple<double, double, int64_t, int64_t>));
    const int64_t sent = LG_TRY(db::query_one_row(conn, sql::query_layout_kot_line_count, {order_id}, db::i64_0));
    // With several checks on a table, the tile carries the id of the first live one in the query's
    // order.
    if (!tile.order_id) tile.order_id = order_id;
    tile.open_checks += 1;
    tile.guest_count = add_guests(tile.guest_count, guests);
    tile.guest_total += subtotal;
    // A bill that is NaN, zero or negative is left out, since one NaN would turn the whole sum
    // into NaN. Bills of 250 and -20 give 250, while guest_total still takes both subtotals.
    if (!std::isnan(bill) && bill > 0) tile.bill_total += bill;
    tile.pending_kot += unsent;
    any_unsent = any_unsent || unsent > 0;
    // One order with a sent count of zero is enough to clear the flag for the table.
    all_sent = all_sent && sent > 0;
  }
  if (tile.open_checks > 0) {
    tile.occupied = true;
    // Unsent lines win over everything else. With two checks, one having 2 unsent lines, the table
    // is "kot_pending"; with none unsent but one check at a sent count of 0 it is "seated"; only
    // when each check has a sent count above 0 is it "bill_ready".
    tile.floor_status = any_unsent ? "kot_pending" : all_sent ? "bill_ready" : "seated";
  }
  return tile;
}

// Lists all floors with their counts, picks the active one, then builds tiles for that floor's
// tables only. The save and delete commands call it after their write, on the same connection, so
// their answer shows the new state.
Result<DiningLayout> build_dining_layout(db::Connection& conn, const std::optional<std::string>& requested) {
  DiningLayout layout;
  auto floors = LG_TRY(db::query_all_rows(conn, sql::next_dining_floor_row, {},
                                          read_tuple<std::string, std::string, int64_t>));
  for (auto& [id, name, sort_order] : floors) {
    DiningFloor floor{id, name, sort_order, 0, 0};
    floor.table_count = LG_TRY(db::query_one_row(conn, sql::query_floor_table_count, {id}, db::i64_0));
    floor.occupied_count = LG_TRY(db::query_one_row(conn, sql::query_floor_busy_table_count, {id}, db::i64_0));
    layout.floors.push_back(std::move(floor));
  }
  // The requested id is trimmed before it is compared. A missing, blank or unknown id matches no
  // floor and falls through to the first one in the list.
  const std::string wanted = requested ? trim_unicode(*requested) : std::string();
  for (const DiningFloor& f : layout.floors) {
    if (!wanted.empty() && f.id == wanted) layout.active_floor_id = f.id;
  }
  if (!layout.active_floor_id && !layout.floors.empty()) layout.active_floor_id = layout.floors.front().id;

  const auto read_table = read_tuple<std::string, std::string, int64_t, std::optional<std::string>>;
  // active_floor_id is unset here only when there are no floors at all, and then the query without
  // a floor supplies the tables.
  std::vector<TableRow> tables =
      layout.active_floor_id
          ? LG_TRY(db::query_all_rows(conn, sql::next_layout_table_row_first, {*layout.active_floor_id}, read_table))
          : LG_TRY(db::query_all_rows(conn, sql::next_layout_table_row_no_floor, {}, read_table));
  // One timestamp serves all the tiles, so orders cancelled by the same layout carry the same
  // time.
  const std::string now = now_rfc3339();
  for (const TableRow& row : tables) layout.tables.push_back(LG_TRY(table_tile(conn, row, now)));
  return layout;
}

// The caller's id when it holds more than white space (kept untrimmed), else a new one.
std::string id_or_new(const std::optional<std::string>& id) {
  return id && !trim_unicode(*id).empty() ? *id : new_uuid_v4();
}

}  // namespace

// Although it answers a list, it can write, because table_tile cancels empty orders; hence the
// company connection and not a private one as the reports use.
Result<DiningLayout> list_dining_layout(DbState& state, std::optional<std::string> floor_id) {
  return with_company_conn(state, [&](db::Connection& conn) { return build_dining_layout(conn, floor_id); });
}

Result<DiningLayout> save_dining_floor(DbState& state, std::optional<std::string> id, std::string name,
                                       std::optional<int64_t> sort_order) {
  const std::string trimmed = trim_unicode(name);
  if (trimmed.empty()) return AppError::invalid("floor name is required");
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningLayout> {
    const std::string now = now_rfc3339();
    const std::string floor_id = id_or_new(id);
    // A given position is used as it is, 0 and negatives included. Without one the query proposes
    // the next, and if that read fails the floor gets 1 instead of the save failing.
    const int64_t order =
        sort_order ? *sort_order : or_value(db::query_one_row(conn, sql::query_next_floor_sort, {}, db::i64_0), 1);
    LG_TRY(db::execute(conn, sql::upsert_dining_floor, {floor_id, trimmed, order, now}));
    return build_dining_layout(conn, floor_id);
  });
}

Result<DiningLayout> save_dining_table(DbState& state, std::optional<std::string> id, std::string name,
                                       std::optional<std::string> floor_id, std::optional<int64_t> sort_order) {
  const std::string trimmed = trim_unicode(name);
  if (trimmed.empty()) return AppError::invalid("table name is required");
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningLayout> {
    const std::string now = now_rfc3339();
    const std::string table_id = id_or_new(id);
    // A blank floor id is stored as no floor; any other is kept untrimmed.
    const std::optional<std::string> floor =
        floor_id && !trim_unicode(*floor_id).empty() ? floor_id : std::nullopt;
    const int64_t order =
        sort_order ? *sort_order : or_value(db::query_one_row(conn, sql::query_next_table_sort, {}, db::i64_0), 1);
    LG_TRY(db::execute(conn, sql::upsert_dining_table, {table_id, trimmed, order, floor, now}));
    // A table saved without a floor brings back the layout of the first floor, if there is one.
    return build_dining_layout(conn, floor);
  });
}

Result<DiningLayout> delete_dining_floor(DbState& state, std::string floor_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningLayout> {
    // Children go before their parents: order lines, orders, tables, then the floor itself. The
    // single transaction keeps a failure halfway from leaving a floor with part of its contents
    // gone.
    LG_TRY(db::in_transaction(conn, [&]() -> Result<void> {
      LG_TRY(db::execute(conn, sql::delete_floor_order_lines, {floor_id}));
      LG_TRY(db::execute(conn, sql::delete_floor_orders, {floor_id}));
      LG_TRY(db::execute(conn, sql::delete_floor_tables, {floor_id}));
      LG_TRY(db::execute(conn, sql::delete_dining_floor_row, {floor_id}));
      return {};
    }));
    // The deleted floor can no longer be active, so no floor is requested and the first remaining
    // one is shown.
    return build_dining_layout(conn, std::nullopt);
  });
}

Result<DiningLayout> delete_dining_table(DbState& state, std::string table_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningLayout> {
    // The floor must be read before the deletion, as the table's row is gone afterwards. The outer
    // optional is empty when there is no such table, the inner one when the table has no floor;
    // both end as no former floor.
    auto floor = LG_TRY(db::query_optional_row(conn, sql::query_delete_table_floor, {table_id},
                                               read_column0<std::optional<std::string>>));
    const std::optional<std::string> former = floor ? *floor : std::nullopt;
    LG_TRY(db::in_transaction(conn, [&]() -> Result<void> {
      LG_TRY(db::execute(conn, sql::delete_table_order_lines, {table_id}));
      LG_TRY(db::execute(conn, sql::delete_table_orders, {table_id}));
      LG_TRY(db::execute(conn, sql::delete_dining_table_row, {table_id}));
      return {};
    }));
    return build_dining_layout(conn, former);
  });
}

}  // namespace ledgora::commands
