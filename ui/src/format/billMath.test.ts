import { describe, expect, it } from 'vitest';
import { billFigures, exact, percentOf, roundPaise, type BillLineInput } from './billMath';

const L = (quantity: number, price: number, gst_rate: number, discount_pct = 0): BillLineInput => ({ quantity, price, gst_rate, discount_pct });

interface Case {
  name: string;
  lines: BillLineInput[];
  interState?: boolean;
  inclusive?: boolean;
  billDiscount?: number;
  want: { taxable: number; cgst: number; sgst: number; igst: number; tax: number; roundOff: number; grand: number };
}

// Every figure worked out by hand, in exact decimals, halves away from zero.
const cases: Case[] = [
  {
    // 771 × 2.5% = 19.275 → 19.28 each; 771 + 38.56 = 809.56 → 810
    name: 'an exact half of a paisa in CGST and SGST goes up',
    lines: [L(1, 771, 5)],
    want: { taxable: 771, cgst: 19.28, sgst: 19.28, igst: 0, tax: 38.56, roundOff: 0.44, grand: 810 },
  },
  {
    // 5.70 × 5% = 0.285 → 0.29; 5.99 → 6
    name: 'an exact half in IGST goes up',
    lines: [L(1, 5.7, 5)],
    interState: true,
    want: { taxable: 5.7, cgst: 0, sgst: 0, igst: 0.29, tax: 0.29, roundOff: 0.01, grand: 6 },
  },
  {
    // 99.99 × 2.5% = 2.49975 → 2.50 each; 104.99 → 105
    name: '3 × 33.33 at 5%',
    lines: [L(3, 33.33, 5)],
    want: { taxable: 99.99, cgst: 2.5, sgst: 2.5, igst: 0, tax: 5, roundOff: 0.01, grand: 105 },
  },
  {
    // 1.5 × 42.50 = 63.75; × 6% = 3.825 → 3.83 each; 71.41 → 71
    name: 'a quantity of 1.5 at a price with paise',
    lines: [L(1.5, 42.5, 12)],
    want: { taxable: 63.75, cgst: 3.83, sgst: 3.83, igst: 0, tax: 7.66, roundOff: -0.41, grand: 71 },
  },
  {
    // 2 × 49.50 = 99; 10% off = 9.90; 89.10 × 9% = 8.019 → 8.02 each; 105.14 → 105
    name: 'a line discount',
    lines: [L(2, 49.5, 18, 10)],
    want: { taxable: 89.1, cgst: 8.02, sgst: 8.02, igst: 0, tax: 16.04, roundOff: -0.14, grand: 105 },
  },
  {
    // 0.333 × 150 = 49.95; × 5% = 2.4975 → 2.50; 52.45 → 52
    name: 'a quantity of three places between states',
    lines: [L(0.333, 150, 5)],
    interState: true,
    want: { taxable: 49.95, cgst: 0, sgst: 0, igst: 2.5, tax: 2.5, roundOff: -0.45, grand: 52 },
  },
  {
    // 118 / 1.18 = 100; 9 each
    name: 'a tax-inclusive price',
    lines: [L(1, 118, 18)],
    inclusive: true,
    want: { taxable: 100, cgst: 9, sgst: 9, igst: 0, tax: 18, roundOff: 0, grand: 118 },
  },
  {
    // 10 / 1.18 = 8.4745… → 8.47; × 9% = 0.7623 → 0.76 each; 9.99 → 10
    name: 'a tax-inclusive price that does not divide',
    lines: [L(1, 10, 18)],
    inclusive: true,
    want: { taxable: 8.47, cgst: 0.76, sgst: 0.76, igst: 0, tax: 1.52, roundOff: 0.01, grand: 10 },
  },
  {
    // 105 / 1.05 = 100; IGST is what is left of the price: 5
    name: 'a tax-inclusive price between states',
    lines: [L(1, 105, 5)],
    interState: true,
    inclusive: true,
    want: { taxable: 100, cgst: 0, sgst: 0, igst: 5, tax: 5, roundOff: 0, grand: 105 },
  },
  {
    // 400 taxable, CGST = SGST = 10; ₹100 off leaves 3/4: 300, 7.50 each; 315
    name: 'a bill discount spread over the tax',
    lines: [L(1, 200, 5), L(1, 200, 5)],
    billDiscount: 100,
    want: { taxable: 300, cgst: 7.5, sgst: 7.5, igst: 0, tax: 15, roundOff: 0, grand: 315 },
  },
  {
    // 100.10 × 9% = 9.009 → 9.01 each; 0.10 off leaves 100/100.10: 100.00 and 9.01 × 100 / 100.1 = 9.000999 → 9.00
    name: 'a bill discount of paise',
    lines: [L(1, 100.1, 18)],
    billDiscount: 0.1,
    want: { taxable: 100, cgst: 9, sgst: 9, igst: 0, tax: 18, roundOff: 0, grand: 118 },
  },
  {
    // no tax; 100.50 is half a rupee: 101
    name: 'half a rupee of grand total goes up',
    lines: [L(1, 100.5, 0)],
    want: { taxable: 100.5, cgst: 0, sgst: 0, igst: 0, tax: 0, roundOff: 0.5, grand: 101 },
  },
  {
    // 33.33% of 30 = 9.999 → 10.00 off; 20 × 9% = 1.80 each
    name: 'an offer percent of two places',
    lines: [L(3, 10, 18, 33.33)],
    want: { taxable: 20, cgst: 1.8, sgst: 1.8, igst: 0, tax: 3.6, roundOff: 0.4, grand: 24 },
  },
];

