// A bill's figures as the back end works them out when it saves the bill,
// in exact decimal arithmetic: every amount, quantity, percent and rate is
// taken as the decimal it is written as (49.5, 0.333, 18), every step is an
// exact fraction, and each rounding to paise (or, for the grand total, to
// whole rupees) takes halves away from zero. The order of the steps is the
// back end's: the line's gross, its discount, its net, its taxable value
// (out of a tax-inclusive price), CGST and SGST each half the rate on the
// taxable value, or IGST; then the sums, the bill discount spread by the
// ratio of what is left, the total tax, the grand total in whole rupees and
// the round-off that makes the parts add up to it.

/** An exact fraction n / d, d > 0. */
interface Frac {
  n: bigint;
  d: bigint;
}

const ZERO: Frac = { n: 0n, d: 1n };
const ONE: Frac = { n: 1n, d: 1n };

/** The decimal a finite number is written as (its shortest text); not finite counts 0. */
export function exact(x: number): Frac {
  if (!Number.isFinite(x) || x === 0) return ZERO;
  const m = /^(-?)(\d+)(?:\.(\d+))?(?:e([+-]?\d+))?$/.exec(String(x));
  if (!m) return ZERO;
  const [, sign, whole, fraction = '', exp = '0'] = m;
  let n = BigInt(whole + fraction);
  let d = 10n ** BigInt(fraction.length);
  const e = Number(exp);
  if (e > 0) n *= 10n ** BigInt(e);
  else if (e < 0) d *= 10n ** BigInt(-e);
  return { n: sign === '-' ? -n : n, d };
}

const add = (a: Frac, b: Frac): Frac => ({ n: a.n * b.d + b.n * a.d, d: a.d * b.d });
const sub = (a: Frac, b: Frac): Frac => ({ n: a.n * b.d - b.n * a.d, d: a.d * b.d });
const mul = (a: Frac, b: Frac): Frac => ({ n: a.n * b.n, d: a.d * b.d });
const div = (a: Frac, b: Frac): Frac => (b.n < 0n ? { n: -a.n * b.d, d: a.d * -b.n } : { n: a.n * b.d, d: a.d * b.n });
const cmp = (a: Frac, b: Frac) => {
  const l = a.n * b.d, r = b.n * a.d;
  return l < r ? -1 : l > r ? 1 : 0;
};
const max = (a: Frac, b: Frac) => (cmp(a, b) >= 0 ? a : b);
const positive = (a: Frac) => a.n > 0n;

/** n / d to a whole number, halves away from zero. */
function roundHalfAway(n: bigint, d: bigint): bigint {
  const neg = n < 0n;
  const a = neg ? -n : n;
  const q = (2n * a + d) / (2n * d);
  return neg ? -q : q;
}

/** A fraction rounded to paise, halves away from zero, kept as integer paise. */
const toPaise = (a: Frac): bigint => roundHalfAway(a.n * 100n, a.d);
const paise = (p: bigint): Frac => ({ n: p, d: 100n });
const rupees = (p: bigint) => Number(p) / 100;

/** A money amount rounded to paise, halves away from zero, in exact decimals. */
export function roundPaise(x: number): number {
  return rupees(toPaise(exact(x)));
}

/** pct percent of an amount, to the paisa (halves away from zero), in exact decimals. */
export function percentOf(amount: number, pct: number): number {
  return rupees(toPaise(div(mul(exact(amount), exact(pct)), { n: 100n, d: 1n })));
}

export interface BillLineInput {
  quantity: number;
  price: number;
  discount_pct?: number | null;
  gst_rate: number;
}

export interface BillLine {
  gross: number;
  discount: number;
  taxable: number;
  cgst: number;
  sgst: number;
  igst: number;
  /** taxable + CGST + SGST + IGST */
  total: number;
}

export interface BillFigures {
  lines: BillLine[];
  /** quantity × price over the lines */
  subtotal: number;
  /** the lines' discounts and the bill discount */
  discount: number;
  taxable: number;
  cgst: number;
  sgst: number;
  igst: number;
  tax: number;
  /** taxable + tax, before the grand total is taken to whole rupees */
  beforeRounding: number;
  roundOff: number;
  grand: number;
}

interface LinePaise {
  gross: Frac;
  discount: bigint;
  taxable: bigint;
  cgst: bigint;
  sgst: bigint;
  igst: bigint;
}

const HUNDRED: Frac = { n: 100n, d: 1n };
const TWO: Frac = { n: 2n, d: 1n };

function linePaise(l: BillLineInput, interState: boolean, pricesIncludeTax: boolean): LinePaise {
  const q = exact(l.quantity), p = exact(l.price), d = exact(l.discount_pct ?? 0), g = exact(l.gst_rate);
  const gross = mul(p, q);
  const discount = toPaise(div(mul(gross, d), HUNDRED));
  const net = toPaise(sub(gross, paise(discount)));
  let taxable: bigint;
  let rawTax: Frac;
  if (pricesIncludeTax && positive(g)) {
    taxable = toPaise(div(paise(net), add(div(g, HUNDRED), ONE)));
    rawTax = paise(net - taxable);
  } else {
    taxable = net;
    rawTax = div(mul(g, paise(net)), HUNDRED);
  }
  if (interState) return { gross, discount, taxable, cgst: 0n, sgst: 0n, igst: toPaise(rawTax) };
  // Central and State tax: each half the rate on the same taxable value, rounded on its own.
  const half = toPaise(div(mul(paise(taxable), div(g, TWO)), HUNDRED));
  return { gross, discount, taxable, cgst: half, sgst: half, igst: 0n };
}

/** The bill's figures, as the saved bill will have them. */
export function billFigures(
  lines: readonly BillLineInput[],
  opts: { interState: boolean; pricesIncludeTax: boolean; billDiscount?: number },
): BillFigures {
  const computed = lines.map((l) => linePaise(l, opts.interState, opts.pricesIncludeTax));
  let gross = ZERO;
  let discounts = 0n, taxableSum = 0n, cgst = 0n, sgst = 0n, igst = 0n;
  for (const c of computed) {
    gross = add(gross, c.gross);
    discounts += c.discount;
    taxableSum += c.taxable;
    cgst += c.cgst;
    sgst += c.sgst;
    igst += c.igst;
  }
  const billDiscount = exact(opts.billDiscount ?? 0);
  const t = paise(taxableSum);
  // What is left after the bill discount, as a share of the taxable sum.
  const ratio = taxableSum > 0n ? div(max(sub(t, max(billDiscount, ZERO)), ZERO), t) : ONE;
  const taxable = toPaise(mul(t, ratio));
  const c = toPaise(mul(paise(cgst), ratio));
  const s = toPaise(mul(paise(sgst), ratio));
  const i = toPaise(mul(paise(igst), ratio));
  const tax = c + s + i;
  const before = taxable + tax;
  const grand = roundHalfAway(before, 100n) * 100n;
  return {
    lines: computed.map((l) => ({
      gross: rupees(toPaise(l.gross)), discount: rupees(l.discount), taxable: rupees(l.taxable),
      cgst: rupees(l.cgst), sgst: rupees(l.sgst), igst: rupees(l.igst), total: rupees(l.taxable + l.cgst + l.sgst + l.igst),
    })),
    subtotal: rupees(toPaise(gross)),
    discount: rupees(toPaise(add(paise(discounts), billDiscount))),
    taxable: rupees(taxable),
    cgst: rupees(c),
    sgst: rupees(s),
    igst: rupees(i),
    tax: rupees(tax),
    beforeRounding: rupees(before),
    roundOff: rupees(grand - before),
    grand: rupees(grand),
  };
}
