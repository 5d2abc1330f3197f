/*
 * Ties every member of the distribution records to the field name it goes by, one table per record
 * type. Each spec() builds its table from a name and a member pointer per field on its first call
 * and hands out the same const object from then on. The compiler checks the pointers but not the
 * names, so a renamed member breaks the build, while a misspelt string or a member left out of its
 * table still compiles. Line types have tables of their own, and their parent records list them
 * through a "lines" field.
 */
#include "records/distribution_records.h"

namespace ledgora {

// The third argument for godown_kind repeats the member initialiser in the header, "warehouse".
// Change the two together, or a Godown made in code and one described by this table would start
// from different kinds.
const RecordSpec<Godown>& Godown::spec() {
  using G = Godown;
  // A function-local static is built once even when several threads arrive first together, and it
  // is ready whichever file asks for it, which a namespace-scope object could not promise during
  // start-up.
  static const RecordSpec<G> s{"Godown",
                               {field("id", &G::id), field("name", &G::name), field("address", &G::address),
                                field("is_default", &G::is_default),
                                field("godown_kind", &G::godown_kind, std::string("warehouse"))}};
  return s;
}

const RecordSpec<Scheme>& Scheme::spec() {
  using S = Scheme;
  // min_qty and discount_pct are both doubles, and item_id and party_id both optional strings, so
  // two swapped pointers here would compile and cross the values.
  static const RecordSpec<S> s{
      "Scheme",
      {field("id", &S::id), field("name", &S::name), field("scheme_type", &S::scheme_type),
       field("min_qty", &S::min_qty), field("discount_pct", &S::discount_pct), field("item_id", &S::item_id),
       field("party_id", &S::party_id), field("starts_on", &S::starts_on), field("ends_on", &S::ends_on),
       field("is_active", &S::is_active)}};
  return s;
}

const RecordSpec<ItemBatch>& ItemBatch::spec() {
  using B = ItemBatch;
  // item_name and godown_name are listed just like the stored members. The table does not mark
  // them as derived, so keeping them out of the database is up to the code that stores a batch.
  static const RecordSpec<B> s{
      "ItemBatch",
      {field("id", &B::id), field("item_id", &B::item_id), field("item_name", &B::item_name),
       field("batch_no", &B::batch_no), field("mfg_date", &B::mfg_date), field("expiry_date", &B::expiry_date),
       field("godown_id", &B::godown_id), field("godown_name", &B::godown_name), field("qty", &B::qty)}};
  return s;
}

const RecordSpec<NewStockTransferLine>& NewStockTransferLine::spec() {
  using L = NewStockTransferLine;
  static const RecordSpec<L> s{"NewStockTransferLine", {field("item_id", &L::item_id), field("qty", &L::qty)}};
  return s;
}

const RecordSpec<NewStockTransfer>& NewStockTransfer::spec() {
  using T = NewStockTransfer;
  // Five of the ten fields of StockTransfer, under the same names. The id, the transfer number,
  // both godown names and created_at are not part of the input.
  static const RecordSpec<T> s{"NewStockTransfer",
                               {field("from_godown_id", &T::from_godown_id), field("to_godown_id", &T::to_godown_id),
                                field("transfer_date", &T::transfer_date), field("notes", &T::notes),
                                field("lines", &T::lines)}};
  return s;
}

// Only the loaded quantity is entered here; the returned one arrives later through
// CloseVanDispatchLine.
const RecordSpec<NewVanDispatchLine>& NewVanDispatchLine::spec() {
  using L = NewVanDispatchLine;
  static const RecordSpec<L> s{"NewVanDispatchLine",
                               {field("item_id", &L::item_id), field("qty_loaded", &L::qty_loaded)}};
  return s;
}

const RecordSpec<NewVanDispatch>& NewVanDispatch::spec() {
  using D = NewVanDispatch;
  static const RecordSpec<D> s{
      "NewVanDispatch",
      {field("warehouse_godown_id", &D::warehouse_godown_id), field("van_godown_id", &D::van_godown_id),
       field("salesman", &D::salesman), field("route_notes", &D::route_notes),
       field("dispatch_date", &D::dispatch_date), field("notes", &D::notes), field("lines", &D::lines)}};
  return s;
}

const RecordSpec<CloseVanDispatchLine>& CloseVanDispatchLine::spec() {
  using L = CloseVanDispatchLine;
  // The line is named by line_id, not by item, so two lines of one dispatch that carry the same
  // item can be closed with different quantities.
  static const RecordSpec<L> s{"CloseVanDispatchLine",
                               {field("line_id", &L::line_id), field("qty_returned", &L::qty_returned)}};
  return s;
}

const RecordSpec<CloseVanDispatchInput>& CloseVanDispatchInput::spec() {
  using C = CloseVanDispatchInput;
  // Neither a status nor a closing time is accepted as input, though VanDispatch has a field for
  // each.
  static const RecordSpec<C> s{"CloseVanDispatchInput",
                               {field("dispatch_id", &C::dispatch_id), field("lines", &C::lines)}};
  return s;
}

const RecordSpec<StockTransferLine>& StockTransferLine::spec() {
  using L = StockTransferLine;
  static const RecordSpec<L> s{"StockTransferLine",
                               {field("id", &L::id), field("item_id", &L::item_id),
                                field("item_name", &L::item_name), field("qty", &L::qty)}};
  return s;
}

const RecordSpec<StockTransfer>& StockTransfer::spec() {
  using T = StockTransfer;
  static const RecordSpec<T> s{
      "StockTransfer",
      {field("id", &T::id), field("transfer_number", &T::transfer_number),
       field("from_godown_id", &T::from_godown_id), field("from_godown_name", &T::from_godown_name),
       field("to_godown_id", &T::to_godown_id), field("to_godown_name", &T::to_godown_name),
       field("transfer_date", &T::transfer_date), field("notes", &T::notes), field("lines", &T::lines),
       field("created_at", &T::created_at)}};
  return s;
}

const RecordSpec<VanDispatchLine>& VanDispatchLine::spec() {
  using L = VanDispatchLine;
  static const RecordSpec<L> s{"VanDispatchLine",
                               {field("id", &L::id), field("item_id", &L::item_id),
                                field("item_name", &L::item_name), field("qty_loaded", &L::qty_loaded),
                                field("qty_returned", &L::qty_returned)}};
  return s;
}

const RecordSpec<VanDispatch>& VanDispatch::spec() {
  using D = VanDispatch;
  // The seven fields of NewVanDispatch plus seven more: id, dispatch_number, the two godown names,
  // status, closed_at and created_at. A field added to the input needs its own entry here to be
  // shown again.
  static const RecordSpec<D> s{
      "VanDispatch",
      {field("id", &D::id), field("dispatch_number", &D::dispatch_number),
       field("warehouse_godown_id", &D::warehouse_godown_id),
       field("warehouse_godown_name", &D::warehouse_godown_name), field("van_godown_id", &D::van_godown_id),
       field("van_godown_name", &D::van_godown_name), field("salesman", &D::salesman),
       field("route_notes", &D::route_notes), field("dispatch_date", &D::dispatch_date),
       field("status", &D::status), field("notes", &D::notes), field("closed_at", &D::closed_at),
       field("lines", &D::lines), field("created_at", &D::created_at)}};
  return s;
}

}  // namespace ledgora
