// Row readers of list queries whose SQL belongs to the calling command: each
// reads exactly its columns, in order, for db::query_all_rows. The first
// failing read ends the whole list (no partial list). Defaults for NULL
// columns come from the caller's SQL (COALESCE), never from a reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "records/catalogue_records.h"
#include "records/manufacturing_records.h"
#include "records/rows.h"

namespace ledgora {

// o.id, o.finished_item_id, o.name, o.sort_order, o.estimated_minutes,
// o.work_center_id, w.name.
inline Result<BomOperation> next_bom_operation_row(const db::Row& r) { return read_record<BomOperation>(r); }

// w.id, w.name, COALESCE(c.hours_per_day, 8).
inline Result<WorkCenterCapacity> next_capacity_row(const db::Row& r) { return read_record<WorkCenterCapacity>(r); }

// id, name, notes, is_active.
inline Result<WorkCenter> next_work_center_row(const db::Row& r) { return read_record<WorkCenter>(r); }

// The 25 columns of sql::production_order_select; lines and operations are
// loaded by the caller.
inline Result<ProductionOrder> next_production_order_row(const db::Row& r) {
  return read_record<ProductionOrder>(r, {"lines", "operations"});
}

// (ingredient item id, quantity per unit).
inline Result<std::tuple<std::string, double>> next_recipe_ingredient_row(const db::Row& r) {
  return read_tuple<std::string, double>(r);
}

// (component item id, issued quantity).
inline Result<std::tuple<std::string, double>> next_issued_component_row(const db::Row& r) {
  return read_tuple<std::string, double>(r);
}

// A dining table: (id, name, sort_order, floor_id).
using DiningTableRow = std::tuple<std::string, std::string, int64_t, std::optional<std::string>>;
inline Result<DiningTableRow> next_layout_table_row_second(const db::Row& r) {
  return read_tuple<std::string, std::string, int64_t, std::optional<std::string>>(r);
}
inline Result<DiningTableRow> next_free_table_row_first(const db::Row& r) { return next_layout_table_row_second(r); }
inline Result<DiningTableRow> next_free_table_row_second(const db::Row& r) { return next_layout_table_row_second(r); }

// op.id, op.name, op.sort_order, op.status, op.started_at, op.completed_at,
// op.worker_name, op.work_center_id, w.name.
inline Result<ProductionOrderOperation> next_production_operation_row(const db::Row& r) {
  return read_record<ProductionOrderOperation>(r);
}

// op.id, op.order_id, o.order_number, i.name, op.name, op.sort_order,
// op.status, op.work_center_id, w.name, op.worker_name.
inline Result<ShopFloorOperation> next_shop_floor_operation_row(const db::Row& r) {
  return read_record<ShopFloorOperation>(r);
}

inline Result<std::string> next_job_work_order_id_row(const db::Row& r) { return r.read_text(0); }

// i.id, i.name, i.sku, COUNT(b.id).
inline Result<BomSummary> next_bom_summary_row(const db::Row& r) { return read_record<BomSummary>(r); }

// r.id, r.menu_item_id, r.ingredient_item_id, COALESCE(i.name, 'Ingredient'), r.qty.
inline Result<ItemRecipeLine> next_item_recipe_line_row(const db::Row& r) { return read_record<ItemRecipeLine>(r); }

// (operation id, name, sort order, estimated minutes, work centre id).
inline Result<std::tuple<std::string, std::string, int64_t, double, std::optional<std::string>>>
next_mo_bom_operation_row(const db::Row& r) {
  return read_tuple<std::string, std::string, int64_t, double, std::optional<std::string>>(r);
}

// (work centre id, start date, end date, planned minutes).
inline Result<std::tuple<std::string, std::string, std::string, double>> next_schedule_load_row(const db::Row& r) {
  return read_tuple<std::string, std::string, std::string, double>(r);
}

}  // namespace ledgora
