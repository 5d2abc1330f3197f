// Formatting in the en-IN convention.
import { parseDateText } from './dates';
import { roundMoney } from './money';

// Money has one form everywhere: the rupee sign, Indian digit grouping and
// two decimals (₹1,25,000.00), the same for a total as for its parts.
const rupees = new Intl.NumberFormat('en-IN', { style: 'currency', currency: 'INR', minimumFractionDigits: 2, maximumFractionDigits: 2 });
const amount2 = new Intl.NumberFormat('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const whole = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 0 });
const dateFmt = new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: 'short', year: 'numeric' });
const dayMonthFmt = new Intl.DateTimeFormat('en-IN', { day: 'numeric', month: 'short' });
const dateTimeFmt = new Intl.DateTimeFormat('en-IN', {
  day: '2-digit', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit', hour12: true,
});

const finite = (n: number | null | undefined) => (typeof n === 'number' && Number.isFinite(n) ? n : 0);

/** An amount of money, e.g. "₹1,180.00"; absent or not finite counts 0. */
export function formatRupees(amount: number | null | undefined): string {
  return rupees.format(finite(amount));
}

/** An amount without the rupee sign, e.g. "1,25,000.50", for table cells. */
export function formatAmount(amount: number | null | undefined): string {
  return amount2.format(finite(amount));
}

/** A count with Indian digit grouping, e.g. "12,34,568". */
export function formatWholeNumber(amount: number | null | undefined): string {
  return whole.format(finite(amount));
}

function formatWith(fmt: Intl.DateTimeFormat, value: string | null | undefined): string {
  const text = value ?? '';
  if (text.trim() === '') return '—';
  const date = parseDateText(text);
  return date ? fmt.format(date) : text;
}

export const formatDate = (value: string | null | undefined) => formatWith(dateFmt, value);
export const formatDayMonth = (value: string | null | undefined) => formatWith(dayMonthFmt, value);
export const formatDateTime = (value: string | null | undefined) => formatWith(dateTimeFmt, value);

export function formatQty(qty: number | null | undefined): string {
  if (typeof qty !== 'number' || !Number.isFinite(qty)) return '0';
  const r = roundMoney(qty);
  return Number.isInteger(r) ? String(r) : r.toFixed(2);
}

/** A count with its noun, singular for one: "1 invoice", "3 invoices". */
export function countOf(n: number, one: string, many = `${one}s`): string {
  return `${formatWholeNumber(n)} ${n === 1 ? one : many}`;
}

/** A stored status as a word to read: "in_progress" → "In progress", "DRAFT" → "Draft". */
export function statusWord(status: string | null | undefined): string {
  const t = (status ?? '').trim().replace(/[_-]+/g, ' ').toLowerCase();
  return t === '' ? '—' : t[0]!.toUpperCase() + t.slice(1);
}

export function formatBytes(size: number | null | undefined): string {
  if (typeof size !== 'number' || !Number.isFinite(size) || size <= 0) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB'];
  let value = size;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return unit === 0 ? `${Math.round(value)} B` : `${value.toFixed(1)} ${units[unit]}`;
}

export function unitShort(item: { unit_id: string | null }, units: ReadonlyArray<{ id: string; short: string }>): string {
  return units.find((u) => u.id === item.unit_id)?.short ?? 'PCS';
}

export { businessTypeLabel, businessTypeOrRetail } from '../state/businessType';
