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

// --- The commands' statements ------------------------------------------------

// No parameters -> text, the business type trimmed and lower-cased. Any failure: the module's refusal.
inline constexpr const char* query_mfg_business_type =
    "SELECT lower(trim(COALESCE(business_type, ''))) FROM business_profile WHERE id = 1";

// ?1 id, ?2 item, ?3 godown or NULL, ?4 change, ?5 reason, ?6 ref, ?7 note, ?8 now. Passed on.
inline constexpr const char* insert_mfg_stock_movement =
    "INSERT INTO stock_movements (id, item_id, godown_id, change_qty, reason, ref_id, note, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)";

// ?1 line id -> text, the stored finished good. No row: absent.
inline constexpr const char* query_bom_line_finished_item = "SELECT finished_item_id FROM bom_lines WHERE id = ?1";

// ?1 id, ?2 component, ?3 qty, ?4 scrap %, ?5 sort order, ?6 notes, ?7 now. Passed on.
inline constexpr const char* update_bom_line =
    "UPDATE bom_lines SET component_item_id = ?2, qty = ?3, scrap_pct = ?4, sort_order = ?5, notes = ?6, "
    "updated_at = ?7, sync_id = NULL WHERE id = ?1";

// ?1 id, ?2 finished item, ?3 component, ?4 qty, ?5 scrap %, ?6 sort order, ?7 notes, ?8 now. Passed on.
inline constexpr const char* insert_bom_line =
    "INSERT INTO bom_lines (id, finished_item_id, component_item_id, qty, scrap_pct, sort_order, notes, created_at, "
    "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)";

// ?1 line id, live or not -> read_record<BomLine>. Any failure: NotFound "BOM line not found".
inline constexpr const char* query_bom_line_by_id =
    "SELECT b.id, b.finished_item_id, b.component_item_id, COALESCE(c.name, 'Component'), "
    "lower(trim(COALESCE(c.item_kind, 'raw'))), u.name, b.qty, b.scrap_pct, b.sort_order, b.notes "
    "FROM bom_lines b LEFT JOIN items c ON c.id = b.component_item_id LEFT JOIN item_units u ON "
    "u.id = c.unit_id WHERE b.id = ?1";

// ?1 id, ?2 now. Passed on.
inline constexpr const char* soft_delete_bom_line =
    "UPDATE bom_lines SET deleted_at = ?2, updated_at = ?2, sync_id = NULL WHERE id = ?1";

// All rows -> read_record<BomSummary>. Passed on.
inline constexpr const char* next_bom_summary_list_row =
    "SELECT i.id, i.name, i.sku, (SELECT COUNT(*) FROM bom_lines b WHERE b.finished_item_id = i.id AND "
    "IFNULL(b.deleted_at, '') = '') FROM items i WHERE i.is_active = 1 AND "
    "lower(trim(COALESCE(i.item_kind, 'fg'))) IN ('fg', 'semi') ORDER BY lower(i.name) ASC";

// ?1 id, ?2 name, ?3 sort order, ?4 minutes, ?5 work centre, ?6 now. Passed on.
inline constexpr const char* update_bom_operation =
    "UPDATE bom_operations SET name = ?2, sort_order = ?3, estimated_minutes = ?4, work_center_id = ?5, "
    "updated_at = ?6, sync_id = NULL WHERE id = ?1";

// ?1 id, ?2 finished item, ?3 name, ?4 sort order, ?5 minutes, ?6 work centre, ?7 now. Passed on.
inline constexpr const char* insert_bom_operation =
    "INSERT INTO bom_operations (id, finished_item_id, name, sort_order, estimated_minutes, work_center_id, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)";

// ?1 operation id, live or not -> next_bom_operation_row. Any failure: NotFound "operation not found".
inline constexpr const char* query_bom_operation_by_id =
    "SELECT o.id, o.finished_item_id, o.name, o.sort_order, o.estimated_minutes, o.work_center_id, w.name FROM "
    "bom_operations o LEFT JOIN work_centers w ON w.id = o.work_center_id WHERE o.id = ?1";

// All rows. ?1 finished item id -> next_bom_operation_row. Passed on.
inline constexpr const char* next_bom_operation_list_row =
    "SELECT o.id, o.finished_item_id, o.name, o.sort_order, o.estimated_minutes, o.work_center_id, w.name FROM "
    "bom_operations o LEFT JOIN work_centers w ON w.id = o.work_center_id WHERE o.finished_item_id = ?1 AND "
    "IFNULL(o.deleted_at, '') = '' ORDER BY o.sort_order ASC, lower(o.name) ASC";

