// Manufacturing commands: bills of materials and costing, work centres and
// capacities, production orders and the shop floor, job work, the schedule.
import { invokeCommand } from '../bridge/invoke';
import type { ManufacturingDashboard } from './types';

export interface BomSummary {
  finished_item_id: string;
  finished_item_name: string;
  finished_item_sku: string | null;
  line_count: number;
}

export interface BomLine {
  id: string;
  finished_item_id: string;
  component_item_id: string;
  component_name: string;
  component_kind: string;
  unit_name: string | null;
  qty: number;
  scrap_pct: number;
  sort_order: number;
  notes: string | null;
}

export interface BomOperation {
  id: string;
  finished_item_id: string;
  name: string;
  sort_order: number;
  estimated_minutes: number;
  work_center_id: string | null;
  work_center_name: string | null;
}

export interface BomCosting {
  finished_item_id: string;
  labour_per_unit: number;
  overhead_per_unit: number;
  material_per_unit: number;
  nested_labour_per_unit: number;
  nested_overhead_per_unit: number;
  standard_per_unit: number;
}

export interface WorkCenter {
  id: string;
  name: string;
  notes: string | null;
  is_active: boolean;
}

export interface WorkCenterCapacity {
  work_center_id: string;
  work_center_name: string;
  hours_per_day: number;
}

export interface ProductionOrderLine {
  id: string;
  component_item_id: string;
  component_name: string;
  qty_per_unit: number;
  scrap_pct: number;
  qty_required: number;
  qty_issued: number;
}

export interface ProductionOrderOperation {
  id: string;
  name: string;
  sort_order: number;
  status: 'pending' | 'started' | 'completed' | string;
  started_at: string | null;
  completed_at: string | null;
  worker_name: string | null;
  work_center_id: string | null;
  work_center_name: string | null;
}

export interface ProductionOrder {
  id: string;
  order_number: string;
  finished_item_id: string;
  finished_item_name: string;
  finished_item_sku: string | null;
  qty_planned: number;
  qty_produced: number;
  godown_id: string | null;
  godown_name: string | null;
  status: 'draft' | 'in_progress' | 'completed' | 'cancelled' | string;
  order_date: string;
  completed_at: string | null;
  notes: string | null;
  worker_name: string | null;
  labour_cost: number;
  overhead_cost: number;
  material_cost: number;
  std_material_cost: number;
  std_labour_cost: number;
  std_overhead_cost: number;
  qty_rejected: number;
  qc_notes: string | null;
  materials_issued: boolean;
  materials_issued_at: string | null;
  created_at: string;
  lines: ProductionOrderLine[];
  operations: ProductionOrderOperation[];
}

export interface NewProductionOrder {
  finished_item_id: string;
  qty_planned: number;
  order_date: string;
  godown_id?: string | null;
  notes?: string | null;
  worker_name?: string | null;
  /** Absent: the standard cost. */
  labour_cost?: number | null;
  overhead_cost?: number | null;
}

export interface ShopFloorOperation {
  id: string;
  order_id: string;
  order_number: string;
  finished_item_name: string;
  name: string;
  sort_order: number;
  status: string;
  work_center_id: string | null;
  work_center_name: string | null;
  worker_name: string | null;
}

export interface ScanResult {
  action: 'issue' | 'issue_complete' | 'receive' | string;
  message: string;
  order: ProductionOrder;
}

export interface JobWorkLine {
  id: string;
  item_id: string;
  item_name: string;
  item_sku: string | null;
  qty_sent: number;
  qty_received: number;
}

export interface JobWorkOrder {
  id: string;
  job_number: string;
  party_id: string;
  party_name: string;
  status: 'draft' | 'sent' | 'received' | 'cancelled' | string;
  sent_date: string | null;
  received_date: string | null;
  processing_charge: number;
  notes: string | null;
  created_at: string;
  lines: JobWorkLine[];
}

export interface NewJobWorkOrder {
  party_id: string;
  notes?: string | null;
  lines: { item_id: string; qty_sent: number }[];
}

export interface ReceiveJobWorkInput {
  job_id: string;
  processing_charge?: number | null;
  /** Absent: today's date. */
  received_date?: string | null;
  lines: { line_id: string; qty_received: number }[];
}

export interface ScheduleEntry {
  id: string;
  title: string;
  order_id: string | null;
  order_number: string | null;
  work_center_id: string | null;
  work_center_name: string | null;
  operation_id: string | null;
  start_date: string;
  end_date: string;
  planned_minutes: number;
  notes: string | null;
  created_at: string;
  updated_at: string;
}

export interface NewScheduleEntry {
  /** Absent or blank: a new entry. */
  id?: string | null;
  title: string;
  order_id?: string | null;
  work_center_id?: string | null;
  operation_id?: string | null;
  start_date: string;
  end_date: string;
  planned_minutes: number;
  notes?: string | null;
}

export interface CapacityLoadRow {
  date: string;
  work_center_id: string;
  work_center_name: string;
  available_minutes: number;
  planned_minutes: number;
  overload_minutes: number;
}

export interface BomLineInput {
  finishedItemId: string;
  componentItemId: string;
  qty: number;
  scrapPct?: number | null;
  sortOrder?: number | null;
  notes?: string | null;
  /** Absent or empty: a new line. */
  id?: string | null;
}

export interface BomOperationInput {
  finishedItemId: string;
  name: string;
  sortOrder?: number | null;
  estimatedMinutes?: number | null;
  workCenterId?: string | null;
  id?: string | null;
}

export interface WorkCenterInput {
  name: string;
  notes?: string | null;
  isActive?: boolean | null;
  id?: string | null;
}

export const listBomSummaries = () => invokeCommand<BomSummary[]>('list_bom_summaries');

