// Commands of the shop floor: starting and completing an order's
// operations, the list of open operations, the barcode scan that issues a
// component or receives the finished good, and the manufacturing dashboard.
#include <string>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/manufacturing/manufacturing_commands.h"
#include "commands/manufacturing/manufacturing_shared.h"
#include "domain/money.h"
#include "records/list_readers.h"
#include "records/queries_manufacturing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

using mfg::Module;

// Tells operation_step which of the two transitions to make. The flag picks the accepted operation
// statuses, the error text and the SQL statement; everything else on the path is shared.
struct OperationStep {
  bool complete;  // false: start
};

// Reads the operation's order and status, checks both, writes the operation and then its order,
// and answers the order as read back after the writes. The checks and writes share one
// transaction, so what was checked is what gets changed.
Result<ProductionOrder> operation_step(DbState& state, const std::string& operation_id,
                                       const std::optional<std::string>& worker_name, OperationStep step) {
  // Taken once, so the operation and its order carry the same time.
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<ProductionOrder> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Production));
    return db::in_transaction(conn, [&]() -> Result<ProductionOrder> {
      // The order is found through the operation; callers pass no order id.
      auto [order_id, op_status] = LG_TRY(db::query_one_row(conn, sql::query_start_operation_state, {operation_id},
                                                            read_tuple<std::string, std::string>));
      // Completing also accepts a pending operation, so a step may be completed without ever being
      // started. Starting accepts pending only, so a second start of the same operation is
      // refused.
      if (step.complete) {
        if (op_status != "pending" && op_status != "started") {
          return AppError::invalid("only pending or started operations can be completed");
        }
      } else if (op_status != "pending") {
        return AppError::invalid("only pending operations can be started");
      }
      const std::string order_status =
          LG_TRY(db::query_one_row(conn, sql::query_start_operation_mo_status, {order_id}, db::text0));
      // A pending operation may belong to an order that is no longer open, so the operation's own
      // status is not enough.
      if (!mfg::is_open_order(order_status)) {
        return AppError::invalid(step.complete ? "cannot complete operations on this order"
                                               : "cannot start operations on this order");
      }
      // Both statements take the same three parameters in the same order; keep them alike, as one
      // list serves both.
      LG_TRY(db::execute(conn, step.complete ? sql::complete_production_operation : sql::start_production_operation,
                         {operation_id, now, worker_name}));
      // The first step on a draft order also moves that order to in progress. An order in another
      // open status goes to the touch statement instead, so its status is not set again here.
      LG_TRY(db::execute(conn, order_status == "draft" ? sql::set_production_order_in_progress
                                                       : sql::touch_production_order,
                         {order_id, now}));
      return mfg::read_production_order(conn, order_id);
    });
  });
}

// Makes a new id on each call, so a second call for the same component would add a second line.
// Both callers therefore first establish that the order has no line for it.
Result<void> insert_line(db::Connection& conn, const std::string& order_id, const mfg::BomRequirement& r,
                         double required, double issued) {
  LG_TRY(db::execute(conn, sql::insert_production_line,
                     {new_uuid_v4(), order_id, r.component_item_id, r.qty, required, r.sort_order, issued}));
  return {};
}

// Issues the whole rest of one scanned component; answers its name.
Result<std::string> issue_scanned_component(db::Connection& conn, const std::string& order_id,
                                            const std::string& item_id, const std::string& now) {
  const ProductionOrder order = LG_TRY(mfg::query_production_order_row(conn, order_id));
  if (!mfg::is_open_order(order.status)) return AppError::invalid("only draft or in-progress orders can issue materials");
  const std::vector<mfg::BomRequirement> reqs = LG_TRY(mfg::bom_requirements(conn, order.finished_item_id));
  // Points into reqs, so reqs must not be changed while req is in use, which is up to the return.
  const mfg::BomRequirement* req = nullptr;
  for (const mfg::BomRequirement& r : reqs) {
    if (r.component_item_id == item_id) {
      req = &r;
      break;
    }
  }
  if (!req) return AppError::invalid("scanned item is not on this MO BOM");
  // The BOM quantity is per finished unit: 2 per unit on an order of 10 planned makes 20 required.
  const double required = req->qty * order.qty_planned;
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(required > 0)) return AppError::invalid("component qty is zero");
  const double issued = LG_TRY(mfg::issued_qty(conn, order.id, item_id));
  // A rest within the tolerance counts as fully issued, so rounding leftovers do not allow another
  // tiny issue. Scanning the same component again after a full issue ends here.
  if (!(required > issued + money::kQuantityTolerance)) {
    return AppError::invalid("\"" + req->component_name + "\" already issued on this MO");
  }
  // One scan issues the whole rest, not one piece: with 20 required and 5 issued, it takes 15.
  const double remaining = required - issued;
  const std::optional<std::string> godown = mfg::godown_of(order.godown_id);
  const double available = LG_TRY(mfg::component_available_qty(conn, item_id, godown));
  // Checked before the first write of this function. Stock may fall short of the rest by no more
  // than the tolerance.
  if (remaining > available + money::kQuantityTolerance) {
    return mfg::not_enough(req->component_name, available, remaining);
  }
  // The quantity is negative because the component leaves the stock.
  LG_TRY(mfg::record_stock_movement(conn, item_id, godown, -remaining, "production_issue", order.id,
                                    "MO " + order.order_number, now));
  // No changed row means the order has no line for this component yet; the line is then inserted
  // as already issued in full.
  const int64_t changed =
      LG_TRY(db::execute(conn, sql::update_production_line_issued, {order.id, item_id, required, req->qty}));
  if (changed == 0) LG_TRY(insert_line(conn, order.id, *req, required, required));
  // Adds only the cost of this issue: a rest of 15 at a purchase price of 4 adds 60, whatever was
  // issued earlier.
  LG_TRY(db::execute(conn, sql::add_production_material_cost, {order.id, remaining * req->purchase_price, now}));
  LG_TRY(mfg::mark_order_in_progress(conn, order.id, now));
  // Gives the other BOM components a line with nothing issued, unless they have one. The scanned
  // component got its line above and is skipped. Keep this before the completeness step below, so
  // that components still waiting for a scan are on record by then.
  for (const mfg::BomRequirement& r : reqs) {
    const int64_t lines = LG_TRY(
        db::query_one_row(conn, sql::query_production_component_line_count, {order.id, r.component_item_id},
                          db::i64_0));
    if (lines == 0) LG_TRY(insert_line(conn, order.id, r, r.qty * order.qty_planned, 0.0));
  }
  LG_TRY(mfg::mark_materials_issued_when_complete(conn, order.id, now));
  return req->component_name;
}

}  // namespace