// ?1 id, ?2 now. Passed on.
inline constexpr const char* soft_delete_bom_operation =
    "UPDATE bom_operations SET deleted_at = ?2, updated_at = ?2, sync_id = NULL WHERE id = ?1";

// ?1 finished item, ?2 labour, ?3 overhead, ?4 now; an existing row keeps created_at. Passed on.
inline constexpr const char* upsert_bom_costing =
    "INSERT INTO bom_costing (finished_item_id, labour_per_unit, overhead_per_unit, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT(finished_item_id) DO UPDATE SET labour_per_unit = "
    "excluded.labour_per_unit, overhead_per_unit = excluded.overhead_per_unit, updated_at = excluded.updated_at, "
    "sync_id = NULL";

// ?1 id, ?2 name, ?3 notes, ?4 active, ?5 now. Passed on.
inline constexpr const char* update_work_center =
    "UPDATE work_centers SET name = ?2, notes = ?3, is_active = ?4, updated_at = ?5, sync_id = NULL WHERE id = ?1";

// ?1 id, ?2 name, ?3 notes, ?4 active, ?5 now. Passed on.
inline constexpr const char* insert_work_center =
    "INSERT INTO work_centers (id, name, notes, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5)";

// ?1 work centre id, ?2 now; deleted operations included. Passed on.
inline constexpr const char* clear_bom_operation_work_center =
    "UPDATE bom_operations SET work_center_id = NULL, updated_at = ?2, sync_id = NULL WHERE work_center_id = ?1";

// ?1 work centre id; capacities and schedule links go with it by the foreign keys. Passed on.
inline constexpr const char* delete_work_center = "DELETE FROM work_centers WHERE id = ?1";

// All rows -> next_work_center_row. Passed on.
inline constexpr const char* next_work_center_list_row =
    "SELECT id, name, notes, is_active FROM work_centers ORDER BY lower(name)";

// No parameters -> i64, every order. Passed on.
inline constexpr const char* query_production_order_count = "SELECT COUNT(*) FROM production_orders";

// ?1 id, ?2 number, ?3 finished item, ?4 planned, ?5 godown, ?6 date, ?7 notes, ?8 worker, ?9 labour,
// ?10 overhead, ?11 std material, ?12 std labour, ?13 std overhead, ?14 now. Passed on.
inline constexpr const char* insert_production_order =
    "INSERT INTO production_orders (id, order_number, finished_item_id, qty_planned, qty_produced, godown_id, "
    "status, order_date, completed_at, notes, worker_name, labour_cost, overhead_cost, material_cost, "
    "std_material_cost, std_labour_cost, std_overhead_cost, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 0, ?5, "
    "'draft', ?6, NULL, ?7, ?8, ?9, ?10, 0, ?11, ?12, ?13, ?14, ?14)";

// ?1 id, ?2 order, ?3 name, ?4 sort order, ?5 worker, ?6 work centre; pending. Passed on.
inline constexpr const char* insert_production_order_operation =
    "INSERT INTO production_order_operations (id, order_id, name, sort_order, status, started_at, completed_at, "
    "worker_name, work_center_id) VALUES (?1, ?2, ?3, ?4, 'pending', NULL, NULL, ?5, ?6)";

// All rows. ?1 order id -> next_production_operation_row. Passed on.
inline constexpr const char* next_production_order_operation_row =
    "SELECT op.id, op.name, op.sort_order, op.status, op.started_at, op.completed_at, op.worker_name, "
    "op.work_center_id, w.name FROM production_order_operations op LEFT JOIN work_centers w ON w.id = "
    "op.work_center_id WHERE op.order_id = ?1 ORDER BY op.sort_order ASC, lower(op.name) ASC";

// All rows -> next_production_order_row, latest order date first. Passed on.
inline constexpr const char* next_production_order_list_row =
    LEDGORA_PRODUCTION_ORDER_SELECT " ORDER BY o.order_date DESC, o.created_at DESC";

