// Godown, stock transfer, van dispatch, batch and scheme commands.
import { invokeCommand } from '../bridge/invoke';

export type GodownKind = 'warehouse' | 'van';

export interface Godown {
  id: string;
  name: string;
  address: string | null;
  is_default: boolean;
  godown_kind: GodownKind | string;
}

export interface NewStockTransferLine {
  item_id: string;
  qty: number;
}

export interface NewStockTransfer {
  from_godown_id: string;
  to_godown_id: string;
  transfer_date: string;
  notes?: string | null;
  lines: NewStockTransferLine[];
}

export interface StockTransferLine {
  id: string;
  item_id: string;
  item_name: string | null;
  qty: number;
}

export interface StockTransfer {
  id: string;
  transfer_number: string;
  from_godown_id: string;
  from_godown_name: string | null;
  to_godown_id: string;
  to_godown_name: string | null;
  transfer_date: string;
  notes: string | null;
  lines: StockTransferLine[];
  created_at: string;
}

export interface NewVanDispatchLine {
  item_id: string;
  qty_loaded: number;
}

export interface NewVanDispatch {
  warehouse_godown_id: string;
  van_godown_id: string;
  salesman?: string | null;
  route_notes?: string | null;
  dispatch_date: string;
  notes?: string | null;
  lines: NewVanDispatchLine[];
}

export interface CloseVanDispatchInput {
  dispatch_id: string;
  lines: { line_id: string; qty_returned: number }[];
}

export interface VanDispatchLine {
  id: string;
  item_id: string;
  item_name: string | null;
  qty_loaded: number;
  qty_returned: number;
}

export interface VanDispatch {
  id: string;
  dispatch_number: string;
  warehouse_godown_id: string;
  warehouse_godown_name: string | null;
  van_godown_id: string;
  van_godown_name: string | null;
  salesman: string | null;
  route_notes: string | null;
  dispatch_date: string;
  status: 'open' | 'closed' | string;
  notes: string | null;
  closed_at: string | null;
  lines: VanDispatchLine[];
  created_at: string;
}

export interface ItemBatch {
  id: string;
  item_id: string;
  item_name?: string | null;
  batch_no: string;
  mfg_date?: string | null;
  expiry_date?: string | null;
  godown_id?: string | null;
  godown_name?: string | null;
  qty: number;
}

export interface Scheme {
  id: string;
  name: string;
  scheme_type: string;
  min_qty: number;
  discount_pct: number;
  item_id?: string | null;
  party_id?: string | null;
  starts_on?: string | null;
  ends_on?: string | null;
  is_active: boolean;
}

export const listGodowns = () => invokeCommand<Godown[]>('list_godowns');

/** An empty `id` saves a new godown. */
export const saveGodown = (godown: Godown) => invokeCommand<Godown>('save_godown', { godown });

export const deleteGodown = (godownId: string) => invokeCommand<null>('delete_godown', { godownId });

export const listStockTransfers = () => invokeCommand<StockTransfer[]>('list_stock_transfers');

export const createStockTransfer = (transfer: NewStockTransfer) =>
  invokeCommand<StockTransfer>('create_stock_transfer', { transfer });

export const listVanDispatches = () => invokeCommand<VanDispatch[]>('list_van_dispatches');

export const createVanDispatch = (dispatch: NewVanDispatch) =>
  invokeCommand<VanDispatch>('create_van_dispatch', { dispatch });

export const closeVanDispatch = (input: CloseVanDispatchInput) =>
  invokeCommand<VanDispatch>('close_van_dispatch', { input });

/** Batches with stock left, at most 500; an absent or empty filter is not applied. */
export const listItemBatches = (filter: { itemId?: string | null; godownId?: string | null } = {}) =>
  invokeCommand<ItemBatch[]>('list_item_batches', { itemId: filter.itemId ?? null, godownId: filter.godownId ?? null });

export const saveItemBatch = (batch: ItemBatch) => invokeCommand<ItemBatch>('save_item_batch', { batch });

export const deleteItemBatch = (batchId: string) => invokeCommand<null>('delete_item_batch', { batchId });

export const listSchemes = (activeOnly?: boolean) =>
  invokeCommand<Scheme[]>('list_schemes', { activeOnly: activeOnly ?? null });

export const saveScheme = (scheme: Scheme) => invokeCommand<Scheme>('save_scheme', { scheme });

export const deleteScheme = (schemeId: string) => invokeCommand<null>('delete_scheme', { schemeId });
