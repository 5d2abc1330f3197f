// Pure rules of the reports screen: tabs, range edits, time left, CSV files.
import type { Invoice, Item } from '../../api/types';
import type { PartyStatement, TaxSummary } from '../../api/reports';
import type { DatePreset } from '../../format/dates';
import { businessTypeOrRetail } from '../../state/businessType';

export type ReportTab =
  | 'sales' | 'tax' | 'stock' | 'godown' | 'ageing' | 'outstanding' | 'expiry' | 'party' | 'estimates' | 'restore';

export interface TabInfo {
  key: ReportTab;
  label: string;
}

export function reportTabs(businessType: string | null | undefined): TabInfo[] {
  const kind = businessTypeOrRetail(businessType);
  const t = (key: ReportTab, label: string): TabInfo => ({ key, label });
  if (kind === 'restaurant') return [t('sales', 'Sales'), t('tax', 'Tax'), t('stock', 'Raw stock'), t('restore', 'Restore invoices')];
  const head = [t('sales', 'Sales'), t('tax', 'Tax'), t('stock', 'Stock')];
  const tail = [t('party', 'Party statement'), t('estimates', 'Estimates'), t('restore', 'Restore invoices')];
  if (kind === 'distributor') {
    return [...head, t('godown', 'Godown stock'), t('ageing', 'Ageing'), t('outstanding', 'Outstanding'), t('expiry', 'Near expiry'), ...tail];
  }
  if (kind === 'manufacturing') return [...head, t('godown', 'Godown stock'), ...tail];
  return [...head, ...tail];
}

/** The tab to show: the wanted one when the shop has it, else Sales. */
export function tabFor(businessType: string | null | undefined, wanted: ReportTab): ReportTab {
  return reportTabs(businessType).some((t) => t.key === wanted) ? wanted : 'sales';
}

export const RANGE_TABS: ReadonlySet<ReportTab> = new Set(['sales', 'estimates', 'tax', 'party']);

export const PRESETS: ReadonlyArray<{ key: DatePreset; label: string }> = [
  { key: 'today', label: 'Today' },
  { key: 'week', label: 'This week' },
  { key: 'month', label: 'This month' },
  { key: 'last_month', label: 'Last month' },
  { key: 'custom', label: 'Custom range' },
];

export interface DateRange {
  preset: DatePreset;
  from: string;
  to: string;
}

/** An edited From past To moves To with it; an edited To before From moves From. */
export function editRange(range: DateRange, end: 'from' | 'to', value: string): DateRange {
  if (end === 'from') return { preset: 'custom', from: value, to: value > range.to ? value : range.to };
  return { preset: 'custom', from: value < range.from ? value : range.from, to: value };
}

const DAY_MS = 86_400_000;

/** The time a revoked invoice has left before it is removed for good. */
export function timeLeftText(deletedAt: string | null | undefined, now: number = Date.now()): string {
  const text = (deletedAt ?? '').trim();
  if (text === '') return '—';
  const at = Date.parse(text);
  if (Number.isNaN(at)) return '—';
  const left = at + DAY_MS - now;
  if (left <= 0) return 'Expired';
  const hours = Math.floor(left / 3_600_000);
  const minutes = Math.floor((left % 3_600_000) / 60_000);
  return hours === 0 ? `${minutes}m left` : `${hours}h ${minutes}m left`;
}

export const stockValue = (item: Pick<Item, 'stock_qty' | 'purchase_price'>) => item.stock_qty * item.purchase_price;

const NUMBER_TEXT = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;

