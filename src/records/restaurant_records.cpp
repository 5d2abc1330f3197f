/*
 * Binds the restaurant structs to their JSON keys and row columns through field tables, each built
 * on first use and then shared. The order of a table is the order of the written keys, of the
 * array form and of the columns read by read_record. Order lines alone carry defaults and a custom
 * column reader, so they accept sparse input; the other tables require each field that is not
 * optional.
 */
#include "records/restaurant_records.h"

namespace ledgora {

// The first entry with no default after item_name does not exist, so an array may stop there:
// ["a", "b", "Tea"] gives quantity 1, price 0 and both flags false, while two elements fail with
// "invalid length 2, expected struct DiningOrderLine with 13 elements". The std::nullopt entries
// count as real defaults, and without them the short array would be refused.
const RecordSpec<DiningOrderLine>& DiningOrderLine::spec() {
  using L = DiningOrderLine;
  static const RecordSpec<L> s{
      "DiningOrderLine",
      {field("id", &L::id, std::string()), field("item_id", &L::item_id), field("item_name", &L::item_name),
       field("variant_id", &L::variant_id, std::nullopt), field("variant_name", &L::variant_name, std::nullopt),
       field("addons_json", &L::addons_json, std::nullopt), field("quantity", &L::quantity, 1.0),
       field("unit", &L::unit, std::string())
           .read_with([](L& l, const db::Row& row, int i) -> Result<void> {
             // This reader replaces only the column read; JSON input for unit still goes through
             // the string codec. A failed read is returned as an error, and only an absent text
             // becomes empty.
             auto unit = LG_TRY(row.read_optional_text(i));
             l.unit = unit.value_or("");
             return {};
           }),
       field("price", &L::price, 0.0), field("gst_rate", &L::gst_rate, 0.0), field("kot_sent", &L::kot_sent, false),
       field("voided", &L::voided, false), field("sort_order", &L::sort_order, int64_t{0})}};
  return s;
}

// Absent optionals are written as null rather than left out, so a check without a table still has
// its table_id key.
const RecordSpec<DiningOrder>& DiningOrder::spec() {
  using O = DiningOrder;
  static const RecordSpec<O> s{
      "DiningOrder",
      {field("id", &O::id), field("table_id", &O::table_id), field("table_name", &O::table_name),
       field("order_type", &O::order_type), field("token_no", &O::token_no), field("status", &O::status),
       field("notes", &O::notes), field("customer_name", &O::customer_name),
       field("customer_phone", &O::customer_phone), field("bill_discount", &O::bill_discount),
       field("guest_count", &O::guest_count), field("invoice_id", &O::invoice_id), field("lines", &O::lines)}};
  return s;
}

const RecordSpec<DiningFloor>& DiningFloor::spec() {
  using F = DiningFloor;
  static const RecordSpec<F> s{"DiningFloor",
                               {field("id", &F::id), field("name", &F::name), field("sort_order", &F::sort_order),
                                field("table_count", &F::table_count),
                                field("occupied_count", &F::occupied_count)}};
  return s;
}

// Neighbouring columns share a kind, such as guest_total at 8 and bill_total at 9, so a select
// that swaps them is read without an error.
const RecordSpec<DiningTableStatus>& DiningTableStatus::spec() {
  using T = DiningTableStatus;
  static const RecordSpec<T> s{
      "DiningTableStatus",
      {field("id", &T::id), field("name", &T::name), field("sort_order", &T::sort_order),
       field("floor_id", &T::floor_id), field("occupied", &T::occupied), field("order_id", &T::order_id),
       field("floor_status", &T::floor_status), field("guest_count", &T::guest_count),
       field("guest_total", &T::guest_total), field("bill_total", &T::bill_total),
       field("pending_kot", &T::pending_kot), field("open_checks", &T::open_checks)}};
  return s;
}

const RecordSpec<DiningLayout>& DiningLayout::spec() {
  using D = DiningLayout;
  static const RecordSpec<D> s{"DiningLayout",
                               {field("floors", &D::floors), field("active_floor_id", &D::active_floor_id),
                                field("tables", &D::tables)}};
  return s;
}

const RecordSpec<KitchenQueueLine>& KitchenQueueLine::spec() {
  using Q = KitchenQueueLine;
  static const RecordSpec<Q> s{"KitchenQueueLine",
                               {field("order_id", &Q::order_id), field("station", &Q::station),
                                field("item_name", &Q::item_name), field("quantity", &Q::quantity),
                                field("dish_name", &Q::dish_name), field("variant_name", &Q::variant_name),
                                field("addons_json", &Q::addons_json)}};
  return s;
}

// The order is written as a nested object through DiningOrder's own table. It has no column form,
// so read_record stops at this first field unless it is skipped.
const RecordSpec<KotResult>& KotResult::spec() {
  using K = KotResult;
  static const RecordSpec<K> s{
      "KotResult", {field("order", &K::order), field("printed", &K::printed), field("message", &K::message)}};
  return s;
}

}  // namespace ledgora
