// The payments screen's own rules: one row per invoice's splits, and the
// allocation of a payment over a party's unpaid invoices (the
// back end checks the result again).
import type { OutstandingInvoice, Payment, PaymentMode } from '../../api/types';
import { modeName } from './billingRules';
import { roundMoney } from '../../format/money';

export interface PaymentGroup {
  key: string;
  invoice_id: string | null;
  invoice_number: string | null;
  payment_type: string;
  party_name: string | null;
  payment_date: string;
  amount: number;
  splits: Payment[];
}

/**
 * Rows of one invoice and type join one group; others stand alone. Groups keep their first row's place.
 * The register comes newest first, so a group's splits are turned round into the order they were entered.
 */
export function groupPayments(rows: readonly Payment[]): PaymentGroup[] {
  const groups: PaymentGroup[] = [];
  const byKey = new Map<string, PaymentGroup>();
  for (const row of rows) {
    if (row.invoice_id) {
      const key = `inv-${row.invoice_id}:${row.payment_type}`;
      const found = byKey.get(key);
      if (found) {
        found.amount += row.amount;
        found.splits.push(row);
        continue;
      }
      const group: PaymentGroup = {
        key, invoice_id: row.invoice_id, invoice_number: row.invoice_number ?? null, payment_type: row.payment_type,
        party_name: row.party_name, payment_date: row.payment_date, amount: row.amount, splits: [row],
      };
      byKey.set(key, group);
      groups.push(group);
    } else {
      groups.push({
        key: row.id, invoice_id: null, invoice_number: null, payment_type: row.payment_type, party_name: row.party_name,
        payment_date: row.payment_date, amount: row.amount, splits: [row],
      });
    }
  }
  for (const g of groups) g.splits.reverse();
  return groups;
}

export function groupModeText(group: Pick<PaymentGroup, 'splits'>, modes: readonly Pick<PaymentMode, 'code' | 'name'>[] = []): string {
  if (group.splits.length > 1) return `Split · ${group.splits.map((s) => modeName(s.mode, modes)).join(' + ')}`;
  const first = group.splits[0];
  return first ? modeName(first.mode, modes) : '';
}

export function groupReference(group: Pick<PaymentGroup, 'splits'>): string {
  return group.splits.find((s) => (s.reference ?? '').trim() !== '')?.reference ?? '—';
}

/** Invoice id → rupees above 0. */
export type Allocations = Readonly<Record<string, number>>;

/** One invoice's allocation: between 0 and its balance, to the paisa; 0 removes it. */
export function setAllocation(allocs: Allocations, invoice: Pick<OutstandingInvoice, 'id' | 'balance_amount'>, value: number): Allocations {
  const cap = roundMoney(invoice.balance_amount);
  const v = Math.min(Math.max(roundMoney(value), 0), cap);
  const next: Record<string, number> = { ...allocs };
  if (v > 0) next[invoice.id] = v;
  else delete next[invoice.id];
  return next;
}

/**
 * "Auto allocate": with no amount, every invoice its rounded balance;
 * otherwise the amount over the invoices in list order, each the smaller of
 * what is left and its balance.
 */
export function autoAllocate(amount: number, invoices: readonly Pick<OutstandingInvoice, 'id' | 'balance_amount'>[]): Allocations {
  const out: Record<string, number> = {};
  let left = roundMoney(amount);
  const all = left <= 0;
  for (const inv of invoices) {
    if (!all && left <= 0) break;
    const due = Math.max(roundMoney(inv.balance_amount), 0);
    const share = all ? due : Math.min(left, due);
    if (share > 0) out[inv.id] = share;
    if (!all) left = roundMoney(left - share);
  }
  return out;
}

export const allocatedTotal = (allocs: Allocations) => roundMoney(Object.values(allocs).reduce((s, v) => s + v, 0));

/** What save_payment is given as the amount: the allocated total when there is one. */
export function amountToSave(formAmount: number, allocs: Allocations): number {
  const total = allocatedTotal(allocs);
  return total > 0 ? total : formAmount;
}

export function allocationList(allocs: Allocations): { invoice_id: string; amount: number }[] {
  return Object.entries(allocs).filter(([, v]) => v > 0).map(([invoice_id, amount]) => ({ invoice_id, amount }));
}

export function savedMessage(allocatedInvoices: number): string {
  if (allocatedInvoices === 0) return 'Payment saved';
  return `Payment saved · applied to ${allocatedInvoices} ${allocatedInvoices === 1 ? 'invoice' : 'invoices'}`;
}

export function allocatedLine(allocs: Allocations): string | null {
  const n = Object.keys(allocs).length;
  if (n === 0) return null;
  return `${n} ${n === 1 ? 'invoice' : 'invoices'}`;
}
