// Ticket arithmetic and wording of a dining order.
import type { DiningOrderLine } from '../../api/restaurant';
import { roundMoney } from '../../format/money';

export interface ChosenAddon {
  id: string;
  name: string;
  price: number;
}

/** The add-on names of a line's addons_json: names, {name} objects, one JSON text, or raw text. */
export function addonNames(json: string | null | undefined): string[] {
  const text = (json ?? '').trim();
  if (text === '') return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [text];
  }
  if (typeof parsed === 'string') return parsed.trim() ? [parsed.trim()] : [];
  if (!Array.isArray(parsed)) return [];
  const names: string[] = [];
  for (const a of parsed) {
    if (typeof a === 'string' && a.trim()) names.push(a.trim());
    else if (a && typeof a === 'object' && typeof (a as { name?: unknown }).name === 'string') {
      const n = ((a as { name: string }).name).trim();
      if (n) names.push(n);
    }
  }
  return names;
}

export function lineDescription(line: Pick<DiningOrderLine, 'item_name' | 'variant_name' | 'addons_json'>): string {
  const parts = [line.item_name];
  const v = (line.variant_name ?? '').trim();
  if (v) parts.push(`(${v})`);
  const addons = addonNames(line.addons_json);
  if (addons.length > 0) parts.push(`+ ${addons.join(', ')}`);
  return parts.join(' ');
}

export const mergeKey = (line: Pick<DiningOrderLine, 'item_id' | 'variant_id' | 'addons_json'>) =>
  `${line.item_id ?? ''}|${line.variant_id ?? ''}|${line.addons_json ?? ''}`;

export const addonsJson = (addons: readonly ChosenAddon[]): string | null =>
  addons.length === 0 ? null : JSON.stringify(addons.map((a) => ({ id: a.id, name: a.name, price: a.price })));

export const tempLineId = () => `tmp-${Math.random().toString(36).slice(2, 10)}`;

export const liveLines = <L extends Pick<DiningOrderLine, 'voided'>>(lines: readonly L[]) => lines.filter((l) => !l.voided);

/** The live lines as sent to be stored: a line not stored yet goes without an id, so the back end gives it one. */
export const linesToStore = <L extends Pick<DiningOrderLine, 'id' | 'voided'>>(lines: readonly L[]): L[] =>
  liveLines(lines).map((l) => (l.id.startsWith('tmp-') ? { ...l, id: '' } : l));

export interface TicketTotals {
  itemTotal: number;
  /** The lines' tax before the discount. */
  tax: number;
  /** The tax once the discount is spread over it: item total − discount + this = bill. */
  taxAfterDiscount: number;
  discount: number;
  billAmount: number;
  quantity: number;
}

/** Totals of the live lines with a bill discount held to the item total and spread over tax. */
export function ticketTotals(
  lines: ReadonlyArray<Pick<DiningOrderLine, 'quantity' | 'price' | 'gst_rate' | 'voided'>>,
  billDiscount: number,
): TicketTotals {
  const live = liveLines(lines);
  let total = 0;
  let tax = 0;
  let quantity = 0;
  for (const l of live) {
    const amount = roundMoney(l.quantity * l.price);
    total += amount;
    tax += roundMoney((amount * l.gst_rate) / 100);
    quantity += l.quantity;
  }
  total = roundMoney(total);
  tax = roundMoney(tax);
  const discount = Math.min(Math.max(0, Number.isFinite(billDiscount) ? billDiscount : 0), total);
  const ratio = total > 0 ? (total - discount) / total : 1;
  const taxable = roundMoney(total * ratio);
  const taxAfter = roundMoney(tax * ratio);
  return {
    itemTotal: roundMoney(taxable + discount),
    tax,
    taxAfterDiscount: taxAfter,
    discount,
    billAmount: roundMoney(Math.max(0, taxable + taxAfter)),
    quantity,
  };
}

/** A line's amount with tax, to paise. */
export const lineWithTax = (l: Pick<DiningOrderLine, 'quantity' | 'price' | 'gst_rate'>) =>
  roundMoney(l.quantity * l.price * (1 + l.gst_rate / 100));

export function floorMasthead(floorName: string | null, tables: ReadonlyArray<{ occupied: boolean }>, floors: number): string {
  if (floors === 0) return 'Add a floor, then tables';
  const n = tables.length;
  const m = tables.filter((t) => t.occupied).length;
  return `${floorName || 'Floor'} · ${n} ${n === 1 ? 'table' : 'tables'} · ${m} seated`;
}

export const nextFloorName = (floors: number) => (floors === 0 ? 'Ground Floor' : `Floor ${floors + 1}`);

export function tableDetail(
  t: { occupied: boolean; guest_count: number; bill_total: number; guest_total: number },
  rupees: (x: number) => string,
): string {
  if (!t.occupied) return '—';
  const parts: string[] = [];
  if (t.guest_count > 0) parts.push(`${t.guest_count} ${t.guest_count === 1 ? 'guest' : 'guests'}`);
  const bill = t.bill_total > 0 ? t.bill_total : t.guest_total;
  if (bill > 0) parts.push(rupees(bill));
  return parts.length > 0 ? parts.join(' · ') : '—';
}

export const floorRemoveQuestion = (name: string, tables: number) =>
  tables > 0 ? `Remove ${name} and its ${tables} table(s)?` : `Remove ${name}?`;

export const isParcel = (orderType: string) => orderType === 'parcel' || orderType === 'counter';
