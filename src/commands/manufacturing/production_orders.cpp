// Commands of production orders: creation with its standard costs and the
// copy of the BOM's operations, the list, and the order's road: material
// issue, output receipt, completion in one step, and cancellation.
#include <string>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/uuid.h"
#include "commands/manufacturing/manufacturing_commands.h"
#include "commands/manufacturing/manufacturing_shared.h"
#include "domain/numbering.h"
#include "records/list_readers.h"
#include "records/queries_manufacturing.h"
#include "records/rows.h"

namespace ledgora::commands {

namespace {

using mfg::Module;

// Gives the order its own operation rows, each with a fresh id. Name, sort order and work centre
// are copied as values and no BOM operation id is kept, so the rows stand apart from the BOM.
// Every row starts with the same worker, the one named on the order, or none.
Result<void> copy_bom_operations_to_order(db::Connection& conn, const std::string& order_id,
                                          const std::string& finished_item_id,
                                          const std::optional<std::string>& worker_name) {
  auto ops = LG_TRY(db::query_all_rows(conn, sql::next_bom_operation_to_copy_row, {finished_item_id},
                                       read_tuple<std::string, int64_t, std::optional<std::string>>));
  for (const auto& [name, sort_order, work_center_id] : ops) {
    LG_TRY(db::execute(conn, sql::insert_production_order_operation,
                       {new_uuid_v4(), order_id, name, sort_order, worker_name, work_center_id}));
  }
  return {};
}

// Checks the item, its BOM and the godown, prices the order, then writes the header and its
// operations and reads the whole order back. It opens no transaction itself:
// create_production_order wraps it in one, so header and operations belong to a single unit of
// work.
Result<ProductionOrder> write_order(db::Connection& conn, const NewProductionOrder& in, const std::string& now) {
  const std::string kind = LG_TRY(or_not_found(
      db::query_one_row(conn, sql::query_production_item_kind, {in.finished_item_id}, db::text0),
      "finished good not found"));
  if (kind != "fg" && kind != "semi") return AppError::invalid("production order finished good must be fg or semi");
  // Only emptiness matters here; the exploded list is thrown away. A failed explosion, such as one
  // over kExplosionBudget, is passed on as its own error and not as a missing BOM.
  if (LG_TRY(mfg::bom_requirements(conn, in.finished_item_id)).empty()) {
    return AppError::invalid("add a BOM for this finished good before creating a production order");
  }
  // An empty godown id becomes none here, so it skips the existence check and is written as no
  // godown.
  const std::optional<std::string> godown = mfg::godown_of(in.godown_id);
  if (godown && LG_TRY(db::query_one_row(conn, sql::query_production_godown_count, {*godown}, db::i64_0)) == 0) {
    return AppError::invalid("invalid godown selected");
  }
  const BomCosting c = LG_TRY(mfg::bom_costing_for(conn, in.finished_item_id));
  // Standards are per-unit rates times the planned quantity. Labour and overhead add the nested
  // sub-assembly rates: with 5 own labour, 3 nested and 10 planned, std_labour is (5 + 3) * 10 =
  // 80.
  const double std_material = c.material_per_unit * in.qty_planned;
  const double std_labour = (c.labour_per_unit + c.nested_labour_per_unit) * in.qty_planned;
  const double std_overhead = (c.overhead_per_unit + c.nested_overhead_per_unit) * in.qty_planned;
  // A figure from the caller wins over the standard, even an explicit 0; only an absent one falls
  // back. The negated test turns negatives and NaN into 0. The standard itself is stored beside it
  // unchanged.
  double labour = in.labour_cost.value_or(std_labour);
  if (!(labour > 0)) labour = 0;
  double overhead = in.overhead_cost.value_or(std_overhead);
  if (!(overhead > 0)) overhead = 0;
  const std::string id = new_uuid_v4();
  // The document number follows from the count: with 7 orders counted, the new one is formatted
  // from 8. Count and insert share the caller's transaction.
  const int64_t count = LG_TRY(db::query_one_row(conn, sql::query_production_order_count, {}, db::i64_0));
  LG_TRY(db::execute(conn, sql::insert_production_order,
                     {id, format_document_number("MO", count + 1), in.finished_item_id, in.qty_planned, godown,
                      in.order_date, in.notes, in.worker_name, labour, overhead, std_material, std_labour,
                      std_overhead, now}));
  // Comes after the header insert because the operation rows carry the new order's id.
  LG_TRY(copy_bom_operations_to_order(conn, id, in.finished_item_id, in.worker_name));
  return mfg::read_production_order(conn, id);
}

// Puts every issued quantity back into stock, then clears the order's material state. The godown
// is taken from the order's header, and the movements refer to the order's id, with its number in
// the note.
Result<void> reverse_issued_materials(db::Connection& conn, const std::string& order_id, const std::string& now) {
  const ProductionOrder order = LG_TRY(mfg::query_production_order_row(conn, order_id));
  const std::optional<std::string> godown = mfg::godown_of(order.godown_id);
  const std::string note = "Cancel MO " + order.order_number;
  // The issued lines must be read before the delete below, since they are the record of what has
  // to go back.
  auto issued = LG_TRY(db::query_all_rows(conn, sql::next_production_issued_line_row, {order.id},
                                          next_issued_component_row));
  for (const auto& [component, qty] : issued) {
    // The quantity is passed as a positive change, so stock rises. Lines with nothing issued write
    // no movement.
    if (qty > 0) {
      LG_TRY(mfg::record_stock_movement(conn, component, godown, qty, "production_issue_reverse", order.id, note,
                                        now));
    }
  }
  // Also runs when nothing was issued, so a draft goes through the same clean-up; the loop above
  // then does nothing.
  LG_TRY(db::execute(conn, sql::delete_production_order_lines, {order.id}));
  LG_TRY(db::execute(conn, sql::reset_production_order_materials, {order.id, now}));
  return {};
}

// Runs `step` in one transaction on the shared connection of a manufacturing
// shop, then answers the order read back inside it.
template <class F>
Result<ProductionOrder> order_step(DbState& state, const std::string& order_id, F&& step) {
  // One timestamp is taken for the step, so all rows it writes carry the same time.
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<ProductionOrder> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Production));
    return db::in_transaction(conn, [&]() -> Result<ProductionOrder> {
      LG_TRY(step(conn, now));
      // Reading inside the transaction shows the step's own writes, and a failed read fails the
      // transaction body too.
      return mfg::read_production_order(conn, order_id);
    });
  });
}

}  // namespace

