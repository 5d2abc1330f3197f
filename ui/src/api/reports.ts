// Dashboard and report commands. Every report only reads; dates are
// "YYYY-MM-DD" text, both ends of a range included.
import { invokeCommand } from '../bridge/invoke';
import type { Invoice, Item } from './types';

export interface SalesDay {
  date: string;
  sales: number;
  purchases: number;
}

export interface RecentSale {
  id: string;
  number: string;
  date: string;
  party_name: string | null;
  grand_total: number;
}

export interface TopItem {
  name: string;
  quantity: number;
  amount: number;
}

export interface DashboardSummary {
  total_sales: number;
  total_purchase: number;
  receivables: number;
  payables: number;
  invoice_count: number;
  low_stock_count: number;
  /** Sales dated today's UTC date. */
  today_sales: number;
  receivable_party_count: number;
  /** 14 days, oldest first, the last one today's UTC date. */
  days: SalesDay[];
  recent_sales: RecentSale[];
  /** Best sellers of the current local month. */
  top_items: TopItem[];
}

// The sales and estimates reports answer Invoice records with ten fields
// filled, the rest empty (paid and balance 0, no lines); the payment state
// is in `status`.

/** Sales, purchases and both kinds of return of the range, added with one sign. */
export interface TaxSummary {
  cgst: number;
  igst: number;
  sgst: number;
  taxable: number;
  total: number;
}

export interface StatementParty {
  id: string;
  party_type: string;
  name: string;
  gstin: string | null;
  phone: string | null;
  email: string | null;
  billing_address: string | null;
  shipping_address: string | null;
  state_code: string | null;
  opening_balance: number;
  balance: number;
  credit_limit: number | null;
  notes: string | null;
}

export interface StatementInvoice {
  id: string;
  doc_type: string;
  invoice_number: string;
  invoice_date: string;
  grand_total: number;
  paid_amount: number;
  balance_amount: number;
  status: string;
}

export interface StatementPayment {
  id: string;
  payment_type: string;
  amount: number;
  mode: string;
  reference: string | null;
  payment_date: string;
  notes: string | null;
  created_at: string;
}

export interface PartyStatement {
  party: StatementParty;
  invoices: StatementInvoice[];
  payments: StatementPayment[];
}

export interface OutstandingParty {
  id: string;
  name: string;
  credit_limit: number;
  balance: number;
  invoice_due: number;
}

export interface OutstandingPartiesReport {
  parties: OutstandingParty[];
}

export interface ReceivablesAgeing {
  bucket_0_30: number;
  bucket_31_60: number;
  bucket_61_90: number;
  bucket_90_plus: number;
  total: number;
}

export interface GodownStockRow {
  godown_id: string;
  godown_name: string;
  item_id: string;
  item_name: string;
  sku: string | null;
  qty: number;
}

export interface GodownStockReport {
  rows: GodownStockRow[];
}

export interface NearExpiryBatch {
  id: string;
  batch_no: string;
  item_name: string;
  expiry_date: string;
  qty: number;
  godown_name: string | null;
  days_left: number;
}

export interface NearExpiryReport {
  batches: NearExpiryBatch[];
  within_days: number;
}

export const dashboardSummary = () => invokeCommand<DashboardSummary>('dashboard_summary');

export const salesReport = (fromDate: string, toDate: string) =>
  invokeCommand<Invoice[]>('sales_report', { fromDate, toDate });

export const estimatesReport = (fromDate: string, toDate: string) =>
  invokeCommand<Invoice[]>('estimates_report', { fromDate, toDate });

export const taxReport = (fromDate: string, toDate: string) =>
  invokeCommand<TaxSummary>('tax_report', { fromDate, toDate });

export const partyStatement = (partyId: string, fromDate: string, toDate: string) =>
  invokeCommand<PartyStatement>('party_statement', { partyId, fromDate, toDate });

export const outstandingPartiesReport = () => invokeCommand<OutstandingPartiesReport>('outstanding_parties_report');

export const receivablesAgeingReport = () => invokeCommand<ReceivablesAgeing>('receivables_ageing_report');

/** "dish" or "raw" lists that kind; anything else, or nothing, the products. */
export const stockReport = (itemKind?: string | null) =>
  invokeCommand<Item[]>('stock_report', { itemKind: itemKind ?? null });

/** Without a godown (or with an empty id) every godown. */
export const godownStockReport = (godownId?: string | null) =>
  invokeCommand<GodownStockReport>('godown_stock_report', { godownId: godownId ?? null });

/** 30 days without a window; a window below 1 counts as 1. */
export const nearExpiryReport = (withinDays?: number | null) =>
  invokeCommand<NearExpiryReport>('near_expiry_report', { withinDays: withinDays ?? null });
