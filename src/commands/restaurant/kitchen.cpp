// Kitchen order tickets and the kitchen queue: sending an order's new lines
// as one ticket, voiding a line (with a void ticket when the kitchen had it),
// and the to-send and sent queues.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "commands/restaurant/dining_internal.h"
#include "commands/restaurant/kot_print.h"
#include "commands/restaurant/kot_text.h"
#include "commands/restaurant/restaurant_commands.h"
#include "records/queries_restaurant.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

// The tuple reads columns by position, so its types and names must follow the column order of
// next_kitchen_queue_row. Several neighbours are strings, and swapping two of them would raise no
// type error.
Result<KitchenQueueLine> kitchen_queue_row(const db::Row& row) {
  auto [order_id, station, item_name, quantity, dish_name, variant_name, addons_json] =
      LG_TRY((read_tuple<std::string, std::string, std::string, double, std::string, std::optional<std::string>,
                         std::optional<std::string>>(row)));
  return KitchenQueueLine{order_id, station, item_name, quantity, dish_name, variant_name, addons_json};
}

// Both queues use one statement and differ only in the flag bound to it, 1 for sent and 0 for
// still to send.
Result<std::vector<KitchenQueueLine>> kitchen_queue_lines(DbState& state, bool sent) {
  return with_company_conn(state, [&](db::Connection& conn) {
    return db::query_all_rows(conn, sql::next_kitchen_queue_row, {sent ? 1 : 0}, kitchen_queue_row);
  });
}

}  // namespace

// Works in three steps: collect the unsent lines, print them as one ticket, then mark them sent.
// The reply holds the order as it stands afterwards, whether a ticket was printed, and a message
// to show.
Result<KotResult> send_dining_kot(DbState& state, std::string order_id, std::optional<bool> skip_print) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<KotResult> {
    auto status =
        or_not_found(db::query_one_row(conn, sql::query_kot_order_status, {order_id}, db::text0), "order not found");
    if (!status.ok()) return std::move(status).error();
    if (*status != "open") return AppError::invalid("order is not open");
    auto lines = LG_TRY(db::query_all_rows(conn, sql::next_unsent_kot_line_row, {order_id}, dining_order_line_from_row));
    // Having nothing to send is a success, not an error. No ticket is printed and no row is
    // changed, so pressing send twice is harmless.
    if (lines.empty()) return KotResult{LG_TRY(dining::load_order(conn, order_id)), false, "nothing to send"};

    // The order is loaded ahead of printing because the ticket's title is its table name.
    const DiningOrder order = LG_TRY(dining::load_order(conn, order_id));
    KotResult result{{}, false, "KOT sent (print skipped)"};
    // An absent skip_print means print. With true, the printer is not needed at all, yet the lines
    // are still marked as sent below.
    if (skip_print != true) {
      // The lines stay unsent when the print fails, so the next send carries them.
      LG_TRY(print_kot_text(conn, build_kot_text(order.table_name, "*** KOT ***", lines)));
      result.printed = true;
      result.message = "KOT sent to kitchen printer";
    }
    const std::string now = now_rfc3339();
    LG_TRY(db::in_transaction(conn, [&]() -> Result<void> {
      LG_TRY(db::execute(conn, sql::mark_dining_lines_sent, {order_id, now}));
      LG_TRY(db::execute(conn, sql::touch_dining_order, {order_id, now}));
      return {};
    }));
    // The order is loaded again because the copy used for the ticket was read before the lines
    // were marked.
    result.order = LG_TRY(dining::load_order(conn, order_id));
    return result;
  });
}

// Finds the order through the line, so the caller needs only the line id. The order must be open.
Result<DiningOrder> void_dining_line(DbState& state, std::string line_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningOrder> {
    auto found = or_not_found(
        db::query_one_row(conn, sql::query_void_line, {line_id},
                          read_tuple<std::string, std::string, double, std::optional<std::string>,
                                     std::optional<std::string>, bool, bool, std::string>),
        "line not found");
    if (!found.ok()) return std::move(found).error();
    const auto& [order_id, item_name, quantity, variant_name, addons_json, kot_sent, voided, status] = *found;
    if (status != "open") return AppError::invalid("order is not open");
    // A line already voided gives back the order unchanged, so a repeated call prints no second
    // void ticket.
    if (voided) return dining::load_order(conn, order_id);
    const std::string now = now_rfc3339();
    // Both updates commit before any printing starts, so the void stands whatever the printer
    // does.
    LG_TRY(db::in_transaction(conn, [&, order_id = order_id]() -> Result<void> {
      LG_TRY(db::execute(conn, sql::void_dining_line_row, {line_id, now}));
      LG_TRY(db::execute(conn, sql::touch_dining_order, {order_id, now}));
      return {};
    }));
    DiningOrder order = LG_TRY(dining::load_order(conn, order_id));
    // kot_sent was read before the void. A line the kitchen never received needs no void ticket.
    if (kot_sent) {
      // Only the four fields that build_kot_text reads are filled in; the rest keep their
      // defaults.
      DiningOrderLine line;
      line.item_name = item_name;
      line.quantity = quantity;
      line.variant_name = variant_name;
      line.addons_json = addons_json;
      // A void ticket that does not print is not the void's failure.
      (void)print_kot_text(conn, build_kot_text(order.table_name, "*** VOID KOT ***", {line}));
    }
    return order;
  });
}

Result<std::vector<KitchenQueueLine>> list_kitchen_queue(DbState& state) { return kitchen_queue_lines(state, false); }

Result<std::vector<KitchenQueueLine>> list_kitchen_sent_queue(DbState& state) {
  return kitchen_queue_lines(state, true);
}

}  // namespace ledgora::commands
