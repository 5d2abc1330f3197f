// The billing rules the POS, the sale form and purchases share: line keys and
// names, the wholesale price switch, the stock cap, distributor schemes, the
// inter-state rule, form totals and the payment split arithmetic.
import type { Item, ItemVariant, Party, PaymentMode, Scheme } from '../../api/types';
import { billFigures } from '../../format/billMath';
import { roundMoney } from '../../format/money';

/** Whole rupees, halves up. */
export const wholeRupees = (x: number) => (Number.isFinite(x) ? Math.floor(x + 0.5) : 0);

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function lineKey(itemId: string, variantId?: string | null): string {
  return variantId ? `${itemId}|${variantId}` : itemId;
}

export function lineName(itemName: string, variantName?: string | null): string {
  const v = (variantName ?? '').trim();
  return v ? `${itemName} (${v})` : itemName;
}

export function startingPrice(item: Pick<Item, 'sale_price'>, variant?: Pick<ItemVariant, 'price'> | null): number {
  return variant && num(variant.price) > 0 ? variant.price : num(item.sale_price);
}

type PriceItem = Pick<Item, 'sale_price' | 'wholesale_price' | 'wholesale_min_qty'>;

/** The price a line takes for a quantity; a price typed by hand is never replaced. */
export function wholesalePrice(
  item: PriceItem | null | undefined,
  quantity: number,
  currentPrice: number,
  party?: Pick<Party, 'price_mode'> | null,
): number {
  if (!item) return currentPrice;
  const sale = num(item.sale_price);
  const ws = num(item.wholesale_price);
  const isSale = Math.abs(currentPrice - sale) < 0.0001;
  const isWs = ws > 0 && Math.abs(currentPrice - ws) < 0.0001;
  if (!isSale && !isWs) return currentPrice;
  if (ws > 0 && party?.price_mode === 'wholesale') return ws;
  const min = num(item.wholesale_min_qty);
  if (ws > 0 && min > 0 && quantity >= min) return ws;
  return sale;
}

/** How many units stock allows, or null for no cap. */
export function stockCap(
  item: Pick<Item, 'item_type' | 'allow_negative_stock' | 'stock_qty'>,
  variant?: Pick<ItemVariant, 'stock_qty'> | null,
): number | null {
  if (item.item_type !== 'product' || item.allow_negative_stock) return null;
  return variant ? num(variant.stock_qty) : num(item.stock_qty);
}

export function isLowStock(item: Pick<Item, 'item_type' | 'allow_negative_stock' | 'stock_qty' | 'low_stock_alert'>): boolean {
  const cap = stockCap(item);
  if (cap !== null && cap <= 0) return false;
  return item.low_stock_alert != null && num(item.stock_qty) <= item.low_stock_alert;
}

/** The largest of the current percent and every matching quantity scheme. */
export function schemeDiscount(
  schemes: readonly Scheme[],
  itemId: string | null,
  partyId: string | null,
  quantity: number,
  billDate: string,
  currentPct: number,
): number {
  const day = billDate.slice(0, 10);
  let best = currentPct;
  for (const s of schemes) {
    if (!s.is_active || s.scheme_type !== 'qty_discount') continue;
    if (s.starts_on && s.starts_on > day) continue;
    if (s.ends_on && s.ends_on < day) continue;
    if (s.item_id && s.item_id !== itemId) continue;
    if (s.party_id && s.party_id !== partyId) continue;
    if (num(s.min_qty) > quantity) continue;
    best = Math.max(best, num(s.discount_pct));
  }
  return best;
}

/** Inter-state exactly when both state codes are known and differ. */
export function interStateFor(profileState: string | null | undefined, partyState: string | null | undefined): boolean {
  const a = (profileState ?? '').trim();
  const b = (partyState ?? '').trim();
  return a !== '' && b !== '' && a !== b;
}

export interface TotalsLine {
  quantity: number;
  price: number;
  discount_pct: number;
  gst_rate: number;
}

export interface FormTotals {
  taxable: number;
  cgst: number;
  sgst: number;
  igst: number;
  tax: number;
  beforeRounding: number;
  grand: number;
  roundOff: number;
}