// All rows, at most 15 -> next_production_order_row, the earliest open orders. Passed on.
inline constexpr const char* next_dashboard_open_order_row =
    LEDGORA_PRODUCTION_ORDER_SELECT
    " WHERE o.status IN ('draft', 'in_progress') ORDER BY o.order_date ASC, o.created_at ASC LIMIT 15";

// ?1 order id, ?2 now: a draft becomes in progress; every order is stamped. Passed on.
inline constexpr const char* mark_production_order_in_progress =
    "UPDATE production_orders SET status = CASE WHEN status = 'draft' THEN 'in_progress' ELSE status END, "
    "updated_at = ?2, sync_id = NULL WHERE id = ?1";

// ?1 order id, ?2 now; an earlier issue time stays. Passed on.
inline constexpr const char* mark_production_materials_issued =
    "UPDATE production_orders SET materials_issued = 1, materials_issued_at = COALESCE(materials_issued_at, ?2), "
    "updated_at = ?2, sync_id = NULL WHERE id = ?1";

// ?1 order id, ?2 component, ?3 qty issued and required, ?4 qty per unit. Passed on (rows changed).
inline constexpr const char* update_production_line_issued =
    "UPDATE production_order_lines SET qty_issued = ?3, qty_required = ?3, qty_per_unit = ?4, scrap_pct = 0 WHERE "
    "order_id = ?1 AND component_item_id = ?2";

// ?1 id, ?2 order, ?3 component, ?4 qty per unit, ?5 required, ?6 sort order, ?7 issued. Passed on.
inline constexpr const char* insert_production_line =
    "INSERT INTO production_order_lines (id, order_id, component_item_id, qty_per_unit, scrap_pct, qty_required, "
    "sort_order, qty_issued) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?7)";

// ?1 order id, ?2 now, ?3 material cost. Passed on.
inline constexpr const char* update_production_order_issued =
    "UPDATE production_orders SET materials_issued = 1, materials_issued_at = ?2, material_cost = ?3, updated_at = "
    "?2, sync_id = NULL WHERE id = ?1";

// ?1 order id, ?2 now: every open operation completed, its times kept when set. Passed on.
inline constexpr const char* complete_open_production_operations =
    "UPDATE production_order_operations SET status = 'completed', started_at = COALESCE(started_at, ?2), "
    "completed_at = COALESCE(completed_at, ?2) WHERE order_id = ?1 AND status <> 'completed'";

// ?1 order id, ?2 good qty, ?3 rejected, ?4 QC notes, ?5 now. Passed on.
inline constexpr const char* update_production_order_received =
    "UPDATE production_orders SET status = 'completed', qty_produced = ?2, qty_rejected = ?3, qc_notes = ?4, "
    "completed_at = ?5, updated_at = ?5, sync_id = NULL WHERE id = ?1";

// All rows. ?1 order id -> next_issued_component_row. Passed on.
inline constexpr const char* next_production_issued_line_row =
    "SELECT component_item_id, COALESCE(qty_issued, 0) FROM production_order_lines WHERE order_id = ?1 ORDER BY "
    "sort_order ASC, id ASC";

// ?1 order id. Passed on.
inline constexpr const char* delete_production_order_lines = "DELETE FROM production_order_lines WHERE order_id = ?1";

// ?1 order id, ?2 now. Passed on.
inline constexpr const char* reset_production_order_materials =
    "UPDATE production_orders SET materials_issued = 0, materials_issued_at = NULL, material_cost = 0, "
    "updated_at = ?2, sync_id = NULL WHERE id = ?1";

// ?1 order id, ?2 now. Passed on.
inline constexpr const char* cancel_production_order =
    "UPDATE production_orders SET status = 'cancelled', updated_at = ?2, sync_id = NULL WHERE id = ?1";

// ?1 operation id, ?2 now, ?3 worker or NULL (keeps the stored one). Passed on.
inline constexpr const char* start_production_operation =
    "UPDATE production_order_operations SET status = 'started', started_at = ?2, worker_name = COALESCE(?3, "
    "worker_name) WHERE id = ?1";

// ?1 operation id, ?2 now, ?3 worker or NULL. Passed on.
inline constexpr const char* complete_production_operation =
    "UPDATE production_order_operations SET status = 'completed', started_at = COALESCE(started_at, ?2), "
    "completed_at = ?2, worker_name = COALESCE(?3, worker_name) WHERE id = ?1";

