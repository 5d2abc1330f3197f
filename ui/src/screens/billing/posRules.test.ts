import { describe, expect, it } from 'vitest';
import { defaultCoupons } from '../../state/coupons';
import { cartTotals, offerPercent, percentText, pressBillCoupon, pressOffer, promoBadge, type CartLine } from './posRules';

const line = (over: Partial<CartLine> = {}): CartLine => ({
  key: 'i1', item_id: 'i1', variant_id: null, variant_name: null, item_name: 'Kurta', hsn_sac: null, gst_rate: 18,
  cost_price: 0, unit: 'PCS', quantity: 1, price: 499, discount_pct: 0, line_promo: null, promo_bumped_qty: false, ...over,
});
const coupon = (id: string) => defaultCoupons.find((c) => c.id === id)!;
const same = (_q: number, p: number) => p;

describe('buy-x-get-y percent', () => {
  it.each([
    [3, 2, 1, 33.33],
    [4, 2, 1, 25],
    [2, 1, 1, 50],
    [3, 1, 1, 33.33],
    [5, 2, 1, 20],
    [0, 2, 1, 100],
  ])('%d units of B%dG%d: %d%%', (q, x, y, pct) => {
    expect(offerPercent(q, x, y)).toBe(pct);
  });

  it('shows the percent and the badge', () => {
    expect([percentText(25), percentText(33.33), percentText(12.5)]).toEqual(['25%', '33.3%', '12.5%']);
    expect(promoBadge({ label: ' ', buy_qty: 2, get_qty: 1 })).toBe('B2G1');
  });
});

describe('offer chips', () => {
  it('B2G1 on one unit raises it to 3, and switching it off returns to 1', () => {
    const on = pressOffer(line(), coupon('b2g1'), null, same);
    if (!('line' in on)) throw new Error(on.error);
    expect(on.line).toMatchObject({ quantity: 3, promo_bumped_qty: true });
    expect(cartTotals([on.line], 0, 0)).toMatchObject({ subtotal: 1497, lineDiscounts: 498.95, net: 998.05 });
    const off = pressOffer(on.line, coupon('b2g1'), null, same);
    if (!('line' in off)) throw new Error(off.error);
    expect(off.line).toMatchObject({ quantity: 1, line_promo: null, promo_bumped_qty: false });
  });

  it('B2G1 on five units keeps five both ways', () => {
    const on = pressOffer(line({ quantity: 5 }), coupon('b2g1'), null, same);
    if (!('line' in on)) throw new Error(on.error);
    expect(on.line.quantity).toBe(5);
    expect(offerPercent(5, 2, 1)).toBe(20);
    const off = pressOffer(on.line, coupon('b2g1'), null, same);
    expect('line' in off && off.line.quantity).toBe(5);
  });

  it('refuses an offer that stock cannot cover', () => {
    expect(pressOffer(line(), coupon('b2g1'), 2, same)).toEqual({ error: 'Need at least 3 for B2G1 but only 2 of Kurta in stock.' });
  });
});

describe('bill totals', () => {
  it.each([
    ['2 × 499 at 18% with ₹50 OFF', [line({ quantity: 2 })], 0, 50, { subtotal: 998, net: 998, billDiscount: 50, taxable: 948, tax: 170.64, total: 1118.64, grand: 1119 }],
    ['10% of the bill', [line({ quantity: 2 })], 10, 0, { billDiscount: 99.8, taxable: 898.2, tax: 161.68, grand: 1060 }],
    ['₹100 OFF on a taxable 80 discounts 80', [line({ price: 80, gst_rate: 0 })], 0, 100, { billDiscount: 80, taxable: 0, grand: 0 }],
    // CGST and SGST are each 2.5% of 85 = 2.125, rounded on its own to 2.13: the saved bill's tax is 4.26
    ['a line discount', [line({ price: 100, discount_pct: 15, gst_rate: 5 })], 0, 0, { lineDiscounts: 15, taxable: 85, tax: 4.26, total: 89.26, roundOff: -0.26, grand: 89 }],
    ['every line 100% off', [line({ discount_pct: 100 })], 0, 0, { taxable: 0, tax: 0, grand: 0 }],
  ])('%s', (_n, cart, pct, amount, expected) => {
    expect(cartTotals(cart, pct, amount)).toMatchObject(expected);
  });

  it('counts the quantities for the cart heading', () => {
    expect(cartTotals([line({ quantity: 2 }), line({ key: 'i2', quantity: 3 })], 0, 0).quantity).toBe(5);
  });
});

describe('bill coupons', () => {
  it('a percent coupon clears the amount, the same chip clears both, an amount coupon clears the percent', () => {
    const pct = pressBillCoupon({ couponId: null, pct: 0, amount: 30 }, coupon('c10'));
    expect(pct).toEqual({ couponId: 'c10', pct: 10, amount: 0 });
    expect(pressBillCoupon(pct, coupon('c10'))).toEqual({ couponId: null, pct: 0, amount: 0 });
    expect(pressBillCoupon(pct, coupon('c50'))).toEqual({ couponId: 'c50', pct: 0, amount: 50 });
  });
});