/** The sale form's GST preview: the figures the saved document will have. */
export function formTotals(lines: readonly TotalsLine[], interState: boolean, pricesIncludeTax: boolean): FormTotals {
  const f = billFigures(
    lines.map((l) => ({ quantity: num(l.quantity), price: num(l.price), discount_pct: num(l.discount_pct), gst_rate: num(l.gst_rate) })),
    { interState, pricesIncludeTax },
  );
  return { taxable: f.taxable, cgst: f.cgst, sgst: f.sgst, igst: f.igst, tax: f.tax, beforeRounding: f.beforeRounding, grand: f.grand, roundOff: f.roundOff };
}

/** A line's amount after its discount, before tax. */
export function lineNet(l: TotalsLine): number {
  const f = billFigures([{ quantity: num(l.quantity), price: num(l.price), discount_pct: num(l.discount_pct), gst_rate: 0 }], { interState: false, pricesIncludeTax: false });
  return f.taxable;
}

/** The purchase form's preview: no discounts, prices before tax. */
export function purchaseTotals(lines: ReadonlyArray<Pick<TotalsLine, 'quantity' | 'price' | 'gst_rate'>>, interState: boolean) {
  const f = billFigures(
    lines.map((l) => ({ quantity: num(l.quantity), price: num(l.price), gst_rate: num(l.gst_rate) })),
    { interState, pricesIncludeTax: false },
  );
  return { taxable: f.taxable, cgst: f.cgst, sgst: f.sgst, igst: f.igst, total: f.beforeRounding, roundOff: f.roundOff, grand: f.grand };
}

// ---- the payment split dialog

export interface SplitRow {
  key: string;
  mode: string;
  amount: number;
}

export const splitRowKey = () => `p-${Math.random().toString(36).slice(2, 9).padEnd(7, '0')}`;

export function firstModeOf(given: string | null | undefined, modes: readonly Pick<PaymentMode, 'code'>[]): string {
  if (given && modes.some((m) => m.code === given)) return given;
  return modes[0]?.code ?? 'cash';
}

export function splitSummary(total: number, rows: readonly Pick<SplitRow, 'amount'>[]) {
  const due = wholeRupees(total);
  const paid = roundMoney(rows.reduce((s, r) => s + num(r.amount), 0));
  return { due, paid, remaining: roundMoney(Math.max(0, due - paid)), change: roundMoney(Math.max(0, paid - due)) };
}

/** The amount of a split row: rupees and paise, never below 0. */
export const splitAmountOf = (value: number) => (Number.isFinite(value) ? Math.max(0, roundMoney(value)) : 0);

export function addSplitRow(rows: readonly SplitRow[], total: number, modes: readonly Pick<PaymentMode, 'code'>[], firstMode: string): SplitRow[] {
  const used = new Set(rows.map((r) => r.mode));
  const mode = modes.find((m) => !used.has(m.code))?.code ?? modes[0]?.code ?? firstMode;
  return [...rows, { key: splitRowKey(), mode, amount: splitSummary(total, rows).remaining }];
}

export function exactSplit(rows: readonly SplitRow[], total: number): SplitRow[] {
  return rows.map((r, i) => ({ ...r, amount: i === 0 ? wholeRupees(total) : 0 }));
}

/** The splits handed back: rows with an amount and a mode, in order. */
export function finalSplits(rows: readonly SplitRow[]): { mode: string; amount: number }[] {
  return rows.filter((r) => r.amount > 0 && r.mode.trim() !== '').map((r) => ({ mode: r.mode, amount: roundMoney(r.amount) }));
}

/** A payment mode as the shop names it ("UPI"), or its code in capitals when the shop has no such mode. */
export function modeName(code: string, modes: readonly Pick<PaymentMode, 'code' | 'name'>[] = []): string {
  const name = modes.find((m) => m.code === code)?.name?.trim();
  return name || code.toUpperCase();
}

export const splitModesText = (splits: readonly { mode: string }[], modes: readonly Pick<PaymentMode, 'code' | 'name'>[] = []) =>
  splits.map((s) => modeName(s.mode, modes)).join(' + ');

/** The payment mode the forms offer first: "cash" unless the active modes lack it. */
export function defaultModeOf(modes: readonly Pick<PaymentMode, 'code'>[]): string {
  if (modes.length === 0 || modes.some((m) => m.code === 'cash')) return 'cash';
  return modes[0]!.code;
}

export const formLineKey = () => `l-${Math.random().toString(36).slice(2, 10)}`;

export function stockMessageForForm(name: string, cap: number): string {
  return cap <= 0
    ? `${name} is out of stock. Turn on Allow negative billing for this item to sell it.`
    : `Only ${cap} of ${name} in stock. Turn on Allow negative billing for this item to sell more.`;
}