// ?1 order id, ?2 now. Passed on.
inline constexpr const char* set_production_order_in_progress =
    "UPDATE production_orders SET status = 'in_progress', updated_at = ?2, sync_id = NULL WHERE id = ?1";

// ?1 order id, ?2 now. Passed on.
inline constexpr const char* touch_production_order =
    "UPDATE production_orders SET updated_at = ?2, sync_id = NULL WHERE id = ?1";

// ?1 order id, ?2 cost to add, ?3 now. Passed on.
inline constexpr const char* add_production_material_cost =
    "UPDATE production_orders SET material_cost = COALESCE(material_cost, 0) + ?2, updated_at = ?3, sync_id = NULL "
    "WHERE id = ?1";

// All rows -> next_shop_floor_operation_row: started first, then pending, then the rest. Passed on.
inline constexpr const char* next_shop_floor_list_row =
    "SELECT op.id, op.order_id, o.order_number, i.name, op.name, op.sort_order, op.status, op.work_center_id, "
    "w.name, op.worker_name FROM production_order_operations op JOIN production_orders o ON o.id = op.order_id "
    "JOIN items i ON i.id = o.finished_item_id LEFT JOIN work_centers w ON w.id = op.work_center_id WHERE o.status "
    "IN ('draft', 'in_progress') ORDER BY CASE op.status WHEN 'started' THEN 0 WHEN 'pending' THEN 1 ELSE 2 END, "
    "o.order_date ASC, op.sort_order ASC, lower(op.name) ASC";

// No parameters -> i64, every job. Passed on.
inline constexpr const char* query_job_work_count = "SELECT COUNT(*) FROM job_work_orders";

// ?1 id, ?2 number, ?3 party, ?4 notes, ?5 now; a draft. Passed on.
inline constexpr const char* insert_job_work_order =
    "INSERT INTO job_work_orders (id, job_number, party_id, status, sent_date, received_date, processing_charge, "
    "notes, created_at, updated_at) VALUES (?1, ?2, ?3, 'draft', NULL, NULL, 0, ?4, ?5, ?5)";

// ?1 id, ?2 job, ?3 item, ?4 qty sent, ?5 sort order. Passed on.
inline constexpr const char* insert_job_work_line =
    "INSERT INTO job_work_lines (id, job_id, item_id, qty_sent, qty_received, sort_order) VALUES (?1, ?2, ?3, ?4, 0, "
    "?5)";

// ?1 job id -> read_record<JobWorkOrder> without lines. Passed on.
inline constexpr const char* query_job_work_order_header =
    "SELECT j.id, j.job_number, j.party_id, COALESCE(p.name, 'Vendor'), j.status, j.sent_date, j.received_date, "
    "COALESCE(j.processing_charge, 0), j.notes, j.created_at FROM job_work_orders j LEFT JOIN parties p ON p.id = "
    "j.party_id WHERE j.id = ?1";

// All rows -> next_job_work_order_id_row, newest first. Passed on.
inline constexpr const char* next_job_work_order_list_id = "SELECT id FROM job_work_orders ORDER BY created_at DESC";

// ?1 job id, ?2 today (UTC), ?3 now. Passed on.
inline constexpr const char* update_job_work_sent =
    "UPDATE job_work_orders SET status = 'sent', sent_date = ?2, updated_at = ?3, sync_id = NULL WHERE id = ?1";

// ?1 line id, ?2 qty received. Passed on.
inline constexpr const char* update_job_work_line_received =
    "UPDATE job_work_lines SET qty_received = ?2 WHERE id = ?1";

// ?1 job id, ?2 received date, ?3 charge, ?4 now. Passed on.
inline constexpr const char* update_job_work_received =
    "UPDATE job_work_orders SET status = 'received', received_date = ?2, processing_charge = ?3, updated_at = ?4, "
    "sync_id = NULL WHERE id = ?1";

// ?1 job id, ?2 now. Passed on.
inline constexpr const char* update_job_work_cancelled =
    "UPDATE job_work_orders SET status = 'cancelled', updated_at = ?2, sync_id = NULL WHERE id = ?1";

// ?1 entry id, live only -> read_record<ScheduleEntry>. Any failure: NotFound "schedule entry not found".
inline constexpr const char* query_schedule_entry_by_id =
    "SELECT e.id, e.title, e.order_id, o.order_number, e.work_center_id, w.name, e.operation_id, "
    "e.start_date, e.end_date, e.planned_minutes, e.notes, e.created_at, e.updated_at FROM "
    "schedule_entries e LEFT JOIN production_orders o ON o.id = e.order_id LEFT JOIN work_centers "
    "w ON w.id = e.work_center_id WHERE e.id = ?1 AND IFNULL(e.deleted_at, '') = ''";

