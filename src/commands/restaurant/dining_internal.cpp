// The order loader and the small shared steps of the restaurant commands.
#include "commands/restaurant/dining_internal.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <tuple>

#include "base/ascii.h"
#include "base/clock.h"
#include "base/text.h"
#include "records/queries_restaurant.h"
#include "records/rows.h"

namespace ledgora::commands::dining {

Result<DiningOrder> load_order(db::Connection& conn, const std::string& order_id) {
  using Text = std::string;
  using Maybe = std::optional<std::string>;
  // The tuple's types follow the query's columns in order, and Maybe marks those that may be null.
  // A column added to the query needs its place both here and in the tie below.
  auto header = or_not_found(
      db::query_one_row(conn, sql::query_dining_order_header, {order_id},
                        read_tuple<Maybe, Text, Maybe, Text, Maybe, Maybe, Maybe, double, int64_t, Maybe, Text>),
      "order not found");
  if (!header.ok()) return std::move(header).error();
  auto h = std::move(header).value();
  DiningOrder order;
  // The id is not among the header's columns, so it comes from the argument.
  order.id = order_id;
  std::tie(order.table_id, order.order_type, order.token_no, order.status, order.notes, order.customer_name,
           order.customer_phone, order.bill_discount, order.guest_count, order.invoice_id, order.table_name) =
      std::move(h);
  order.lines = LG_TRY(db::query_all_rows(conn, sql::next_dining_order_line_row, {order_id}, dining_order_line_from_row));
  return order;
}

std::string local_date_today() {
  const time_t t = std::chrono::system_clock::to_time_t(now());
  struct tm local {};
  // localtime_r fills the caller's own struct, so threads do not share a result as they would with
  // localtime.
  localtime_r(&t, &local);
  char buf[48];
  // tm_year counts from 1900 and tm_mon from 0, so March 2024 is held as 124 and 2 and prints as
  // "2024-03".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return buf;
}

// The type is bound exactly as received; trimming and lower-casing are left to
// normalise_order_type.
Result<std::string> next_token_number(db::Connection& conn, const std::string& order_type) {
  const int64_t next =
      LG_TRY(db::query_one_row(conn, sql::query_next_token_no, {order_type, local_date_today()}, db::i64_0));
  return std::to_string(next);
}

Result<void> cancel_empty_service_orders(db::Connection& conn) {
  LG_TRY(db::execute(conn, sql::cancel_empty_service_orders, {now_rfc3339()}));
  return {};
}

Result<bool> table_is_busy(db::Connection& conn, const std::string& table_id) {
  return LG_TRY(db::query_one_row(conn, sql::query_move_busy_order_count, {table_id}, db::i64_0)) > 0;
}

// The answer holds only while the caller keeps the company lock, so the check and the write that
// relies on it belong under the same hold.
Result<void> require_open_order(db::Connection& conn, const std::string& order_id) {
  auto status = or_not_found(db::query_one_row(conn, sql::query_save_lines_order_status, {order_id}, db::text0),
                             "order not found");
  if (!status.ok()) return std::move(status).error();
  if (*status != "open") return AppError::invalid("order is not open");
  return {};
}

// " Parcel " becomes "parcel"; letters outside A-Z keep their case.
std::string normalise_order_type(const std::string& text) { return ascii_lower(trim_unicode(text)); }

}  // namespace ledgora::commands::dining