Result<ProductionOrder> start_production_operation(DbState& state, std::string operation_id,
                                                   std::optional<std::string> worker_name) {
  return operation_step(state, operation_id, worker_name, {false});
}

Result<ProductionOrder> complete_production_operation(DbState& state, std::string operation_id,
                                                      std::optional<std::string> worker_name) {
  return operation_step(state, operation_id, worker_name, {true});
}

Result<std::vector<ShopFloorOperation>> list_shop_floor_operations(DbState& state) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<ShopFloorOperation>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Production));
    return db::query_all_rows(conn, sql::next_shop_floor_list_row, {}, next_shop_floor_operation_row);
  });
}

Result<ScanResult> scan_production_barcode(DbState& state, std::string order_id, std::string barcode,
                                           std::optional<double> qty_rejected, std::optional<std::string> qc_notes) {
  // Trimmed before the check, so a scan of blanks is refused without opening a connection.
  const std::string code = trim_unicode(barcode);
  if (code.empty()) return AppError::invalid("scan a barcode first");
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<ScanResult> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Production));
    return db::in_transaction(conn, [&]() -> Result<ScanResult> {
      auto item = LG_TRY(db::query_optional_row(conn, sql::query_scan_item_by_barcode, {code},
                                                read_tuple<std::string, std::string>));
      if (!item) return AppError::invalid("No item for barcode " + code);
      const std::string item_id = std::get<0>(*item);
      const ProductionOrder order = LG_TRY(mfg::query_production_order_row(conn, order_id));
      if (!mfg::is_open_order(order.status)) return AppError::invalid("this MO is closed");
      ScanResult out;
      // The scanned item decides the flow: the order's own finished item is a receipt, any other
      // item is tried as a component.
      if (item_id == order.finished_item_id) {
        if (!order.materials_issued) return AppError::invalid("issue materials (scan components) before receiving FG");
        // The rejected quantity and the QC notes are used only on this path; a component scan
        // ignores them.
        LG_TRY(mfg::receive_finished_goods(conn, order.id, qty_rejected, qc_notes, now));
        out.action = "receive";
        out.message = "Received finished good: " + std::get<1>(*item);
        out.order = LG_TRY(mfg::read_production_order(conn, order.id));
        return out;
      }
      const std::string name = LG_TRY(issue_scanned_component(conn, order.id, item_id, now));
      // Read again after the issue, because that scan may have been the last one needed; the
      // action below depends on the fresh materials_issued value.
      out.order = LG_TRY(mfg::read_production_order(conn, order.id));
      out.action = out.order.materials_issued ? "issue_complete" : "issue";
      out.message = "Issued material: " + name;
      return out;
    });
  });
}

Result<ManufacturingDashboard> manufacturing_dashboard(DbState& state) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<ManufacturingDashboard> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Production));
    ManufacturingDashboard d;
    d.open_mo_count = LG_TRY(db::query_one_row(conn, sql::query_open_mo_count, {}, db::i64_0));
    d.in_progress_count = LG_TRY(db::query_one_row(conn, sql::query_in_progress_mo_count, {}, db::i64_0));
    // The day is the UTC calendar day, not the local one.
    d.today_produced_qty = LG_TRY(db::query_one_row(conn, sql::query_today_produced_qty, {utc_date_today()}, db::f64_0));
    d.low_raw_items = LG_TRY(db::query_all_rows(conn, sql::next_low_raw_item_row, {},
                                                [](const db::Row& r) { return read_record<LowRawItem>(r); }));
    // Counted from the list just read, so the number and the list cannot disagree.
    d.low_raw_count = static_cast<int64_t>(d.low_raw_items.size());
    // The list query is read to its end first; then each order is passed through
    // load_production_order one by one. An error on a single order fails the whole dashboard.
    auto orders = LG_TRY(db::query_all_rows(conn, sql::next_dashboard_open_order_row, {}, next_production_order_row));
    for (ProductionOrder& o : orders) d.open_orders.push_back(LG_TRY(mfg::load_production_order(conn, std::move(o))));
    return d;
  });
}

}  // namespace ledgora::commands
