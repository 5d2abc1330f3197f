// Named queries of manufacturing: production orders, bills of materials and
// their costing, job work, work centres and the schedule. Each comment gives
// the parameters, the row, and what the caller does when the read fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "records/db.h"

namespace ledgora::sql {

#define LEDGORA_PRODUCTION_ORDER_SELECT \
  "SELECT o.id, o.order_number, o.finished_item_id, i.name, i.sku, o.qty_planned, o.qty_produced, " \
  "o.godown_id, g.name, o.status, o.order_date, o.completed_at, o.notes, o.worker_name, " \
  "COALESCE(o.labour_cost, 0), COALESCE(o.overhead_cost, 0), COALESCE(o.material_cost, 0), " \
  "COALESCE(o.std_material_cost, 0), COALESCE(o.std_labour_cost, 0), " \
  "COALESCE(o.std_overhead_cost, 0), COALESCE(o.qty_rejected, 0), o.qc_notes, " \
  "COALESCE(o.materials_issued, 0), o.materials_issued_at, o.created_at FROM production_orders o " \
  "JOIN items i ON i.id = o.finished_item_id LEFT JOIN godowns g ON g.id = o.godown_id"

// The 25 header columns of a production order, read with read_record<ProductionOrder>(row, {"lines",
// "operations"}); a filter follows.
inline constexpr const char* production_order_select = LEDGORA_PRODUCTION_ORDER_SELECT;

// ?1 order id -> the ProductionOrder header. Passed on.
inline constexpr const char* query_production_order_row = LEDGORA_PRODUCTION_ORDER_SELECT " WHERE o.id = ?1";

// ?1 order id -> i64. Passed on.
inline constexpr const char* query_production_line_count =
    "SELECT COUNT(*) FROM production_order_lines WHERE order_id = ?1";

// All rows. ?1 order id -> read_record<ProductionOrderLine>. Passed on.
inline constexpr const char* next_production_line_row =
    "SELECT l.id, l.component_item_id, COALESCE(i.name, 'Component'), l.qty_per_unit, "
    "l.scrap_pct, l.qty_required, COALESCE(l.qty_issued, 0) FROM production_order_lines l LEFT "
    "JOIN items i ON i.id = l.component_item_id WHERE l.order_id = ?1 ORDER BY l.sort_order ASC, "
    "lower(i.name) ASC";

// ?1 component item id -> f64 stock. Passed on.
inline constexpr const char* query_production_item_stock =
    "SELECT COALESCE(stock_qty, 0) FROM items WHERE id = ?1";

// ?1 order id, ?2 component item id -> f64 already issued. Any failure: 0.
inline constexpr const char* query_issue_component_issued_qty =
    "SELECT COALESCE(qty_issued, 0) FROM production_order_lines WHERE order_id = ?1 AND "
    "component_item_id = ?2";

// The same for scanning. Any failure: 0.
inline constexpr const char* query_scan_component_issued_qty = query_issue_component_issued_qty;

// ?1 order id, ?2 component item id -> i64. Passed on.
inline constexpr const char* query_production_component_line_count =
    "SELECT COUNT(*) FROM production_order_lines WHERE order_id = ?1 AND component_item_id = ?2";

// ?1 order id -> production_lines_pending_from_row: (lines not fully issued, all lines). Passed on.
inline constexpr const char* query_production_lines_pending =
    "SELECT SUM(CASE WHEN COALESCE(qty_issued, 0) + 1e-9 < qty_required THEN 1 ELSE 0 END), "
    "COUNT(*) FROM production_order_lines WHERE order_id = ?1";

// ?1 godown id -> i64. Passed on.
inline constexpr const char* query_production_godown_count = "SELECT COUNT(*) FROM godowns WHERE id = ?1";

// ?1 finished item id -> text kind ("fg" when NULL). Any failure: NotFound "finished good not found".
inline constexpr const char* query_production_item_kind =
    "SELECT lower(trim(COALESCE(item_kind, 'fg'))) FROM items WHERE id = ?1";

// All rows. ?1 finished item id -> (text name, i64 sort_order, optional text work_center_id). Passed
// on.
inline constexpr const char* next_bom_operation_to_copy_row =
    "SELECT name, sort_order, work_center_id FROM bom_operations WHERE finished_item_id = ?1 AND "
    "IFNULL(deleted_at, '') = '' ORDER BY sort_order ASC, lower(name) ASC";

// ?1 operation id -> (text order id, text operation status). Passed on.
inline constexpr const char* query_start_operation_state =
    "SELECT o.id, op.status FROM production_order_operations op JOIN production_orders o ON o.id "
    "= op.order_id WHERE op.id = ?1";

// The same for completing. Passed on.
inline constexpr const char* query_complete_operation_state = query_start_operation_state;

// ?1 order id -> text status. Passed on.
inline constexpr const char* query_start_operation_mo_status =
    "SELECT status FROM production_orders WHERE id = ?1";

// ?1 order id -> text status. Passed on.
inline constexpr const char* query_complete_operation_mo_status = query_start_operation_mo_status;

// ?1 order id -> text status. Passed on.
inline constexpr const char* query_cancel_mo_status = query_start_operation_mo_status;

// ?1 scanned barcode -> (text item id, text name). No row: absent.
inline constexpr const char* query_scan_item_by_barcode =
    "SELECT id, name FROM items WHERE barcode = ?1 LIMIT 1";

// No parameters -> i64. Passed on.
inline constexpr const char* query_open_mo_count =
    "SELECT COUNT(*) FROM production_orders WHERE status IN ('draft', 'in_progress')";

// No parameters -> i64. Passed on.
inline constexpr const char* query_in_progress_mo_count =
    "SELECT COUNT(*) FROM production_orders WHERE status = 'in_progress'";

// ?1 the current UTC date "YYYY-MM-DD" -> f64. Passed on.
inline constexpr const char* query_today_produced_qty =
    "SELECT COALESCE(SUM(qty_produced), 0) FROM production_orders WHERE status = 'completed' AND "
    "substr(COALESCE(completed_at, ''), 1, 10) = ?1";

// All rows, at most 20 -> read_record<LowRawItem>. Passed on.
inline constexpr const char* next_low_raw_item_row =
    "SELECT id, name, sku, COALESCE(stock_qty, 0), low_stock_alert FROM items WHERE is_active = 1 "
    "AND lower(trim(COALESCE(item_kind, 'raw'))) IN ('raw', 'semi') AND low_stock_alert IS NOT "
    "NULL AND COALESCE(stock_qty, 0) <= low_stock_alert ORDER BY lower(name) LIMIT 20";

// ?1 finished item id -> text kind. Any failure: NotFound "finished good not found".
inline constexpr const char* query_bom_finished_kind = query_production_item_kind;

// ?1 component item id -> text kind ("raw" when NULL). Any failure: NotFound "component not found".
inline constexpr const char* query_bom_component_kind =
    "SELECT lower(trim(COALESCE(item_kind, 'raw'))) FROM items WHERE id = ?1";

// ?1 finished item id, ?2 component item id -> text id of the live line. No row: absent.
inline constexpr const char* query_existing_bom_line_id =
    "SELECT id FROM bom_lines WHERE finished_item_id = ?1 AND component_item_id = ?2 AND "
    "IFNULL(deleted_at, '') = ''";

// All rows. ?1 finished item id -> read_record<BomLine>. Passed on.
inline constexpr const char* next_bom_line_row =
    "SELECT b.id, b.finished_item_id, b.component_item_id, COALESCE(c.name, 'Component'), "
    "lower(trim(COALESCE(c.item_kind, 'raw'))), u.name, b.qty, b.scrap_pct, b.sort_order, b.notes "
    "FROM bom_lines b LEFT JOIN items c ON c.id = b.component_item_id LEFT JOIN item_units u ON "
    "u.id = c.unit_id WHERE b.finished_item_id = ?1 AND IFNULL(b.deleted_at, '') = '' ORDER BY "
    "b.sort_order ASC, lower(c.name) ASC";

// ?1 finished item id -> i64. Passed on.
inline constexpr const char* query_bom_costing_item_count = "SELECT COUNT(*) FROM items WHERE id = ?1";

// ?1 finished item id -> f64. No row: 0; a NULL fails.
inline constexpr const char* query_bom_labour_per_unit =
    "SELECT labour_per_unit FROM bom_costing WHERE finished_item_id = ?1";

// ?1 finished item id -> f64. No row: 0; a NULL fails.
inline constexpr const char* query_bom_overhead_per_unit =
    "SELECT overhead_per_unit FROM bom_costing WHERE finished_item_id = ?1";

// All rows. ?1 item id -> (text component id, text name, f64 qty, f64 scrap %, i64 sort order, f64
// purchase price, text kind). Passed on.
inline constexpr const char* next_bom_costing_component_row =
    "SELECT b.component_item_id, COALESCE(c.name, 'Component'), b.qty, b.scrap_pct, b.sort_order, "
    "COALESCE(c.purchase_price, 0), lower(trim(COALESCE(c.item_kind, 'raw'))) FROM bom_lines b "
    "LEFT JOIN items c ON c.id = b.component_item_id WHERE b.finished_item_id = ?1 AND "
    "IFNULL(b.deleted_at, '') = '' ORDER BY b.sort_order ASC, lower(c.name) ASC";

// ?1 item id of a semi-finished component -> i64 live BOM lines. Passed on.
inline constexpr const char* query_bom_line_count_for_costing =
    "SELECT COUNT(*) FROM bom_lines WHERE finished_item_id = ?1 AND IFNULL(deleted_at, '') = ''";

// The same for the nested labour and overhead. Passed on.
inline constexpr const char* query_bom_line_count_for_explode = query_bom_line_count_for_costing;

// All rows. ?1 item id -> (text component id, f64 qty, f64 scrap %, text kind). Passed on.
inline constexpr const char* next_bom_explode_row =
    "SELECT b.component_item_id, b.qty, b.scrap_pct, lower(trim(COALESCE(c.item_kind, 'raw'))) "
    "FROM bom_lines b LEFT JOIN items c ON c.id = b.component_item_id WHERE b.finished_item_id = "
    "?1 AND IFNULL(b.deleted_at, '') = ''";

// ?1 job id -> text status. Passed on.
inline constexpr const char* query_send_job_status = "SELECT status FROM job_work_orders WHERE id = ?1";

// ?1 job id -> text status. Passed on.
inline constexpr const char* query_receive_job_status = query_send_job_status;

// ?1 job id -> text status. Passed on.
inline constexpr const char* query_cancel_job_status = query_send_job_status;

// ?1 job id -> text job number. Passed on.
inline constexpr const char* query_send_job_number = "SELECT job_number FROM job_work_orders WHERE id = ?1";

// ?1 job id -> text job number. Passed on.
inline constexpr const char* query_receive_job_number = query_send_job_number;

// ?1 item id -> f64 stock. Passed on.
inline constexpr const char* query_job_work_item_stock = query_production_item_stock;

// ?1 party id -> i64. Passed on.
inline constexpr const char* query_job_work_party_count = "SELECT COUNT(*) FROM parties WHERE id = ?1";

// ?1 line id, ?2 job id -> text, the line's item id. No row: absent.
inline constexpr const char* query_receive_job_line_item =
    "SELECT item_id FROM job_work_lines WHERE id = ?1 AND job_id = ?2";

// All rows. ?1 job id -> read_record<JobWorkLine>. Passed on.
inline constexpr const char* next_job_work_line_row =
    "SELECT l.id, l.item_id, COALESCE(i.name, 'Item'), i.sku, l.qty_sent, l.qty_received FROM "
    "job_work_lines l LEFT JOIN items i ON i.id = l.item_id WHERE l.job_id = ?1 ORDER BY "
    "l.sort_order ASC, lower(i.name) ASC";

// ?1 work centre id -> read_record<WorkCenter>. Any failure: NotFound "work center not found".
inline constexpr const char* query_work_center_fields =
    "SELECT id, name, notes, is_active FROM work_centers WHERE id = ?1";

// ?1 order id -> i64. Passed on.
inline constexpr const char* query_schedule_order_count =
    "SELECT COUNT(*) FROM production_orders WHERE id = ?1";

// ?1 work centre id -> i64. Passed on.
inline constexpr const char* query_schedule_work_center_count =
    "SELECT COUNT(*) FROM work_centers WHERE id = ?1";

// ?1 entry id -> text. No row: absent.
inline constexpr const char* query_schedule_entry_id = "SELECT id FROM schedule_entries WHERE id = ?1";

// All rows. ?1 first day, ?2 last day -> read_record<ScheduleEntry> of the live entries overlapping
// the range. Passed on.
inline constexpr const char* next_schedule_entry_row =
    "SELECT e.id, e.title, e.order_id, o.order_number, e.work_center_id, w.name, e.operation_id, "
    "e.start_date, e.end_date, e.planned_minutes, e.notes, e.created_at, e.updated_at FROM "
    "schedule_entries e LEFT JOIN production_orders o ON o.id = e.order_id LEFT JOIN work_centers "
    "w ON w.id = e.work_center_id WHERE IFNULL(e.deleted_at, '') = '' AND e.start_date <= ?2 AND "
    "e.end_date >= ?1 ORDER BY e.start_date ASC, lower(e.title) ASC";

// ?1 work centre id -> text name. Any failure: NotFound "work center not found".
inline constexpr const char* query_capacity_work_center_name = "SELECT name FROM work_centers WHERE id = ?1";

// All rows -> (text id, text number, text finished item id, f64 planned qty, text order date, text
// item name). Passed on.
inline constexpr const char* next_open_mo_row =
    "SELECT o.id, o.order_number, o.finished_item_id, o.qty_planned, o.order_date, i.name FROM "
    "production_orders o JOIN items i ON i.id = o.finished_item_id WHERE o.status IN ('draft', "
    "'in_progress') ORDER BY o.order_date ASC, o.created_at ASC";

// ?1 order id -> i64 live entries. Passed on.
inline constexpr const char* query_order_schedule_entry_count =
    "SELECT COUNT(*) FROM schedule_entries WHERE order_id = ?1 AND IFNULL(deleted_at, '') = ''";

// ?1 work centre id -> f64 hours. Any failure: 8.
inline constexpr const char* query_work_center_hours_per_day =
    "SELECT COALESCE(hours_per_day, 8) FROM work_center_capacities WHERE work_center_id = ?1";

// All rows -> (text work centre id, text name, f64 hours per day). Passed on.
inline constexpr const char* next_capacity_row_for_report =
    "SELECT w.id, w.name, COALESCE(c.hours_per_day, 8) FROM work_centers w LEFT JOIN "
    "work_center_capacities c ON c.work_center_id = w.id WHERE w.is_active = 1 ORDER BY "
    "lower(w.name) ASC";

// Manufacturing sample. No parameters -> i64, items with SKU "CAB-STD" (the sample is written only while
// 0). Passed on.
inline constexpr const char* seed_manufacturing_marker_count = "SELECT COUNT(*) FROM items WHERE sku = 'CAB-STD'";

// Manufacturing sample. ?1 id, ?2 finished item, ?3 component, ?4 quantity, ?5 scrap %, ?6 order, ?7
// now. Passed on.
inline constexpr const char* seed_insert_bom_line =
    "INSERT INTO bom_lines (id, finished_item_id, component_item_id, qty, scrap_pct, sort_order, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)";

// Manufacturing sample. ?1 finished item, ?2 labour per unit, ?3 overhead per unit, ?4 now. Passed on.
inline constexpr const char* seed_insert_bom_costing =
    "INSERT INTO bom_costing (finished_item_id, labour_per_unit, overhead_per_unit, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?4)";

// Manufacturing sample. ?1 id, ?2 name, ?3 notes, ?4 now; active. Passed on.
inline constexpr const char* seed_insert_work_center =
    "INSERT INTO work_centers (id, name, notes, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, 1, ?4, ?4)";

// Manufacturing sample. ?1 id, ?2 finished item, ?3 name, ?4 order, ?5 minutes, ?6 work centre, ?7 now.
// Passed on.
inline constexpr const char* seed_insert_bom_operation =
    "INSERT INTO bom_operations (id, finished_item_id, name, sort_order, estimated_minutes, work_center_id, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)";

// Manufacturing sample. ?1 id, ?2 finished item, ?3 godown, ?4 date, ?5 worker, ?6 now; order MO-0001 of
// 10, draft, with its standard costs. Passed on.
inline constexpr const char* seed_insert_production_order =
    "INSERT INTO production_orders (id, order_number, finished_item_id, qty_planned, qty_produced, godown_id, status, "
    "order_date, notes, worker_name, labour_cost, overhead_cost, material_cost, std_material_cost, std_labour_cost, "
    "std_overhead_cost, created_at, updated_at) VALUES (?1, 'MO-0001', ?2, 10, 0, ?3, 'draft', ?4, "
    "'Sample manufacturing order', ?5, 1200, 600, 0, 11042, 1200, 600, ?6, ?6)";

// Manufacturing sample. ?1 id, ?2 order, ?3 name, ?4 order of the step, ?5 worker, ?6 work centre;
// pending. Passed on.
inline constexpr const char* seed_insert_order_operation =
    "INSERT INTO production_order_operations (id, order_id, name, sort_order, status, worker_name, work_center_id) "
    "VALUES (?1, ?2, ?3, ?4, 'pending', ?5, ?6)";

// Manufacturing sample. ?1 id, ?2 party, ?3 notes, ?4 now; job JW-0001, draft, charge 2500. Passed on.
inline constexpr const char* seed_insert_job_work =
    "INSERT INTO job_work_orders (id, job_number, party_id, status, processing_charge, notes, created_at, updated_at) "
    "VALUES (?1, 'JW-0001', ?2, 'draft', 2500, ?3, ?4, ?4)";

// Manufacturing sample. ?1 id, ?2 job, ?3 item; 20 sent, none received. Passed on.
inline constexpr const char* seed_insert_job_work_line =
    "INSERT INTO job_work_lines (id, job_id, item_id, qty_sent, qty_received, sort_order) VALUES (?1, ?2, ?3, 20, 0, 0)";

// Every statement above, for the test that prepares them all.
inline constexpr const char* const manufacturing_queries[] = {
    production_order_select, query_production_order_row, query_production_line_count, next_production_line_row,
    query_production_item_stock, query_issue_component_issued_qty, query_scan_component_issued_qty,
    query_production_component_line_count, query_production_lines_pending, query_production_godown_count,
    query_production_item_kind, next_bom_operation_to_copy_row, query_start_operation_state,
    query_complete_operation_state, query_start_operation_mo_status, query_complete_operation_mo_status,
    query_cancel_mo_status, query_scan_item_by_barcode, query_open_mo_count, query_in_progress_mo_count,
    query_today_produced_qty, next_low_raw_item_row, query_bom_finished_kind, query_bom_component_kind,
    query_existing_bom_line_id, next_bom_line_row, query_bom_costing_item_count, query_bom_labour_per_unit,
    query_bom_overhead_per_unit, next_bom_costing_component_row, query_bom_line_count_for_costing,
    query_bom_line_count_for_explode, next_bom_explode_row, query_send_job_status, query_receive_job_status,
    query_cancel_job_status, query_send_job_number, query_receive_job_number, query_job_work_item_stock,
    query_job_work_party_count, query_receive_job_line_item, next_job_work_line_row, query_work_center_fields,
    query_schedule_order_count, query_schedule_work_center_count, query_schedule_entry_id,
    next_schedule_entry_row, query_capacity_work_center_name, next_open_mo_row,
    query_order_schedule_entry_count, query_work_center_hours_per_day, next_capacity_row_for_report,
    seed_manufacturing_marker_count, seed_insert_bom_line, seed_insert_bom_costing, seed_insert_work_center,
    seed_insert_bom_operation, seed_insert_production_order, seed_insert_order_operation, seed_insert_job_work,
    seed_insert_job_work_line
};

}  // namespace ledgora::sql

#undef LEDGORA_PRODUCTION_ORDER_SELECT

namespace ledgora {

// (lines not yet fully issued, all lines); the first column is a SUM that
// is NULL for an order without lines and then reads 0.
Result<std::pair<int64_t, int64_t>> production_lines_pending_from_row(const db::Row& row);

// The job number for the note of the movements a send writes. Passed on.
Result<std::string> query_send_job_number(db::Connection& conn, const std::string& job_id);

// The live BOM line of a finished item and component; a missing row is the
// normal case and answers absent, every other failure is passed on.
Result<std::optional<std::string>> query_existing_bom_line_id(db::Connection& conn,
                                                              const std::string& finished_item_id,
                                                              const std::string& component_item_id);

}  // namespace ledgora
