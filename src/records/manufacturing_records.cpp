/*
 * Builds, for the manufacturing records, the tables that tie a field name to a struct member, so
 * that generic code such as read_record can fill a record without knowing its type. A row reader
 * names the record type, its spec() supplies the table, and the columns of the SQL row are taken
 * in table order. The order of the field() entries is therefore a contract with the SELECT lists,
 * not a matter of style. Records that own vectors or another record name them in the same table,
 * and row readers must skip those names because no column carries them.
 */
#include "records/manufacturing_records.h"

namespace ledgora {

const RecordSpec<ProductionOrderLine>& ProductionOrderLine::spec() {
  using L = ProductionOrderLine;
  // A function-local static is built on the first call, once even if several threads arrive
  // together, and later calls return the same object. The reference stays usable after return. The
  // table holds member pointers rather than values, so one table serves all objects of the type.
  static const RecordSpec<L> s{
      "ProductionOrderLine",
      {field("id", &L::id), field("component_item_id", &L::component_item_id),
       field("component_name", &L::component_name), field("qty_per_unit", &L::qty_per_unit),
       field("scrap_pct", &L::scrap_pct), field("qty_required", &L::qty_required),
       field("qty_issued", &L::qty_issued)}};
  return s;
}

// Matches the nine columns of next_production_operation_row. worker_name sits at index 6, before
// the work centre id and name at 7 and 8; ShopFloorOperation puts it after them, so the two tables
// cannot share a column list.
const RecordSpec<ProductionOrderOperation>& ProductionOrderOperation::spec() {
  using O = ProductionOrderOperation;
  static const RecordSpec<O> s{
      "ProductionOrderOperation",
      {field("id", &O::id), field("name", &O::name), field("sort_order", &O::sort_order), field("status", &O::status),
       field("started_at", &O::started_at), field("completed_at", &O::completed_at),
       field("worker_name", &O::worker_name), field("work_center_id", &O::work_center_id),
       field("work_center_name", &O::work_center_name)}};
  return s;
}

// Has 27 entries: 25 header columns, from id at index 0 to created_at at index 24, then two
// vectors. A header field added here needs a column at the same position in
// production_order_select, or the later members take their neighbour's value or fail to read.
const RecordSpec<ProductionOrder>& ProductionOrder::spec() {
  using P = ProductionOrder;
  // The names "lines" and "operations" are also the skip list in next_production_order_row.
  // Renaming either here without changing that list would make the reader look for a column that
  // the query does not select.
  static const RecordSpec<P> s{
      "ProductionOrder",
      {field("id", &P::id), field("order_number", &P::order_number), field("finished_item_id", &P::finished_item_id),
       field("finished_item_name", &P::finished_item_name), field("finished_item_sku", &P::finished_item_sku),
       field("qty_planned", &P::qty_planned), field("qty_produced", &P::qty_produced),
       field("godown_id", &P::godown_id), field("godown_name", &P::godown_name), field("status", &P::status),
       field("order_date", &P::order_date), field("completed_at", &P::completed_at), field("notes", &P::notes),
       field("worker_name", &P::worker_name), field("labour_cost", &P::labour_cost),
       field("overhead_cost", &P::overhead_cost), field("material_cost", &P::material_cost),
       field("std_material_cost", &P::std_material_cost), field("std_labour_cost", &P::std_labour_cost),
       field("std_overhead_cost", &P::std_overhead_cost), field("qty_rejected", &P::qty_rejected),
       field("qc_notes", &P::qc_notes), field("materials_issued", &P::materials_issued),
       field("materials_issued_at", &P::materials_issued_at), field("created_at", &P::created_at),
       field("lines", &P::lines), field("operations", &P::operations)}};
  return s;
}

const RecordSpec<LowRawItem>& LowRawItem::spec() {
  using L = LowRawItem;
  static const RecordSpec<L> s{"LowRawItem",
                               {field("id", &L::id), field("name", &L::name), field("sku", &L::sku),
                                field("stock_qty", &L::stock_qty), field("low_stock_alert", &L::low_stock_alert)}};
  return s;
}

const RecordSpec<BomLine>& BomLine::spec() {
  using B = BomLine;
  static const RecordSpec<B> s{
      "BomLine",
      {field("id", &B::id), field("finished_item_id", &B::finished_item_id),
       field("component_item_id", &B::component_item_id), field("component_name", &B::component_name),
       field("component_kind", &B::component_kind), field("unit_name", &B::unit_name), field("qty", &B::qty),
       field("scrap_pct", &B::scrap_pct), field("sort_order", &B::sort_order), field("notes", &B::notes)}};
  return s;
}

// Follows the seven columns of next_bom_operation_row. The first three are all text, so swapping
// two of them would raise no type error and would quietly put, say, the item id into name. The
// work centre pair is optional, which lets an operation without a centre be read.
const RecordSpec<BomOperation>& BomOperation::spec() {
  using B = BomOperation;
  static const RecordSpec<B> s{
      "BomOperation",
      {field("id", &B::id), field("finished_item_id", &B::finished_item_id), field("name", &B::name),
       field("sort_order", &B::sort_order), field("estimated_minutes", &B::estimated_minutes),
       field("work_center_id", &B::work_center_id), field("work_center_name", &B::work_center_name)}};
  return s;
}

// The fourth column is COUNT(b.id), which fits the integer line_count. COUNT over a column ignores
// NULL, so an item whose join finds no line counts as 0 and not 1.
const RecordSpec<BomSummary>& BomSummary::spec() {
  using B = BomSummary;
  static const RecordSpec<B> s{"BomSummary",
                               {field("finished_item_id", &B::finished_item_id),
                                field("finished_item_name", &B::finished_item_name),
                                field("finished_item_sku", &B::finished_item_sku),
                                field("line_count", &B::line_count)}};
  return s;
}

const RecordSpec<BomCosting>& BomCosting::spec() {
  using B = BomCosting;
  static const RecordSpec<B> s{
      "BomCosting",
      {field("finished_item_id", &B::finished_item_id), field("labour_per_unit", &B::labour_per_unit),
       field("overhead_per_unit", &B::overhead_per_unit), field("material_per_unit", &B::material_per_unit),
       field("nested_labour_per_unit", &B::nested_labour_per_unit),
       field("nested_overhead_per_unit", &B::nested_overhead_per_unit),
       field("standard_per_unit", &B::standard_per_unit)}};
  return s;
}

const RecordSpec<JobWorkLine>& JobWorkLine::spec() {
  using J = JobWorkLine;
  static const RecordSpec<J> s{"JobWorkLine",
                               {field("id", &J::id), field("item_id", &J::item_id), field("item_name", &J::item_name),
                                field("item_sku", &J::item_sku), field("qty_sent", &J::qty_sent),
                                field("qty_received", &J::qty_received)}};
  return s;
}

// Eleven entries, of which the header query supplies ten: "lines" is skipped by name and has to be
// filled separately. Until that happens the vector is empty, which looks the same as an order
// without lines.
const RecordSpec<JobWorkOrder>& JobWorkOrder::spec() {
  using J = JobWorkOrder;
  static const RecordSpec<J> s{
      "JobWorkOrder",
      {field("id", &J::id), field("job_number", &J::job_number), field("party_id", &J::party_id),
       field("party_name", &J::party_name), field("status", &J::status), field("sent_date", &J::sent_date),
       field("received_date", &J::received_date), field("processing_charge", &J::processing_charge),
       field("notes", &J::notes), field("created_at", &J::created_at), field("lines", &J::lines)}};
  return s;
}

// Carries just the item and the quantity sent. The id, item name, SKU and received quantity of
// JobWorkLine are not part of this input.
const RecordSpec<NewJobWorkLine>& NewJobWorkLine::spec() {
  using L = NewJobWorkLine;
  static const RecordSpec<L> s{"NewJobWorkLine", {field("item_id", &L::item_id), field("qty_sent", &L::qty_sent)}};
  return s;
}

const RecordSpec<NewJobWorkOrder>& NewJobWorkOrder::spec() {
  using O = NewJobWorkOrder;
  static const RecordSpec<O> s{
      "NewJobWorkOrder", {field("party_id", &O::party_id), field("notes", &O::notes), field("lines", &O::lines)}};
  return s;
}

const RecordSpec<ReceiveJobWorkLine>& ReceiveJobWorkLine::spec() {
  using L = ReceiveJobWorkLine;
  static const RecordSpec<L> s{"ReceiveJobWorkLine",
                               {field("line_id", &L::line_id), field("qty_received", &L::qty_received)}};
  return s;
}

// processing_charge is optional here but a plain number in JobWorkOrder, so an absent charge can
// be told apart from an explicit 0. Giving the member a default of 0 would lose that difference.
const RecordSpec<ReceiveJobWorkInput>& ReceiveJobWorkInput::spec() {
  using R = ReceiveJobWorkInput;
  static const RecordSpec<R> s{"ReceiveJobWorkInput",
                               {field("job_id", &R::job_id), field("processing_charge", &R::processing_charge),
                                field("received_date", &R::received_date), field("lines", &R::lines)}};
  return s;
}

// labour_cost and overhead_cost are optional because absence has a meaning: it selects the
// standard cost, while 0 is a real cost of nothing. Code that uses this record must test for
// presence, not for zero.
const RecordSpec<NewProductionOrder>& NewProductionOrder::spec() {
  using N = NewProductionOrder;
  static const RecordSpec<N> s{
      "NewProductionOrder",
      {field("finished_item_id", &N::finished_item_id), field("qty_planned", &N::qty_planned),
       field("order_date", &N::order_date), field("godown_id", &N::godown_id), field("notes", &N::notes),
       field("worker_name", &N::worker_name), field("labour_cost", &N::labour_cost),
       field("overhead_cost", &N::overhead_cost)}};
  return s;
}

// Mixes four figures with two lists of records, so one SQL row cannot fill it whole. The elements
// of open_orders use the ProductionOrder table, so a change to that table also changes what is
// described here.
const RecordSpec<ManufacturingDashboard>& ManufacturingDashboard::spec() {
  using M = ManufacturingDashboard;
  static const RecordSpec<M> s{
      "ManufacturingDashboard",
      {field("open_mo_count", &M::open_mo_count), field("in_progress_count", &M::in_progress_count),
       field("today_produced_qty", &M::today_produced_qty), field("low_raw_count", &M::low_raw_count),
       field("open_orders", &M::open_orders), field("low_raw_items", &M::low_raw_items)}};
  return s;
}

// The order is held by value, so the result carries its own copy and does not depend on the
// lifetime of another object.
const RecordSpec<ScanResult>& ScanResult::spec() {
  using S = ScanResult;
  static const RecordSpec<S> s{
      "ScanResult", {field("action", &S::action), field("message", &S::message), field("order", &S::order)}};
  return s;
}

// Order follows next_work_center_row: id, name, notes, is_active. Notes may be NULL; is_active is
// a plain bool and has no state for a missing value.
const RecordSpec<WorkCenter>& WorkCenter::spec() {
  using W = WorkCenter;
  static const RecordSpec<W> s{"WorkCenter", {field("id", &W::id), field("name", &W::name),
                                              field("notes", &W::notes), field("is_active", &W::is_active)}};
  return s;
}

// hours_per_day is a plain double, so the query must replace NULL itself. It does so with
// COALESCE(c.hours_per_day, 8): a centre with no capacity row arrives here as 8, and the reader
// adds no default of its own.
const RecordSpec<WorkCenterCapacity>& WorkCenterCapacity::spec() {
  using W = WorkCenterCapacity;
  static const RecordSpec<W> s{"WorkCenterCapacity",
                               {field("work_center_id", &W::work_center_id),
                                field("work_center_name", &W::work_center_name),
                                field("hours_per_day", &W::hours_per_day)}};
  return s;
}

// Two different names sit side by side: index 3 is the finished item's name (i.name) and index 4
// the operation's own (op.name). Both are text, so exchanging them would go unnoticed by the type
// system.
const RecordSpec<ShopFloorOperation>& ShopFloorOperation::spec() {
  using O = ShopFloorOperation;
  static const RecordSpec<O> s{
      "ShopFloorOperation",
      {field("id", &O::id), field("order_id", &O::order_id), field("order_number", &O::order_number),
       field("finished_item_name", &O::finished_item_name), field("name", &O::name),
       field("sort_order", &O::sort_order), field("status", &O::status), field("work_center_id", &O::work_center_id),
       field("work_center_name", &O::work_center_name), field("worker_name", &O::worker_name)}};
  return s;
}

// Thirteen entries, including order_number and work_center_name beside the ids they belong to. The
// order, work centre and operation ids are optional, so an entry can stand without them, while
// title and both dates are plain strings.
const RecordSpec<ScheduleEntry>& ScheduleEntry::spec() {
  using E = ScheduleEntry;
  static const RecordSpec<E> s{
      "ScheduleEntry",
      {field("id", &E::id), field("title", &E::title), field("order_id", &E::order_id),
       field("order_number", &E::order_number), field("work_center_id", &E::work_center_id),
       field("work_center_name", &E::work_center_name), field("operation_id", &E::operation_id),
       field("start_date", &E::start_date), field("end_date", &E::end_date),
       field("planned_minutes", &E::planned_minutes), field("notes", &E::notes),
       field("created_at", &E::created_at), field("updated_at", &E::updated_at)}};
  return s;
}

const RecordSpec<CapacityLoadRow>& CapacityLoadRow::spec() {
  using C = CapacityLoadRow;
  static const RecordSpec<C> s{
      "CapacityLoadRow",
      {field("date", &C::date), field("work_center_id", &C::work_center_id),
       field("work_center_name", &C::work_center_name), field("available_minutes", &C::available_minutes),
       field("planned_minutes", &C::planned_minutes), field("overload_minutes", &C::overload_minutes)}};
  return s;
}

// Nine of the thirteen ScheduleEntry fields; order_number, work_center_name, created_at and
// updated_at are left out, so this input cannot set them. An absent id marks a new entry, which is
// why id is optional here and plain in ScheduleEntry.
const RecordSpec<NewScheduleEntry>& NewScheduleEntry::spec() {
  using E = NewScheduleEntry;
  static const RecordSpec<E> s{
      "NewScheduleEntry",
      {field("id", &E::id), field("title", &E::title), field("order_id", &E::order_id),
       field("work_center_id", &E::work_center_id), field("operation_id", &E::operation_id),
       field("start_date", &E::start_date), field("end_date", &E::end_date),
       field("planned_minutes", &E::planned_minutes), field("notes", &E::notes)}};
  return s;
}

}  // namespace ledgora