/** One CSV cell. Text that a spreadsheet would run as a formula gets a leading "'". */
export function csvCell(value: string | number | null | undefined): string {
  if (value === null || value === undefined) return '';
  let text = typeof value === 'number' ? String(value) : value;
  if (typeof value === 'string' && /^[=+@-]/.test(text) && !NUMBER_TEXT.test(text)) text = `'${text}`;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The whole file: a byte-order mark, cells joined by commas, rows by CR LF, no line break at the end. */
export function csvText(rows: ReadonlyArray<ReadonlyArray<string | number | null | undefined>>): string {
  return '\uFEFF' + rows.map((r) => r.map(csvCell).join(',')).join('\r\n');
}

export interface CsvFile {
  name: string;
  rows: Array<Array<string | number | null | undefined>>;
}

export interface ReportResults {
  sales: Invoice[];
  estimates: Invoice[];
  revoked: Invoice[];
  stock: Item[];
  tax: TaxSummary | null;
  statement: PartyStatement | null;
}

/** The CSV of a tab, or none when the tab has nothing to export. */
export function csvFor(tab: ReportTab, r: ReportResults, day: string, now: number = Date.now()): CsvFile | null {
  const docRows = (list: Invoice[]) =>
    list.map((i) => [i.invoice_date, i.invoice_number, i.party_name ?? '', i.taxable_amount, i.total_tax, i.grand_total, i.status]);
  switch (tab) {
    case 'sales':
      return r.sales.length === 0 ? null : {
        name: `sales-report-${day}.csv`,
        rows: [['Date', 'Invoice', 'Party', 'Taxable', 'Tax', 'Total', 'Status'], ...docRows(r.sales)],
      };
    case 'estimates':
      return r.estimates.length === 0 ? null : {
        name: `estimates-${day}.csv`,
        rows: [['Date', 'Estimate', 'Party', 'Taxable', 'Tax', 'Total', 'Status'], ...docRows(r.estimates)],
      };
    case 'restore':
      return r.revoked.length === 0 ? null : {
        name: `restore-invoices-${day}.csv`,
        rows: [
          ['Date', 'Invoice', 'Party', 'Total', 'Revoked at', 'Time left'],
          ...r.revoked.map((i) => [i.invoice_date, i.invoice_number, i.party_name ?? '', i.grand_total, i.deleted_at ?? '', timeLeftText(i.deleted_at, now)]),
        ],
      };
    case 'tax':
      return r.tax === null ? null : {
        name: `tax-report-${day}.csv`,
        rows: [['Taxable', 'CGST', 'SGST', 'IGST', 'Invoice total'], [r.tax.taxable, r.tax.cgst, r.tax.sgst, r.tax.igst, r.tax.total]],
      };
    case 'stock':
      return r.stock.length === 0 ? null : {
        name: `stock-report-${day}.csv`,
        rows: [
          ['Item', 'SKU', 'Stock', 'Purchase price', 'Value'],
          ...r.stock.map((i) => [i.name, i.sku ?? '', i.stock_qty, i.purchase_price, stockValue(i)]),
        ],
      };
    case 'party':
      return r.statement === null ? null : {
        name: `party-statement-${day}.csv`,
        rows: [
          ['Section', 'Date', 'Number/Type', 'Mode', 'Amount'],
          ...r.statement.invoices.map((i) => ['Invoice', i.invoice_date, `${i.invoice_number} (${i.doc_type})`, '', i.grand_total]),
          ...r.statement.payments.map((p) => ['Payment', p.payment_date, p.payment_type, p.mode, p.amount]),
        ],
      };
    default:
      return null;
  }
}

export function loadingLabel(tab: ReportTab): string {
  switch (tab) {
    case 'sales': return 'Loading sales…';
    case 'estimates': return 'Loading estimates…';
    case 'tax': return 'Loading tax…';
    case 'stock': return 'Loading stock…';
    case 'party': return 'Loading statement…';
    case 'restore': return 'Loading revoked…';
    default: return 'Loading…';
  }
}

/** The payment part of a sale's detail panel. */
export function tenderNote(tenderCount: number, paid: number): string | null {
  if (tenderCount > 0) return null;
  return paid > 0 ? 'No tender breakdown recorded' : 'Not paid yet';
}
