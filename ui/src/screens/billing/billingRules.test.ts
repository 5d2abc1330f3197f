import { describe, expect, it } from 'vitest';
import type { Scheme } from '../../api/types';
import {
  addSplitRow, exactSplit, finalSplits, firstModeOf, formTotals, interStateFor, lineKey, lineName, purchaseTotals,
  schemeDiscount, splitAmountOf, splitModesText, splitSummary, startingPrice, stockCap, wholeRupees, wholesalePrice,
} from './billingRules';

const item = { sale_price: 120, wholesale_price: 90, wholesale_min_qty: 10 };

describe('wholesale price switch', () => {
  it.each([
    ['a tier reached', 10, 120, null, 90],
    ['below the tier', 9, 90, null, 120],
    ['a price typed by hand', 10, 100, null, 100],
    ['a wholesale party at 1 unit', 1, 120, { price_mode: 'wholesale' }, 90],
    ['a retail party below the tier', 1, 90, { price_mode: 'retail' }, 120],
  ])('%s', (_n, qty, price, party, expected) => {
    expect(wholesalePrice(item, qty, price, party)).toBe(expected);
  });

  it('leaves an item without a wholesale price at its sale price', () => {
    expect(wholesalePrice({ sale_price: 50, wholesale_price: 0, wholesale_min_qty: 5 }, 20, 50, { price_mode: 'wholesale' })).toBe(50);
  });
});

describe('line key, name, starting price and stock cap', () => {
  it('keys and names a variant apart from its item', () => {
    expect(lineKey('i1')).toBe('i1');
    expect(lineKey('i1', 'v2')).toBe('i1|v2');
    expect(lineName('Shirt', ' M / Blue ')).toBe('Shirt (M / Blue)');
    expect(lineName('Shirt', '  ')).toBe('Shirt');
    expect(startingPrice({ sale_price: 499 }, { price: 0 })).toBe(499);
    expect(startingPrice({ sale_price: 499 }, { price: 549 })).toBe(549);
  });

  it.each([
    ['a product', { item_type: 'product', allow_negative_stock: false, stock_qty: 4 }, null, 4],
    ['a service', { item_type: 'service', allow_negative_stock: false, stock_qty: 0 }, null, null],
    ['negative billing allowed', { item_type: 'product', allow_negative_stock: true, stock_qty: 0 }, null, null],
    ['a variant', { item_type: 'product', allow_negative_stock: false, stock_qty: 9 }, { stock_qty: 2 }, 2],
  ])('%s', (_n, it_, variant, cap) => {
    expect(stockCap(it_, variant)).toBe(cap);
  });
});

describe('scheme discount', () => {
  const scheme = (s: Partial<Scheme>): Scheme => ({
    id: 's', name: 's', scheme_type: 'qty_discount', min_qty: 0, discount_pct: 0, item_id: null, party_id: null,
    starts_on: null, ends_on: null, is_active: true, ...s,
  });
  const day = '2026-12-15';
  it.each([
    ['the larger of two', [scheme({ discount_pct: 5 }), scheme({ discount_pct: 8 })], 1, 0, 8],
    ['never below the current', [scheme({ discount_pct: 5 })], 1, 10, 10],
    ['from 12 units', [scheme({ discount_pct: 10, min_qty: 12 })], 12, 0, 10],
    ['not at 11 units', [scheme({ discount_pct: 10, min_qty: 12 })], 11, 0, 0],
    ['ending on the bill date', [scheme({ discount_pct: 7, ends_on: day })], 1, 0, 7],
    ['starting the next day', [scheme({ discount_pct: 7, starts_on: '2026-12-16' })], 1, 0, 0],
    ['of another item', [scheme({ discount_pct: 7, item_id: 'other' })], 1, 0, 0],
    ['of another party', [scheme({ discount_pct: 7, party_id: 'p2' })], 1, 0, 0],
    ['switched off', [scheme({ discount_pct: 7, is_active: false })], 1, 0, 0],
  ])('%s', (_n, schemes, qty, current, expected) => {
    expect(schemeDiscount(schemes, 'i1', 'p1', qty, `${day}T10:00:00`, current)).toBe(expected);
  });
});