// ?1 id, ?2 title, ?3 order, ?4 work centre, ?5 operation, ?6 start, ?7 end, ?8 minutes, ?9 notes, ?10 now;
// a deleted entry comes back. Passed on.
inline constexpr const char* update_schedule_entry =
    "UPDATE schedule_entries SET title = ?2, order_id = ?3, work_center_id = ?4, operation_id = ?5, start_date = ?6, "
    "end_date = ?7, planned_minutes = ?8, notes = ?9, updated_at = ?10, sync_id = NULL, deleted_at = NULL WHERE id = "
    "?1";

// The same parameters. Passed on.
inline constexpr const char* insert_schedule_entry =
    "INSERT INTO schedule_entries (id, title, order_id, work_center_id, operation_id, start_date, end_date, "
    "planned_minutes, notes, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)";

// ?1 id, ?2 now; live rows only. Passed on (rows changed).
inline constexpr const char* soft_delete_schedule_entry =
    "UPDATE schedule_entries SET deleted_at = ?2, updated_at = ?2, sync_id = NULL WHERE id = ?1 AND "
    "IFNULL(deleted_at, '') = ''";

// ?1 work centre, ?2 hours, ?3 now; an existing row keeps created_at. Passed on.
inline constexpr const char* upsert_work_center_capacity =
    "INSERT INTO work_center_capacities (work_center_id, hours_per_day, created_at, updated_at) VALUES (?1, ?2, ?3, "
    "?3) ON CONFLICT(work_center_id) DO UPDATE SET hours_per_day = excluded.hours_per_day, updated_at = "
    "excluded.updated_at, sync_id = NULL";

// All rows. ?1 finished item id -> next_mo_bom_operation_row. Passed on.
inline constexpr const char* next_suggest_bom_operation_row =
    "SELECT id, name, sort_order, COALESCE(estimated_minutes, 0), work_center_id FROM bom_operations WHERE "
    "finished_item_id = ?1 AND IFNULL(deleted_at, '') = '' ORDER BY sort_order ASC, lower(name) ASC";

// All rows. ?1 first day, ?2 last day (canonical YYYY-MM-DD) -> next_schedule_load_row. Passed on.
inline constexpr const char* next_schedule_load_entry_row =
    "SELECT work_center_id, start_date, end_date, planned_minutes FROM schedule_entries WHERE IFNULL(deleted_at, '') "
    "= '' AND work_center_id IS NOT NULL AND start_date <= ?2 AND end_date >= ?1";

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
    seed_insert_job_work_line, query_mfg_business_type, insert_mfg_stock_movement,
    query_bom_line_finished_item, update_bom_line, insert_bom_line, query_bom_line_by_id, soft_delete_bom_line,
    next_bom_summary_list_row, update_bom_operation, insert_bom_operation, query_bom_operation_by_id,
    next_bom_operation_list_row, soft_delete_bom_operation, upsert_bom_costing, update_work_center,
    insert_work_center, clear_bom_operation_work_center, delete_work_center, next_work_center_list_row,
    query_production_order_count, insert_production_order, insert_production_order_operation,
    next_production_order_operation_row, next_production_order_list_row, next_dashboard_open_order_row,
    mark_production_order_in_progress, mark_production_materials_issued, update_production_line_issued,
    insert_production_line, update_production_order_issued, complete_open_production_operations,
    update_production_order_received, next_production_issued_line_row, delete_production_order_lines,
    reset_production_order_materials, cancel_production_order, start_production_operation,
    complete_production_operation, set_production_order_in_progress, touch_production_order,
    add_production_material_cost, next_shop_floor_list_row, query_job_work_count, insert_job_work_order,
    insert_job_work_line, query_job_work_order_header, next_job_work_order_list_id, update_job_work_sent,
    update_job_work_line_received, update_job_work_received, update_job_work_cancelled,
    query_schedule_entry_by_id, update_schedule_entry, insert_schedule_entry, soft_delete_schedule_entry,
    upsert_work_center_capacity, next_suggest_bom_operation_row, next_schedule_load_entry_row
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
