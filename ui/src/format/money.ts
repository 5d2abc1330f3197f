// The interface's money rounding and GST split. The back end recomputes
// every saved document; these give the screens the same figures beforehand.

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
  const tax = roundMoney((taxable * r) / 100);
  const total = roundMoney(taxable + tax);
  if (interState) return { taxable, tax, cgst: 0, sgst: 0, igst: tax, total };
  const cgst = roundMoney(tax / 2);
  const sgst = roundMoney(tax - cgst);
  return { taxable, tax, cgst, sgst, igst: 0, total };
}
