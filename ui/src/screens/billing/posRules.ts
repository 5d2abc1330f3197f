// The point of sale's cart arithmetic: buy-x-get-y offers, line and bill
// discounts, and the totals shown before the back end saves the bill.
import type { PosCoupon } from '../../state/coupons';
import { roundMoney } from '../../format/money';
import { wholeRupees } from './billingRules';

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
  const gross = roundMoney(line.quantity * line.price);
  const discount = roundMoney((gross * pct) / 100);
  const net = roundMoney(gross - discount);
  const tax = roundMoney((net * (Number.isFinite(line.gst_rate) ? line.gst_rate : 0)) / 100);
  return { pct, gross, discount, net, tax };
}

export interface CartTotals {
  subtotal: number;
  lineDiscounts: number;
  net: number;
  billDiscount: number;
  taxable: number;
  tax: number;
  total: number;
  grand: number;
  quantity: number;
}

export function cartTotals(cart: readonly CartLine[], billPct: number, billAmount: number): CartTotals {
  let subtotal = 0, lineDiscounts = 0, net = 0, tax = 0, quantity = 0;
  for (const l of cart) {
    const a = lineAmounts(l);
    subtotal += a.gross;
    lineDiscounts += a.discount;
    net += a.net;
    tax += a.tax;
    quantity += l.quantity;
  }
  const t = roundMoney(net);
  const taxSum = roundMoney(tax);
  const d = billAmount > 0 ? Math.min(Math.max(0, billAmount), t) : roundMoney((t * clampPct(billPct)) / 100);
  const ratio = t > 0 ? (t - d) / t : 1;
  const taxable = roundMoney(t * ratio);
  const taxShown = roundMoney(taxSum * ratio);
  const total = roundMoney(taxable + taxShown);
  return {
    subtotal: roundMoney(subtotal), lineDiscounts: roundMoney(lineDiscounts), net: t, billDiscount: d,
    taxable, tax: taxShown, total, grand: wholeRupees(total), quantity,
  };
}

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
