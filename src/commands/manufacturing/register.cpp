// The manufacturing area's commands, one line each: add(table, "name", {"argKey", ...},
// body[, dispatch::Mode::Async]).
#include "commands/manufacturing/manufacturing_commands.h"
#include "commands/program/program_table.h"

namespace ledgora::commands {

// Binds each command name to its body in the table it is given. The argument keys are listed in
// the order of the body's parameters, leaving out the DbState that comes first:
// complete_production_order takes order_id, qty_rejected and qc_notes, and its keys are orderId,
// qtyRejected and qcNotes. A change to a body's parameters therefore needs the same change here.
// No command here passes a mode, so all use the default of add.
void register_manufacturing_commands(dispatch::CommandTable& table) {
  using dispatch::add;
  add(table, "list_bom_summaries", {}, list_bom_summaries);
  add(table, "list_bom_lines", {"finishedItemId"}, list_bom_lines);
  add(table, "save_bom_line", {"finishedItemId", "componentItemId", "qty", "scrapPct", "sortOrder", "notes", "id"},
      save_bom_line);
  add(table, "delete_bom_line", {"id"}, delete_bom_line);
  add(table, "get_bom_costing", {"finishedItemId"}, get_bom_costing);
  add(table, "save_bom_costing", {"finishedItemId", "labourPerUnit", "overheadPerUnit"}, save_bom_costing);
  add(table, "list_bom_operations", {"finishedItemId"}, list_bom_operations);
  add(table, "save_bom_operation", {"finishedItemId", "name", "sortOrder", "estimatedMinutes", "workCenterId", "id"},
      save_bom_operation);
  add(table, "delete_bom_operation", {"id"}, delete_bom_operation);
  add(table, "list_work_centers", {}, list_work_centers);
  add(table, "save_work_center", {"name", "notes", "isActive", "id"}, save_work_center);
  add(table, "delete_work_center", {"id"}, delete_work_center);
  add(table, "list_work_center_capacities", {}, list_work_center_capacities);
  add(table, "save_work_center_capacity", {"workCenterId", "hoursPerDay"}, save_work_center_capacity);
  add(table, "list_schedule_entries", {"fromDate", "toDate"}, list_schedule_entries);
  // The whole entry travels under one key. Its optional id decides between update and insert, so
  // there is no separate command for creating an entry.
  add(table, "save_schedule_entry", {"entry"}, save_schedule_entry);
  add(table, "delete_schedule_entry", {"id"}, delete_schedule_entry);
  add(table, "capacity_load_report", {"fromDate", "toDate"}, capacity_load_report);
  // Takes no arguments but does write: it stores the entries it suggests.
  add(table, "suggest_schedule_from_open_mos", {}, suggest_schedule_from_open_mos);
  add(table, "list_production_orders", {}, list_production_orders);
  add(table, "create_production_order", {"order"}, create_production_order);
  add(table, "issue_production_materials", {"orderId"}, issue_production_materials);
  // Needs the materials issued beforehand, whereas complete_production_order, with the same keys,
  // issues them itself when they are still outstanding.
  add(table, "receive_production_output", {"orderId", "qtyRejected", "qcNotes"}, receive_production_output);
  add(table, "complete_production_order", {"orderId", "qtyRejected", "qcNotes"}, complete_production_order);
  // Returns issued materials to stock as well as closing the order.
  add(table, "cancel_production_order", {"orderId"}, cancel_production_order);
  add(table, "scan_production_barcode", {"orderId", "barcode", "qtyRejected", "qcNotes"}, scan_production_barcode);
  add(table, "list_shop_floor_operations", {}, list_shop_floor_operations);
  add(table, "start_production_operation", {"operationId", "workerName"}, start_production_operation);
  add(table, "complete_production_operation", {"operationId", "workerName"}, complete_production_operation);
  add(table, "manufacturing_dashboard", {}, manufacturing_dashboard);
  add(table, "list_job_work_orders", {}, list_job_work_orders);
  add(table, "create_job_work_order", {"order"}, create_job_work_order);
  add(table, "send_job_work_order", {"jobId"}, send_job_work_order);
  add(table, "receive_job_work_order", {"input"}, receive_job_work_order);
  add(table, "cancel_job_work_order", {"jobId"}, cancel_job_work_order);
}

}  // namespace ledgora::commands
