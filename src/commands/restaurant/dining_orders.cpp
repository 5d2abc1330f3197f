// Dine-in and parcel orders while they are open: opening a table's order or a
// parcel order with its daily token, listing and reading orders, saving the
// lines and notes, and the discount, guest count and customer.
#include <algorithm>
#include <optional>
#include <string>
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

// Absent, empty and all-whitespace text all come out as null, so set_dining_customer has one form
// for "no value". Other text loses its outer spaces: " 12 " becomes "12".
std::optional<std::string> trimmed_or_null(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trim_unicode(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

// Gives back the table's open order when the lookup finds one and inserts a new order otherwise,
// so opening a table can also write. The table is looked up first: an unknown id fails with "table
// not found" before an order is inserted.
Result<DiningOrder> get_or_open_dining_order(DbState& state, std::string table_id) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningOrder> {
    auto name = or_not_found(db::query_one_row(conn, sql::query_open_order_table_name, {table_id}, db::text0),
                             "table not found");
    if (!name.ok()) return std::move(name).error();
    auto open = LG_TRY(db::query_optional_row(conn, sql::query_open_order_for_table, {table_id}, db::text0));
    if (open) return dining::load_order(conn, *open);

    // The reply for a new order is filled in by hand, not loaded, so fields not set here keep the
    // defaults of DiningOrder. A value added to the insert below has to be set here too, or this
    // first reply would differ from a later load.
    DiningOrder order;
    order.id = new_uuid_v4();
    order.table_id = table_id;
    order.table_name = *name;
    order.order_type = "dine_in";
    order.status = "open";
    // The null stands in the token's place: a dine-in order opens without a daily token.
    // open_service_order does the reverse, with a token and a null table.
    LG_TRY(db::execute(conn, sql::insert_dining_order, {order.id, table_id, "dine_in", std::nullopt, now_rfc3339()}));
    return order;
  });
}

// Only a type that normalises to "parcel" is accepted, and the check comes before the connection
// is used, so a wrong type touches no data.
Result<DiningOrder> open_service_order(DbState& state, std::string order_type) {
  if (dining::normalise_order_type(order_type) != "parcel") return AppError::invalid("order_type must be 'parcel'");
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningOrder> {
    const std::string id = new_uuid_v4();
    // Cleanup, token and insert share one transaction, so a failed insert also undoes the two
    // steps before it. The cleanup runs ahead of the insert because the new order has no lines yet
    // and could otherwise be taken for an empty one.
    LG_TRY(db::in_transaction(conn, [&]() -> Result<void> {
      LG_TRY(dining::cancel_empty_service_orders(conn));
      const std::string token = LG_TRY(dining::next_token_number(conn, "parcel"));
      LG_TRY(db::execute(conn, sql::insert_dining_order, {id, std::nullopt, "parcel", token, now_rfc3339()}));
      return {};
    }));
    return dining::load_order(conn, id);
  });
}

// An absent or blank order_type sets no type and selects the second statement below. Any other
// text must normalise to "parcel" or "counter". The call is not a pure read, since it also cancels
// empty service orders.
Result<std::vector<DiningOrder>> list_open_service_orders(DbState& state, std::optional<std::string> order_type) {
  std::optional<std::string> type;
  if (order_type && !trim_unicode(*order_type).empty()) {
    type = dining::normalise_order_type(*order_type);
    if (*type != "parcel" && *type != "counter") {
      return AppError::invalid("order_type must be 'counter' or 'parcel'");
    }
  }
  return with_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<DiningOrder>> {
    // This runs before the ids are read, so that orders it cancels are not listed.
    LG_TRY(dining::cancel_empty_service_orders(conn));
    auto ids = type ? LG_TRY(db::query_all_rows(conn, sql::next_open_service_order_id_row, {*type}, db::text0))
                    : LG_TRY(db::query_all_rows(conn, sql::next_open_counter_order_id_row, {}, db::text0));
    std::vector<DiningOrder> out;
    out.reserve(ids.size());
    // The result keeps the order of the id query. The first order that fails to load ends the call
    // with its error instead of giving a shorter list.
    for (const std::string& id : ids) out.push_back(LG_TRY(dining::load_order(conn, id)));
    return out;
  });
}

