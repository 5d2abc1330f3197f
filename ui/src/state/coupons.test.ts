import { describe, expect, it } from 'vitest';
import { defaultCoupons, parseCoupons } from './coupons';

describe('parseCoupons', () => {
  it('keeps one valid pct coupon and appends B1G1 and B2G1', () => {
    const out = parseCoupons('[{"id":"x","label":"7% OFF","kind":"pct","value":7}]');
    expect(out.map((c) => c.id)).toEqual(['x', 'b1g1', 'b2g1']);
  });

  it.each([
    [null],
    ['  '],
    ['not json'],
    ['{"id":"x"}'],
    ['[]'],
    ['[{"id":"x","label":"bad","kind":"pct","value":0},{"id":1,"label":"y","kind":"amount","value":5},{"id":"z","label":"z","kind":"gift","value":5}]'],
  ])('gives the six defaults for %j', (text) => {
    expect(parseCoupons(text)).toEqual(defaultCoupons);
  });

  it('rounds buy-x-get-y quantities down and does not append defaults when one is kept', () => {
    const out = parseCoupons('[{"id":"b3","label":"B3G1","kind":"bxgy","value":9,"buy_qty":"3.7","get_qty":1.2},{"id":"b0","label":"x","kind":"bxgy","buy_qty":0,"get_qty":1}]');
    expect(out).toEqual([{ id: 'b3', label: 'B3G1', kind: 'bxgy', value: 0, buy_qty: 3, get_qty: 1 }]);
  });
});
