// The point of sale's cart arithmetic: buy-x-get-y offers, line and bill
// discounts, and the totals shown before the back end saves the bill.
import type { PosCoupon } from '../../state/coupons';
import { billFigures, percentOf } from '../../format/billMath';
import { roundMoney } from '../../format/money';

export interface LinePromo {
  kind: 'bxgy';
  buy_qty: number;
  get_qty: number;
  label: string;
  coupon_id: string;
}

export interface CartLine {
  key: string;
  item_id: string;
  variant_id: string | null;
  variant_name: string | null;
  item_name: string;
  hsn_sac: string | null;
  gst_rate: number;
  cost_price: number;
  unit: string;
  quantity: number;
  price: number;
  discount_pct: number;
  line_promo: LinePromo | null;
  promo_bumped_qty: boolean;
}

const clampPct = (v: number) => (Number.isFinite(v) ? Math.min(100, Math.max(0, v)) : 0);
export const offerQty = (v: number | null | undefined) => Math.max(1, Math.floor(typeof v === 'number' && Number.isFinite(v) && v !== 0 ? v : 1));

export function promoBadge(p: Pick<LinePromo, 'label' | 'buy_qty' | 'get_qty'>): string {
  return p.label.trim() || `B${offerQty(p.buy_qty)}G${offerQty(p.get_qty)}`;
}

/** The percent off a buy-x-get-y line of q units. */
export function offerPercent(q: number, buyQty: number, getQty: number): number {
  const x = offerQty(buyQty), y = offerQty(getQty);
  const n = Math.floor(q);
  const paid = n <= 0 ? 0 : Math.floor(n / (x + y)) * x + Math.min(n % (x + y), x);
  return roundMoney(100 * (1 - paid / Math.max(1, n)));
}

export function effectivePercent(line: Pick<CartLine, 'quantity' | 'discount_pct' | 'line_promo'>): number {
  if (line.line_promo) return offerPercent(line.quantity, line.line_promo.buy_qty, line.line_promo.get_qty);
  return clampPct(line.discount_pct);
}

/** "33.3%" style: whole numbers bare, else one decimal without a trailing ".0". */
export function percentText(p: number): string {
  if (Number.isInteger(p)) return `${p}%`;
  return `${p.toFixed(1).replace(/\.0$/, '')}%`;
}

export function lineAmounts(line: Pick<CartLine, 'quantity' | 'price' | 'discount_pct' | 'line_promo' | 'gst_rate'>) {
  const pct = effectivePercent(line);
  const gst = Number.isFinite(line.gst_rate) ? line.gst_rate : 0;
  const [l] = billFigures([{ quantity: line.quantity, price: line.price, discount_pct: pct, gst_rate: gst }], { interState: false, pricesIncludeTax: false }).lines;
  return { pct, gross: l!.gross, discount: l!.discount, net: l!.taxable, tax: roundMoney(l!.cgst + l!.sgst + l!.igst) };
}

export interface CartTotals {
  subtotal: number;
  lineDiscounts: number;
  net: number;
  billDiscount: number;
  taxable: number;
  tax: number;
  /** taxable + tax, before the grand total is taken to whole rupees */
  total: number;
  roundOff: number;
  grand: number;
  quantity: number;
}

/**
 * The cart's bill: the line and bill discounts worked out here, the tax, the
 * grand total and its round-off as the back end works them out from the
 * lines and the bill discount the counter sends.
 */
export function cartTotals(cart: readonly CartLine[], billPct: number, billAmount: number): CartTotals {
  let quantity = 0;
  const lines = cart.map((l) => {
    quantity += l.quantity;
    return { quantity: l.quantity, price: l.price, discount_pct: effectivePercent(l), gst_rate: Number.isFinite(l.gst_rate) ? l.gst_rate : 0 };
  });
  const plain = billFigures(lines, { interState: false, pricesIncludeTax: false });
  const t = plain.taxable;
  const d = billAmount > 0 ? Math.min(Math.max(0, billAmount), t) : percentOf(t, clampPct(billPct));
  const f = d > 0 ? billFigures(lines, { interState: false, pricesIncludeTax: false, billDiscount: d }) : plain;
  return {
    subtotal: plain.subtotal, lineDiscounts: roundMoney(plain.discount), net: t, billDiscount: d,
    taxable: f.taxable, tax: f.tax, total: f.beforeRounding, roundOff: f.roundOff, grand: f.grand, quantity: roundQty(quantity),
  };
}

const roundQty = (q: number) => Math.round(q * 1000) / 1000;

/** A bill coupon pressed: the active one clears, another sets percent or amount. */
export function pressBillCoupon(
  state: { couponId: string | null; pct: number; amount: number },
  coupon: PosCoupon,
): { couponId: string | null; pct: number; amount: number } {
  if (state.couponId === coupon.id) return { couponId: null, pct: 0, amount: 0 };
  if (coupon.kind === 'pct') return { couponId: coupon.id, pct: clampPct(coupon.value), amount: 0 };
  return { couponId: coupon.id, pct: 0, amount: Math.max(0, coupon.value) };
}

export type OfferResult = { line: CartLine } | { error: string };

/**
 * A buy-x-get-y chip pressed on a line. `reprice` is the wholesale price
 * switch for a quantity; `cap` is the line's stock cap (null for none).
 */
export function pressOffer(line: CartLine, coupon: PosCoupon, cap: number | null, reprice: (qty: number, price: number) => number): OfferResult {
  if (line.line_promo && line.line_promo.coupon_id === coupon.id) {
    const quantity = line.promo_bumped_qty ? 1 : line.quantity;
    return {
      line: { ...line, quantity, line_promo: null, discount_pct: 0, promo_bumped_qty: false, price: reprice(quantity, line.price) },
    };
  }
  const x = offerQty(coupon.buy_qty), y = offerQty(coupon.get_qty);
  const g = x + y;
  const quantity = Math.max(line.quantity, g);
  if (cap !== null && quantity > cap) {
    return { error: `Need at least ${g} for ${coupon.label} but only ${cap} of ${line.item_name} in stock.` };
  }
  return {
    line: {
      ...line,
      quantity,
      price: reprice(quantity, line.price),
      discount_pct: 0,
      line_promo: { kind: 'bxgy', buy_qty: x, get_qty: y, label: coupon.label, coupon_id: coupon.id },
      promo_bumped_qty: line.quantity < g,
    },
  };
}

export const posOnlyMessage = (cap: number, name: string) =>
  `Only ${cap} of ${name} in stock. Turn on Allow negative billing to sell more.`;