describe('inter-state rule', () => {
  it.each([
    ['29', '27', true],
    ['29', '29', false],
    ['29', null, false],
    [null, '27', false],
    [' ', '27', false],
  ])('%s against %s', (a, b, expected) => {
    expect(interStateFor(a, b)).toBe(expected);
  });
});

describe('sale form totals', () => {
  it('takes the tax out of a tax-inclusive price', () => {
    expect(formTotals([{ quantity: 1, price: 118, discount_pct: 0, gst_rate: 18 }], false, true)).toMatchObject({
      taxable: 100, cgst: 9, sgst: 9, igst: 0, grand: 118,
    });
  });

  it('rounds 3 × 33.33 at 5% to 105 with a paisa of round-off', () => {
    expect(formTotals([{ quantity: 3, price: 33.33, discount_pct: 0, gst_rate: 5 }], false, false)).toEqual({
      taxable: 99.99, cgst: 2.5, sgst: 2.5, igst: 0, tax: 5, beforeRounding: 104.99, grand: 105, roundOff: 0.01,
    });
  });

  it('puts the whole tax in IGST between states and applies the line discount', () => {
    expect(formTotals([{ quantity: 2, price: 500, discount_pct: 10, gst_rate: 12 }], true, false)).toMatchObject({
      taxable: 900, cgst: 0, sgst: 0, igst: 108, grand: 1008,
    });
  });
});

describe('purchase totals', () => {
  it('two lines of 10 × 50 at 18% make 1180', () => {
    const line = { quantity: 10, price: 50, gst_rate: 18 };
    expect(purchaseTotals([line, line], false)).toEqual({ taxable: 1000, cgst: 90, sgst: 90, igst: 0, total: 1180, roundOff: 0, grand: 1180 });
  });
});

describe('payment split', () => {
  const modes = [{ code: 'cash' }, { code: 'upi' }, { code: 'card' }];
  const row = (mode: string, amount: number) => ({ key: mode, mode, amount });

  it('shows change for 500 cash and 300 card on 750 and hands back both', () => {
    const rows = [row('cash', 500), row('card', 300)];
    expect(splitSummary(750, rows)).toEqual({ due: 750, paid: 800, remaining: 0, change: 50 });
    expect(finalSplits(rows)).toEqual([{ mode: 'cash', amount: 500 }, { mode: 'card', amount: 300 }]);
  });

  it('starts a total of 749.60 at 750 and leaves a remainder for credit', () => {
    expect(splitSummary(749.6, [row('cash', 700)])).toEqual({ due: 750, paid: 700, remaining: 50, change: 0 });
  });

  it('adds a row with the first unused mode and the amount left', () => {
    const next = addSplitRow([row('cash', 1000)], 1119, modes, 'cash');
    expect(next.map((r) => [r.mode, r.amount])).toEqual([['cash', 1000], ['upi', 119]]);
    expect(next[1]!.key).toMatch(/^p-[0-9a-z]{7}$/);
  });

  it('"Exact amount" puts the total on the first row', () => {
    expect(exactSplit([row('cash', 3), row('upi', 9)], 1118.5).map((r) => r.amount)).toEqual([1119, 0]);
  });

  it('drops empty rows and keeps the paise of an amount', () => {
    expect(finalSplits([row('cash', 0), row(' ', 50), row('upi', 20.5)])).toEqual([{ mode: 'upi', amount: 20.5 }]);
    expect([splitAmountOf(12.6), splitAmountOf(-5), splitAmountOf(Number.NaN)]).toEqual([12.6, 0, 0]);
  });

  it('offers the given mode when it exists, else the first', () => {
    expect(firstModeOf('upi', modes)).toBe('upi');
    expect(firstModeOf('cheque', modes)).toBe('cash');
    expect(firstModeOf('upi', [])).toBe('cash');
    expect(splitModesText([{ mode: 'cash' }, { mode: 'upi' }])).toBe('CASH + UPI');
    expect(splitModesText([{ mode: 'cash' }, { mode: 'upi' }], [{ code: 'cash', name: 'Cash' }, { code: 'upi', name: 'UPI' }])).toBe('Cash + UPI');
  });

  it('rounds whole rupees halves up', () => {
    expect([wholeRupees(0.5), wholeRupees(104.49), wholeRupees(-0.5)]).toEqual([1, 104, 0]);
  });
});
