// Restaurant service commands: floors and tables, dine-in and parcel orders,
// kitchen tickets and the kitchen queues.
import { invokeCommand } from '../bridge/invoke';

export interface DiningOrderLine {
  id: string;
  item_id: string | null;
  item_name: string;
  variant_id: string | null;
  variant_name: string | null;
  /** The chosen add-ons as JSON text, normally an array of names or {name} objects. */
  addons_json: string | null;
  quantity: number;
  unit: string;
  price: number;
  gst_rate: number;
  kot_sent: boolean;
  voided: boolean;
  sort_order: number;
}

export type DiningOrderType = 'dine_in' | 'parcel' | 'counter';
export type DiningOrderStatus = 'open' | 'paid' | 'cancelled';

export interface DiningOrder {
  id: string;
  table_id: string | null;
  /** The table's name, or "Parcel"/"Order", with " #token" when there is one. */
  table_name: string;
  order_type: DiningOrderType | string;
  token_no: string | null;
  status: DiningOrderStatus | string;
  notes: string | null;
  customer_name: string | null;
  customer_phone: string | null;
  bill_discount: number;
  guest_count: number;
  invoice_id: string | null;
  lines: DiningOrderLine[];
}

export interface DiningFloor {
  id: string;
  name: string;
  sort_order: number;
  table_count: number;
  occupied_count: number;
}

export type DiningFloorStatus = 'free' | 'seated' | 'bill_ready' | 'kot_pending';

export interface DiningTableStatus {
  id: string;
  name: string;
  sort_order: number;
  floor_id: string | null;
  occupied: boolean;
  order_id: string | null;
  floor_status: DiningFloorStatus;
  guest_count: number;
  guest_total: number;
  bill_total: number;
  pending_kot: number;
  open_checks: number;
}

export interface DiningLayout {
  floors: DiningFloor[];
  active_floor_id: string | null;
  tables: DiningTableStatus[];
}

export interface KitchenQueueLine {
  order_id: string;
  station: string;
  item_name: string;
  quantity: number;
  /** The line's own parts (absent from an older back end): the ticket's wording is built from them. */
  dish_name?: string;
  variant_name?: string | null;
  addons_json?: string | null;
}

export interface KotResult {
  order: DiningOrder;
  printed: boolean;
  message: string;
}

// Layout
export const listDiningLayout = (floorId?: string | null) =>
  invokeCommand<DiningLayout>('list_dining_layout', { floorId: floorId ?? null });

export const saveDiningFloor = (name: string, id?: string | null, sortOrder?: number | null) =>
  invokeCommand<DiningLayout>('save_dining_floor', { id: id ?? null, name, sortOrder: sortOrder ?? null });

export const saveDiningTable = (
  name: string,
  id?: string | null,
  floorId?: string | null,
  sortOrder?: number | null,
) =>
  invokeCommand<DiningLayout>('save_dining_table', {
    id: id ?? null,
    name,
    floorId: floorId ?? null,
    sortOrder: sortOrder ?? null,
  });

export const deleteDiningFloor = (floorId: string) => invokeCommand<DiningLayout>('delete_dining_floor', { floorId });

export const deleteDiningTable = (tableId: string) => invokeCommand<DiningLayout>('delete_dining_table', { tableId });

export const listFreeDiningTables = (floorId?: string | null, excludeTableId?: string | null) =>
  invokeCommand<DiningTableStatus[]>('list_free_dining_tables', {
    floorId: floorId ?? null,
    excludeTableId: excludeTableId ?? null,
  });

// Orders
export const getOrOpenDiningOrder = (tableId: string) =>
  invokeCommand<DiningOrder>('get_or_open_dining_order', { tableId });

export const openServiceOrder = (orderType: 'parcel' = 'parcel') =>
  invokeCommand<DiningOrder>('open_service_order', { orderType });

export const listOpenServiceOrders = (orderType?: 'parcel' | 'counter' | null) =>
  invokeCommand<DiningOrder[]>('list_open_service_orders', { orderType: orderType ?? null });

export const getDiningOrder = (orderId: string) => invokeCommand<DiningOrder>('get_dining_order', { orderId });

/** Replaces the order's live lines; a line the kitchen has must come back with kot_sent true. */
export const saveDiningOrderLines = (orderId: string, lines: DiningOrderLine[], notes?: string | null) =>
  invokeCommand<DiningOrder>('save_dining_order_lines', { orderId, lines, notes: notes ?? null });

export const setDiningBillDiscount = (orderId: string, amount: number) =>
  invokeCommand<DiningOrder>('set_dining_bill_discount', { orderId, amount });

export const setDiningGuestCount = (orderId: string, guestCount: number) =>
  invokeCommand<DiningOrder>('set_dining_guest_count', { orderId, guestCount });

export const setDiningCustomer = (orderId: string, customerName?: string | null, customerPhone?: string | null) =>
  invokeCommand<DiningOrder>('set_dining_customer', {
    orderId,
    customerName: customerName ?? null,
    customerPhone: customerPhone ?? null,
  });

export const moveDiningOrder = (orderId: string, toTableId: string) =>
  invokeCommand<DiningOrder>('move_dining_order', { orderId, toTableId });

/** Answers the new check holding the chosen lines. */
export const splitDiningOrder = (orderId: string, lineIds: string[]) =>
  invokeCommand<DiningOrder>('split_dining_order', { orderId, lineIds });

export const markDiningOrderPaid = (orderId: string, invoiceId: string) =>
  invokeCommand<null>('mark_dining_order_paid', { orderId, invoiceId });

export const cancelDiningOrder = (orderId: string, force?: boolean) =>
  invokeCommand<null>('cancel_dining_order', { orderId, force: force ?? null });

// Kitchen
export const sendDiningKot = (orderId: string, skipPrint?: boolean) =>
  invokeCommand<KotResult>('send_dining_kot', { orderId, skipPrint: skipPrint ?? null });

export const voidDiningLine = (lineId: string) => invokeCommand<DiningOrder>('void_dining_line', { lineId });

export const listKitchenQueue = () => invokeCommand<KitchenQueueLine[]>('list_kitchen_queue');

export const listKitchenSentQueue = () => invokeCommand<KitchenQueueLine[]>('list_kitchen_sent_queue');

