// Ticket arithmetic and wording of a dining order.
import type { DiningOrderLine } from '../../api/restaurant';
import { billFigures } from '../../format/billMath';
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

/** The hint on a dish tile that a tap asks for a choice: "Half / Full · add-ons", or null. */
export function dishChoicesHint(variants: ReadonlyArray<{ name: string }>, addons: ReadonlyArray<unknown>): string | null {
  const names = variants.map((v) => v.name.trim()).filter((n) => n !== '');
  const parts: string[] = [];
  if (variants.length > 0) parts.push(names.length === variants.length && names.length <= 3 ? names.join(' / ') : `${variants.length} sizes`);
  if (addons.length > 0) parts.push('add-ons');
  return parts.length === 0 ? null : parts.join(' · ');
}

/** A kitchen queue line worded as the ticket words it, e.g. "Butter Chicken (Half) + Extra butter". */
export function kitchenLineName(line: { item_name: string; dish_name?: string; variant_name?: string | null; addons_json?: string | null }): string {
  if (!line.dish_name) return line.item_name;
  return lineDescription({ item_name: line.dish_name, variant_name: line.variant_name ?? null, addons_json: line.addons_json ?? null });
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
  /** The tax once the discount is spread over it. */
  taxAfterDiscount: number;
  discount: number;
  /** What makes item total − discount + tax add up to the bill amount. */
  roundOff: number;
  /** The amount the saved bill will have: in whole rupees, as the payment asks. */
  billAmount: number;
  quantity: number;
}

/**
 * Totals of the live lines with a bill discount held to the item total and
 * spread over the tax, worked out as the back end works out the bill that
 * paying saves.
 */
export function ticketTotals(
  lines: ReadonlyArray<Pick<DiningOrderLine, 'quantity' | 'price' | 'gst_rate' | 'voided'>>,
  billDiscount: number,
): TicketTotals {
  const live = liveLines(lines).map((l) => ({ quantity: l.quantity, price: l.price, gst_rate: l.gst_rate }));
  const quantity = Math.round(live.reduce((s, l) => s + l.quantity, 0) * 1000) / 1000;
  const plain = billFigures(live, { interState: false, pricesIncludeTax: false });
  const discount = Math.min(Math.max(0, Number.isFinite(billDiscount) ? billDiscount : 0), plain.taxable);
  const f = discount > 0 ? billFigures(live, { interState: false, pricesIncludeTax: false, billDiscount: discount }) : plain;
  return {
    itemTotal: plain.taxable,
    tax: plain.tax,
    taxAfterDiscount: f.tax,
    discount,
    roundOff: f.roundOff,
    billAmount: Math.max(0, f.grand),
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

export interface ServiceFigures {
  openTables: number;
  covers: number;
  billsToday: number;
  /** Quantities not yet sent to the kitchen, summed and rounded to 2 decimals. */
  unsentKot: number;
}

/** The four figures of the service dashboard for the shown floor's tables and the unsent queue. */
export function serviceFigures(
  tables: ReadonlyArray<{ occupied: boolean; guest_count?: number | null }>,
  unsent: ReadonlyArray<{ quantity: number }>,
  todaySales: number | null | undefined,
): ServiceFigures {
  const occupied = tables.filter((t) => t.occupied);
  return {
    openTables: occupied.length,
    covers: occupied.reduce((s, t) => s + (Number.isFinite(t.guest_count) ? (t.guest_count as number) : 0), 0),
    billsToday: Number.isFinite(todaySales) ? (todaySales as number) : 0,
    unsentKot: roundMoney(unsent.reduce((s, l) => s + (Number.isFinite(l.quantity) ? l.quantity : 0), 0)),
  };
}

/** What a paid bill leaves on the floor screen, carried in the navigation's state. */
export interface PaidOutcome {
  invoiceNumber: string;
  /** The print step's outcome: the printer's or the PDF's message, a cancelled save, or "Print failed…". */
  outcome: string;
}

export function readPaidOutcome(state: unknown): PaidOutcome | null {
  const paid = (state as { paid?: Partial<PaidOutcome> } | null)?.paid;
  if (!paid || typeof paid.invoiceNumber !== 'string' || typeof paid.outcome !== 'string') return null;
  return { invoiceNumber: paid.invoiceNumber, outcome: paid.outcome };
}

/** The floor's notice for a paid bill, and its error when the bill could not be printed or saved. */
export function paidNotice({ invoiceNumber, outcome }: PaidOutcome, failed: boolean): { notice: string; error: string } {
  const head = invoiceNumber ? `Paid · ${invoiceNumber}` : 'Paid';
  if (failed) return { notice: head, error: outcome };
  return { notice: outcome ? `${head} · ${outcome}` : head, error: '' };
}