Result<DiningOrder> get_dining_order(DbState& state, std::string order_id) {
  return with_company_conn(state, [&](db::Connection& conn) { return dining::load_order(conn, order_id); });
}

// Replaces the order's lines instead of merging changes, so the caller has to send every live line
// it wants to keep.
Result<DiningOrder> save_dining_order_lines(DbState& state, std::string order_id, std::vector<DiningOrderLine> lines,
                                            std::optional<std::string> notes) {
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningOrder> {
    LG_TRY(dining::require_open_order(conn, order_id));
    const std::string now = now_rfc3339();
    // Removal, inserts and notes succeed or fail together. If one insert fails, the order keeps
    // the lines it had.
    LG_TRY(db::in_transaction(conn, [&]() -> Result<void> {
      LG_TRY(db::execute(conn, sql::delete_live_dining_lines, {order_id}));
      for (size_t i = 0; i < lines.size(); ++i) {
        const DiningOrderLine& line = lines[i];
        // The insert below binds no voided flag, so a voided line written here would lose that
        // mark. It is passed over, and its position still counts in i.
        if (line.voided) continue;
        // A line with a blank id is new and gets one. A line that has an id keeps it, so ids the
        // caller holds for voiding or splitting stay valid after a save.
        const std::string id = trim_unicode(line.id).empty() ? new_uuid_v4() : line.id;
        // The position in the list is the lower bound. Lines sent with sort orders 0, 0 and 5 are
        // stored with 0, 1 and 5, so a list of all zeros still keeps its sequence.
        const int64_t sort_order = std::max<int64_t>(line.sort_order, static_cast<int64_t>(i));
        // kot_sent is taken from the caller's line, because the row that held it has been
        // replaced. A caller must send the flag back as it got it, or the kitchen state of the
        // line changes.
        LG_TRY(db::execute(conn, sql::insert_dining_line,
                           {id, order_id, line.item_id, line.item_name, line.quantity, line.unit, line.price,
                            line.gst_rate, line.kot_sent ? 1 : 0, sort_order, line.variant_id, line.variant_name,
                            line.addons_json, now}));
      }
      LG_TRY(db::execute(conn, sql::update_dining_notes, {order_id, notes, now}));
      return {};
    }));
    return dining::load_order(conn, order_id);
  });
}

// Zero is accepted and a negative amount is refused before the connection is used.
Result<DiningOrder> set_dining_bill_discount(DbState& state, std::string order_id, double amount) {
  if (amount < 0) return AppError::invalid("discount cannot be negative");
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningOrder> {
    const int64_t changed = LG_TRY(db::execute(conn, sql::update_dining_discount, {order_id, amount, now_rfc3339()}));
    // There is no separate check of the order: the number of changed rows decides. An id that
    // matches no order gets this message too.
    if (changed == 0) return AppError::invalid("order is not open");
    return dining::load_order(conn, order_id);
  });
}

Result<DiningOrder> set_dining_guest_count(DbState& state, std::string order_id, int64_t guest_count) {
  // A negative count is raised to 0 instead of being refused: -3 is stored as 0, and 4 stays 4.
  const int64_t guests = std::max<int64_t>(guest_count, 0);
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningOrder> {
    LG_TRY(dining::require_open_order(conn, order_id));
    LG_TRY(db::execute(conn, sql::update_dining_guests, {order_id, guests, now_rfc3339()}));
    return dining::load_order(conn, order_id);
  });
}

// Both fields go into one update, with an absent or blank one bound as null.
Result<DiningOrder> set_dining_customer(DbState& state, std::string order_id, std::optional<std::string> name,
                                        std::optional<std::string> phone) {
  const auto customer_name = trimmed_or_null(name);
  const auto customer_phone = trimmed_or_null(phone);
  return with_company_conn(state, [&](db::Connection& conn) -> Result<DiningOrder> {
    LG_TRY(dining::require_open_order(conn, order_id));
    LG_TRY(db::execute(conn, sql::update_dining_customer, {order_id, customer_name, customer_phone, now_rfc3339()}));
    return dining::load_order(conn, order_id);
  });
}

}  // namespace ledgora::commands