describe('a bill worked out as the saved bill is', () => {
  it.each(cases)('$name', (c) => {
    const f = billFigures(c.lines, { interState: c.interState ?? false, pricesIncludeTax: c.inclusive ?? false, billDiscount: c.billDiscount });
    const { taxable, cgst, sgst, igst, tax, roundOff, grand } = f;
    expect({ taxable, cgst, sgst, igst, tax, roundOff, grand }).toEqual(c.want);
  });

  it.each(cases)('$name: the parts add up to the total as shown', (c) => {
    const f = billFigures(c.lines, { interState: c.interState ?? false, pricesIncludeTax: c.inclusive ?? false, billDiscount: c.billDiscount });
    const paise = (x: number) => Math.round(x * 100);
    expect(paise(f.cgst) + paise(f.sgst) + paise(f.igst)).toBe(paise(f.tax));
    expect(paise(f.taxable) + paise(f.tax) + paise(f.roundOff)).toBe(paise(f.grand));
    expect(paise(f.beforeRounding)).toBe(paise(f.taxable) + paise(f.tax));
  });

  it('works out each line on its own', () => {
    const [a, b] = billFigures([L(2, 49.5, 18, 10), L(1, 771, 5)], { interState: false, pricesIncludeTax: false }).lines;
    expect(a).toEqual({ gross: 99, discount: 9.9, taxable: 89.1, cgst: 8.02, sgst: 8.02, igst: 0, total: 105.14 });
    expect(b).toEqual({ gross: 771, discount: 0, taxable: 771, cgst: 19.28, sgst: 19.28, igst: 0, total: 809.56 });
  });
});

describe('exact decimals', () => {
  it('takes a number as the decimal it is written as', () => {
    expect(exact(0.1)).toEqual({ n: 1n, d: 10n });
    expect(exact(-2.5)).toEqual({ n: -25n, d: 10n });
    expect(exact(1e-7)).toEqual({ n: 1n, d: 10000000n });
    expect(exact(Number.NaN)).toEqual({ n: 0n, d: 1n });
  });

  it('rounds halves away from zero where binary rounding would not', () => {
    // 1.005 and 2.675 are a hair below their halves as binary doubles
    expect([roundPaise(1.005), roundPaise(2.675), roundPaise(-1.005), roundPaise(1.004)]).toEqual([1.01, 2.68, -1.01, 1]);
    // 10% of 998.05 = 99.805 → 99.81 (998.05 × 10 / 100 in doubles is 99.80499…)
    expect(percentOf(998.05, 10)).toBe(99.81);
  });
});
