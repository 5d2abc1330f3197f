// Records of manufacturing: production orders with their lines and
// operations, bills of materials and their costing, job work, the
// manufacturing dashboard and the barcode scan result; and the shop floor:
// work centres and their capacity, operations on the floor, and the
// production schedule. Field tables are in manufacturing_records.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace ledgora {

struct ProductionOrderLine {
  std::string id, component_item_id, component_name;
  double qty_per_unit = 0, scrap_pct = 0, qty_required = 0, qty_issued = 0;
  static const RecordSpec<ProductionOrderLine>& spec();
};

struct ProductionOrderOperation {
  std::string id, name;
  int64_t sort_order = 0;
  std::string status;  // "pending", "started" or "completed"
  std::optional<std::string> started_at, completed_at, worker_name, work_center_id, work_center_name;
  static const RecordSpec<ProductionOrderOperation>& spec();
};

// Its 25 header fields are the columns of `production_order_select`: read
// with the skip list {"lines", "operations"}.
struct ProductionOrder {
  std::string id, order_number, finished_item_id, finished_item_name;
  std::optional<std::string> finished_item_sku;
  double qty_planned = 0, qty_produced = 0;
  std::optional<std::string> godown_id, godown_name;
  std::string status;  // "draft", "in_progress", "completed" or "cancelled"
  std::string order_date;
  std::optional<std::string> completed_at, notes, worker_name;
  double labour_cost = 0, overhead_cost = 0, material_cost = 0, std_material_cost = 0, std_labour_cost = 0,
         std_overhead_cost = 0, qty_rejected = 0;
  std::optional<std::string> qc_notes;
  bool materials_issued = false;
  std::optional<std::string> materials_issued_at;
  std::string created_at;
  std::vector<ProductionOrderLine> lines;
  std::vector<ProductionOrderOperation> operations;
  static const RecordSpec<ProductionOrder>& spec();
};

struct LowRawItem {
  std::string id, name;
  std::optional<std::string> sku;
  double stock_qty = 0, low_stock_alert = 0;
  static const RecordSpec<LowRawItem>& spec();
};

struct BomLine {
  std::string id, finished_item_id, component_item_id, component_name, component_kind;
  std::optional<std::string> unit_name;
  double qty = 0, scrap_pct = 0;
  int64_t sort_order = 0;
  std::optional<std::string> notes;
  static const RecordSpec<BomLine>& spec();
};

struct BomOperation {
  std::string id, finished_item_id, name;
  int64_t sort_order = 0;
  double estimated_minutes = 0;
  std::optional<std::string> work_center_id, work_center_name;
  static const RecordSpec<BomOperation>& spec();
};

struct BomSummary {
  std::string finished_item_id, finished_item_name;
  std::optional<std::string> finished_item_sku;
  int64_t line_count = 0;
  static const RecordSpec<BomSummary>& spec();
};

struct BomCosting {
  std::string finished_item_id;
  double labour_per_unit = 0, overhead_per_unit = 0, material_per_unit = 0, nested_labour_per_unit = 0,
         nested_overhead_per_unit = 0, standard_per_unit = 0;
  static const RecordSpec<BomCosting>& spec();
};

struct JobWorkLine {
  std::string id, item_id;
  std::string item_name;  // "Item" when the item is gone
  std::optional<std::string> item_sku;
  double qty_sent = 0, qty_received = 0;
  static const RecordSpec<JobWorkLine>& spec();
};

// Read with the skip list {"lines"} from the header query.
struct JobWorkOrder {
  std::string id, job_number, party_id;
  std::string party_name;  // "Vendor" when the party is gone
  std::string status;      // "draft", "sent", "received" or "cancelled"
  std::optional<std::string> sent_date, received_date;
  double processing_charge = 0;
  std::optional<std::string> notes;
  std::string created_at;
  std::vector<JobWorkLine> lines;
  static const RecordSpec<JobWorkOrder>& spec();
};

struct NewJobWorkLine {
  std::string item_id;
  double qty_sent = 0;
  static const RecordSpec<NewJobWorkLine>& spec();
};

struct NewJobWorkOrder {
  std::string party_id;  // the job worker
  std::optional<std::string> notes;
  std::vector<NewJobWorkLine> lines;
  static const RecordSpec<NewJobWorkOrder>& spec();
};

struct ReceiveJobWorkLine {
  std::string line_id;
  double qty_received = 0;
  static const RecordSpec<ReceiveJobWorkLine>& spec();
};

struct ReceiveJobWorkInput {
  std::string job_id;
  std::optional<double> processing_charge;
  std::optional<std::string> received_date;
  std::vector<ReceiveJobWorkLine> lines;
  static const RecordSpec<ReceiveJobWorkInput>& spec();
};

struct NewProductionOrder {
  std::string finished_item_id;
  double qty_planned = 0;
  std::string order_date;
  std::optional<std::string> godown_id, notes, worker_name;
  std::optional<double> labour_cost, overhead_cost;  // absent: the standard cost
  static const RecordSpec<NewProductionOrder>& spec();
};

struct ManufacturingDashboard {
  int64_t open_mo_count = 0, in_progress_count = 0;
  double today_produced_qty = 0;
  int64_t low_raw_count = 0;
  std::vector<ProductionOrder> open_orders;
  std::vector<LowRawItem> low_raw_items;
  static const RecordSpec<ManufacturingDashboard>& spec();
};

struct ScanResult {
  std::string action;  // "issue", "issue_complete" or "receive"
  std::string message;
  ProductionOrder order;
  static const RecordSpec<ScanResult>& spec();
};

// --- The shop floor ----------------------------------------------------------

struct WorkCenter {
  std::string id, name;
  std::optional<std::string> notes;
  bool is_active = false;
  static const RecordSpec<WorkCenter>& spec();
};

struct WorkCenterCapacity {
  std::string work_center_id, work_center_name;
  double hours_per_day = 0;  // 8 when the centre has no capacity row
  static const RecordSpec<WorkCenterCapacity>& spec();
};

struct ShopFloorOperation {
  std::string id, order_id, order_number, finished_item_name, name;
  int64_t sort_order = 0;
  std::string status;
  std::optional<std::string> work_center_id, work_center_name, worker_name;
  static const RecordSpec<ShopFloorOperation>& spec();
};

struct ScheduleEntry {
  std::string id, title;
  std::optional<std::string> order_id, order_number, work_center_id, work_center_name, operation_id;
  std::string start_date, end_date;
  double planned_minutes = 0;
  std::optional<std::string> notes;
  std::string created_at, updated_at;
  static const RecordSpec<ScheduleEntry>& spec();
};

struct CapacityLoadRow {
  std::string date, work_center_id, work_center_name;
  double available_minutes = 0, planned_minutes = 0, overload_minutes = 0;
  static const RecordSpec<CapacityLoadRow>& spec();
};

struct NewScheduleEntry {
  std::optional<std::string> id;  // absent for a new entry
  std::string title;
  std::optional<std::string> order_id, work_center_id, operation_id;
  std::string start_date, end_date;
  double planned_minutes = 0;
  std::optional<std::string> notes;
  static const RecordSpec<NewScheduleEntry>& spec();
};

}  // namespace ledgora
