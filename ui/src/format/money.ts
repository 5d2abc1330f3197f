// The interface's money rounding and GST split, for the figures a screen
// shows before it saves. They do not always agree with the back end: this
// rounding nudges inexact halves such as 1.005 upward (1.01), the back end's
// rounds the binary value as it is (1.00), so a preview can differ from the
// saved document by a paisa. Once a document is saved, screens show the
// saved document's figures, never their own.

const NUDGE = 2 ** -52;

/** Rounds to paise, halves upward; a non-finite amount becomes 0. */
export function roundMoney(x: number): number {
  if (!Number.isFinite(x)) return 0;
  return Math.round((x + NUDGE) * 100) / 100;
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
