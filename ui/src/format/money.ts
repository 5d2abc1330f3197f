// The interface's money rounding and GST split, for the figures a screen
// shows before it saves. Rounding to paise is done in exact decimals, halves
// away from zero (1.005 gives 1.01, -1.005 gives -1.01), as the back end
// rounds; a bill's whole arithmetic is in billMath.ts.
import { roundPaise } from './billMath';

/** Rounds to paise, halves away from zero; a non-finite amount becomes 0. */
export function roundMoney(x: number): number {
  if (!Number.isFinite(x)) return 0;
  return roundPaise(x);
}

export interface GstSplit {
  taxable: number;
  tax: number;
  cgst: number;
  sgst: number;
  igst: number;
  total: number;
}

export function gstSplit(taxableAmount: number, rate: number, interState: boolean): GstSplit {
  const taxable = roundMoney(Math.max(0, taxableAmount));
  const r = Number.isFinite(rate) ? Math.max(0, rate) : 0;
  if (taxable === 0 || r === 0) return { taxable, tax: 0, cgst: 0, sgst: 0, igst: 0, total: taxable };
  if (interState) {
    const tax = roundMoney((taxable * r) / 100);
    return { taxable, tax, cgst: 0, sgst: 0, igst: tax, total: roundMoney(taxable + tax) };
  }
  // Central and State tax: each half the rate on the taxable value, rounded on its own.
  const cgst = roundMoney((taxable * (r / 2)) / 100);
  const tax = roundMoney(cgst + cgst);
  return { taxable, tax, cgst, sgst: cgst, igst: 0, total: roundMoney(taxable + tax) };
}