Result<ProductionOrder> create_production_order(DbState& state, NewProductionOrder order) {
  if (trim_unicode(order.finished_item_id).empty()) return AppError::invalid("finished good is required");
  // Written as a negation so that NaN is refused along with zero and negatives.
  if (!(order.qty_planned > 0)) return AppError::invalid("quantity must be positive");
  const std::string now = now_rfc3339();
  return with_company_conn(state, [&](db::Connection& conn) -> Result<ProductionOrder> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Production));
    return db::in_transaction(conn, [&] { return write_order(conn, order, now); });
  });
}

// Reads all headers first, then loads lines and operations order by order, so the number of reads
// grows with the list. One order that fails to load fails the whole list.
Result<std::vector<ProductionOrder>> list_production_orders(DbState& state) {
  return with_fresh_company_conn(state, [&](db::Connection& conn) -> Result<std::vector<ProductionOrder>> {
    LG_TRY(mfg::require_manufacturing_shop(conn, Module::Production));
    auto orders = LG_TRY(db::query_all_rows(conn, sql::next_production_order_list_row, {}, next_production_order_row));
    std::vector<ProductionOrder> out;
    out.reserve(orders.size());
    for (ProductionOrder& o : orders) out.push_back(LG_TRY(mfg::load_production_order(conn, std::move(o))));
    return out;
  });
}

// The material cost that the issue answers is dropped here; the caller gets the order read back by
// order_step instead.
Result<ProductionOrder> issue_production_materials(DbState& state, std::string order_id) {
  return order_step(state, order_id, [&](db::Connection& conn, const std::string& now) -> Result<void> {
    LG_TRY(mfg::issue_bom_materials(conn, order_id, now));
    return {};
  });
}

Result<ProductionOrder> receive_production_output(DbState& state, std::string order_id,
                                                  std::optional<double> qty_rejected,
                                                  std::optional<std::string> qc_notes) {
  return order_step(state, order_id, [&](db::Connection& conn, const std::string& now) {
    return mfg::receive_finished_goods(conn, order_id, qty_rejected, qc_notes, now);
  });
}

// Issue and receipt in one transaction: when the receipt is refused, the issue made just before it
// fails with it.
Result<ProductionOrder> complete_production_order(DbState& state, std::string order_id,
                                                  std::optional<double> qty_rejected,
                                                  std::optional<std::string> qc_notes) {
  return order_step(state, order_id, [&](db::Connection& conn, const std::string& now) -> Result<void> {
    const ProductionOrder order = LG_TRY(mfg::query_production_order_row(conn, order_id));
    if (!mfg::is_open_order(order.status)) return AppError::invalid("only draft or in-progress orders can be completed");
    // Materials already issued are not issued again. The header read above is not refreshed
    // afterwards, so the receipt is given the order id and not this copy.
    if (!order.materials_issued) LG_TRY(mfg::issue_bom_materials(conn, order_id, now));
    return mfg::receive_finished_goods(conn, order_id, qty_rejected, qc_notes, now);
  });
}

// The status is tested before any stock moves, so an order that is neither draft nor in progress
// gets no reversal. Reversal and status change share one transaction.
Result<ProductionOrder> cancel_production_order(DbState& state, std::string order_id) {
  return order_step(state, order_id, [&](db::Connection& conn, const std::string& now) -> Result<void> {
    const std::string status = LG_TRY(db::query_one_row(conn, sql::query_cancel_mo_status, {order_id}, db::text0));
    if (!mfg::is_open_order(status)) return AppError::invalid("only draft or in-progress orders can be cancelled");
    LG_TRY(reverse_issued_materials(conn, order_id, now));
    LG_TRY(db::execute(conn, sql::cancel_production_order, {order_id, now}));
    return {};
  });
}

}  // namespace ledgora::commands
