// The bodies of the manufacturing area's commands, one declaration each,
// grouped by the file that defines them; register.cpp adds them to the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db_state.h"
#include "base/result.h"
#include "records/manufacturing_records.h"

namespace ledgora::commands {

// bom.cpp
Result<BomLine> save_bom_line(DbState& state, std::string finished_item_id, std::string component_item_id,
                              double qty, std::optional<double> scrap_pct, std::optional<int64_t> sort_order,
                              std::optional<std::string> notes, std::optional<std::string> id);
// Takes the id of one line, not of the finished item. Both are plain strings, so the compiler does
// not catch a mix-up with list_bom_lines.
Result<void> delete_bom_line(DbState& state, std::string id);
Result<std::vector<BomLine>> list_bom_lines(DbState& state, std::string finished_item_id);
Result<std::vector<BomSummary>> list_bom_summaries(DbState& state);
Result<BomOperation> save_bom_operation(DbState& state, std::string finished_item_id, std::string name,
                                        std::optional<int64_t> sort_order, std::optional<double> estimated_minutes,
                                        std::optional<std::string> work_center_id, std::optional<std::string> id);
// The result carries no row, so a caller that shows the remaining operations has to fetch them
// again with list_bom_operations.
Result<void> delete_bom_operation(DbState& state, std::string id);
Result<std::vector<BomOperation>> list_bom_operations(DbState& state, std::string finished_item_id);

// bom_costing.cpp
Result<BomCosting> get_bom_costing(DbState& state, std::string finished_item_id);
// Labour and overhead are two doubles side by side, so swapped arguments still compile. The
// roll-up in bom_costing_for counts a rate that is not above zero as zero.
Result<BomCosting> save_bom_costing(DbState& state, std::string finished_item_id, double labour_per_unit,
                                    double overhead_per_unit);

// work_centers.cpp
Result<WorkCenter> save_work_center(DbState& state, std::string name, std::optional<std::string> notes,
                                    std::optional<bool> is_active, std::optional<std::string> id);
Result<void> delete_work_center(DbState& state, std::string id);
Result<std::vector<WorkCenter>> list_work_centers(DbState& state);

// production_orders.cpp
Result<ProductionOrder> create_production_order(DbState& state, NewProductionOrder order);
Result<std::vector<ProductionOrder>> list_production_orders(DbState& state);
// The shared issue step, issue_bom_materials, refuses an order that is neither draft nor in
// progress, and takes no stock again once the materials are marked as issued.
Result<ProductionOrder> issue_production_materials(DbState& state, std::string order_id);
// The shared receiving step, receive_finished_goods, refuses an order until its materials are
// issued, and counts a missing or negative qty_rejected as zero.
Result<ProductionOrder> receive_production_output(DbState& state, std::string order_id,
                                                  std::optional<double> qty_rejected,
                                                  std::optional<std::string> qc_notes);
// Takes the same arguments as receive_production_output, so a call to the wrong one of the two
// still compiles.
Result<ProductionOrder> complete_production_order(DbState& state, std::string order_id,
                                                  std::optional<double> qty_rejected,
                                                  std::optional<std::string> qc_notes);
Result<ProductionOrder> cancel_production_order(DbState& state, std::string order_id);

// shop_floor.cpp
Result<ProductionOrder> start_production_operation(DbState& state, std::string operation_id,
                                                   std::optional<std::string> worker_name);
// Keyed by the operation, while the result is the whole production order, so a caller that holds
// only an operation id gets the order back.
Result<ProductionOrder> complete_production_operation(DbState& state, std::string operation_id,
                                                      std::optional<std::string> worker_name);
Result<std::vector<ShopFloorOperation>> list_shop_floor_operations(DbState& state);
// The order id comes first and the scanned text second. Both are strings, so the compiler does not
// notice when they are swapped.
Result<ScanResult> scan_production_barcode(DbState& state, std::string order_id, std::string barcode,
                                           std::optional<double> qty_rejected, std::optional<std::string> qc_notes);
Result<ManufacturingDashboard> manufacturing_dashboard(DbState& state);

// job_work.cpp
Result<JobWorkOrder> create_job_work_order(DbState& state, NewJobWorkOrder order);
Result<JobWorkOrder> send_job_work_order(DbState& state, std::string job_id);
// Receiving takes a whole input record, where sending and cancelling take only the job id.
Result<JobWorkOrder> receive_job_work_order(DbState& state, ReceiveJobWorkInput input);
Result<JobWorkOrder> cancel_job_work_order(DbState& state, std::string job_id);
Result<std::vector<JobWorkOrder>> list_job_work_orders(DbState& state);

// schedule.cpp
Result<ScheduleEntry> save_schedule_entry(DbState& state, NewScheduleEntry entry);
Result<void> delete_schedule_entry(DbState& state, std::string id);
// Either date may be left out, unlike in capacity_load_report, which needs both.
Result<std::vector<ScheduleEntry>> list_schedule_entries(DbState& state, std::optional<std::string> from_date,
                                                         std::optional<std::string> to_date);
Result<WorkCenterCapacity> save_work_center_capacity(DbState& state, std::string work_center_id,
                                                     double hours_per_day);
Result<std::vector<WorkCenterCapacity>> list_work_center_capacities(DbState& state);
Result<std::vector<ScheduleEntry>> suggest_schedule_from_open_mos(DbState& state);
// The shared parse_ymd_range refuses an end before the start, but accepts the same day twice as a
// range of one day.
Result<std::vector<CapacityLoadRow>> capacity_load_report(DbState& state, std::string from_date,
                                                          std::string to_date);

}  // namespace ledgora::commands