export const listBomLines = (finishedItemId: string) =>
  invokeCommand<BomLine[]>('list_bom_lines', { finishedItemId });

export const saveBomLine = (line: BomLineInput) =>
  invokeCommand<BomLine>('save_bom_line', {
    finishedItemId: line.finishedItemId,
    componentItemId: line.componentItemId,
    qty: line.qty,
    scrapPct: line.scrapPct ?? null,
    sortOrder: line.sortOrder ?? null,
    notes: line.notes ?? null,
    id: line.id ?? null,
  });

export const deleteBomLine = (id: string) => invokeCommand<null>('delete_bom_line', { id });

export const getBomCosting = (finishedItemId: string) =>
  invokeCommand<BomCosting>('get_bom_costing', { finishedItemId });

export const saveBomCosting = (finishedItemId: string, labourPerUnit: number, overheadPerUnit: number) =>
  invokeCommand<BomCosting>('save_bom_costing', { finishedItemId, labourPerUnit, overheadPerUnit });

export const listBomOperations = (finishedItemId: string) =>
  invokeCommand<BomOperation[]>('list_bom_operations', { finishedItemId });

export const saveBomOperation = (op: BomOperationInput) =>
  invokeCommand<BomOperation>('save_bom_operation', {
    finishedItemId: op.finishedItemId,
    name: op.name,
    sortOrder: op.sortOrder ?? null,
    estimatedMinutes: op.estimatedMinutes ?? null,
    workCenterId: op.workCenterId ?? null,
    id: op.id ?? null,
  });

export const deleteBomOperation = (id: string) => invokeCommand<null>('delete_bom_operation', { id });

export const listWorkCenters = () => invokeCommand<WorkCenter[]>('list_work_centers');

export const saveWorkCenter = (wc: WorkCenterInput) =>
  invokeCommand<WorkCenter>('save_work_center', {
    name: wc.name,
    notes: wc.notes ?? null,
    isActive: wc.isActive ?? null,
    id: wc.id ?? null,
  });

export const deleteWorkCenter = (id: string) => invokeCommand<null>('delete_work_center', { id });

export const listWorkCenterCapacities = () => invokeCommand<WorkCenterCapacity[]>('list_work_center_capacities');

export const saveWorkCenterCapacity = (workCenterId: string, hoursPerDay: number) =>
  invokeCommand<WorkCenterCapacity>('save_work_center_capacity', { workCenterId, hoursPerDay });

/** An absent or blank bound leaves that side open. */
export const listScheduleEntries = (fromDate: string | null = null, toDate: string | null = null) =>
  invokeCommand<ScheduleEntry[]>('list_schedule_entries', { fromDate, toDate });

export const saveScheduleEntry = (entry: NewScheduleEntry) =>
  invokeCommand<ScheduleEntry>('save_schedule_entry', { entry });

export const deleteScheduleEntry = (id: string) => invokeCommand<null>('delete_schedule_entry', { id });

/** At most 62 days, both ends counted. */
export const capacityLoadReport = (fromDate: string, toDate: string) =>
  invokeCommand<CapacityLoadRow[]>('capacity_load_report', { fromDate, toDate });

/** The entries this call created. */
export const suggestScheduleFromOpenMos = () => invokeCommand<ScheduleEntry[]>('suggest_schedule_from_open_mos');

export const listProductionOrders = () => invokeCommand<ProductionOrder[]>('list_production_orders');

export const createProductionOrder = (order: NewProductionOrder) =>
  invokeCommand<ProductionOrder>('create_production_order', { order });

export const issueProductionMaterials = (orderId: string) =>
  invokeCommand<ProductionOrder>('issue_production_materials', { orderId });

export const receiveProductionOutput = (orderId: string, qtyRejected: number | null = null, qcNotes: string | null = null) =>
  invokeCommand<ProductionOrder>('receive_production_output', { orderId, qtyRejected, qcNotes });

export const completeProductionOrder = (orderId: string, qtyRejected: number | null = null, qcNotes: string | null = null) =>
  invokeCommand<ProductionOrder>('complete_production_order', { orderId, qtyRejected, qcNotes });

export const cancelProductionOrder = (orderId: string) =>
  invokeCommand<ProductionOrder>('cancel_production_order', { orderId });

export const scanProductionBarcode = (
  orderId: string,
  barcode: string,
  qtyRejected: number | null = null,
  qcNotes: string | null = null,
) => invokeCommand<ScanResult>('scan_production_barcode', { orderId, barcode, qtyRejected, qcNotes });

export const listShopFloorOperations = () => invokeCommand<ShopFloorOperation[]>('list_shop_floor_operations');

export const startProductionOperation = (operationId: string, workerName: string | null = null) =>
  invokeCommand<ProductionOrder>('start_production_operation', { operationId, workerName });

export const completeProductionOperation = (operationId: string, workerName: string | null = null) =>
  invokeCommand<ProductionOrder>('complete_production_operation', { operationId, workerName });

export const manufacturingDashboard = () => invokeCommand<ManufacturingDashboard>('manufacturing_dashboard');

export const listJobWorkOrders = () => invokeCommand<JobWorkOrder[]>('list_job_work_orders');

export const createJobWorkOrder = (order: NewJobWorkOrder) =>
  invokeCommand<JobWorkOrder>('create_job_work_order', { order });

export const sendJobWorkOrder = (jobId: string) => invokeCommand<JobWorkOrder>('send_job_work_order', { jobId });

export const receiveJobWorkOrder = (input: ReceiveJobWorkInput) =>
  invokeCommand<JobWorkOrder>('receive_job_work_order', { input });

export const cancelJobWorkOrder = (jobId: string) => invokeCommand<JobWorkOrder>('cancel_job_work_order', { jobId });
