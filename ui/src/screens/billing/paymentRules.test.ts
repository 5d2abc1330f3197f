import { describe, expect, it } from 'vitest';
import type { Payment } from '../../api/types';
import {
  allocatedTotal, allocationList, amountToSave, autoAllocate, groupModeText, groupPayments, groupReference, savedMessage,
  setAllocation,
} from './paymentRules';

const due = (id: string, balance_amount: number) => ({ id, balance_amount });

describe('automatic allocation', () => {
  it.each([
    ['1,000 over 600.40 and 700', 1000, [due('a', 600.4), due('b', 700)], { a: 600.4, b: 399.6 }],
    ['0 over 250.6 and 0.3: each its balance to the paisa', 0, [due('a', 250.6), due('b', 0.3)], { a: 250.6, b: 0.3 }],
    ['an amount below the first balance', 150, [due('a', 600.4), due('b', 700)], { a: 150 }],
    ['an amount above every balance', 5000, [due('a', 100), due('b', 200)], { a: 100, b: 200 }],
    ['a negative amount counts as none', -20, [due('a', 99.5)], { a: 99.5 }],
    ['no invoices', 500, [], {}],
  ])('%s', (_name, amount, invoices, expected) => {
    expect(autoAllocate(amount, invoices)).toEqual(expected);
  });

  it('makes the amount follow the allocated total', () => {
    const allocs = autoAllocate(0, [due('a', 250.6), due('b', 0.3)]);
    expect(allocatedTotal(allocs)).toBe(250.9);
    expect(amountToSave(75, allocs)).toBe(250.9);
    expect(amountToSave(75, {})).toBe(75);
  });
});

describe('an allocation typed by hand', () => {
  it.each([
    ['900 over 700.49 is capped at the balance', 900, { x: 700.49 }],
    ['paise are kept', 120.5, { x: 120.5 }],
    ['0 removes the invoice', 0, {}],
    ['a negative number removes it too', -5, {}],
  ])('%s', (_name, value, expected) => {
    expect(setAllocation({ x: 300 }, due('x', 700.49), value)).toEqual(expected);
  });

  it('sends only allocations above 0, in the order they were set', () => {
    let allocs = setAllocation({}, due('b', 50), 20);
    allocs = setAllocation(allocs, due('a', 50), 30);
    expect(allocationList(allocs)).toEqual([{ invoice_id: 'b', amount: 20 }, { invoice_id: 'a', amount: 30 }]);
  });

  it.each([
    [0, 'Payment saved'],
    [1, 'Payment saved · applied to 1 invoice'],
    [2, 'Payment saved · applied to 2 invoices'],
  ])('after %d allocations the message reads %s', (n, text) => {
    expect(savedMessage(n)).toBe(text);
  });
});

const row = (over: Partial<Payment>): Payment => ({
  id: 'p', payment_type: 'in', party_id: null, party_name: 'Asha', amount: 0, mode: 'cash', reference: null,
  payment_date: '2026-04-01', notes: null, created_at: '', invoice_id: null, invoice_number: null, ...over,
});

describe('grouping the payment list', () => {
  it("joins one invoice's splits into one row, in the order of their first row", () => {
    const groups = groupPayments([
      row({ id: '1', invoice_id: 'inv1', invoice_number: 'INV-1', amount: 500, mode: 'cash' }),
      row({ id: '2', amount: 90, mode: 'upi', reference: 'R-9' }),
      row({ id: '3', invoice_id: 'inv1', invoice_number: 'INV-1', amount: 300, mode: 'upi', reference: 'U-1' }),
      row({ id: '4', invoice_id: 'inv1', invoice_number: 'INV-1', amount: 200.5, mode: 'card' }),
      row({ id: '5', invoice_id: 'inv1', payment_type: 'out', amount: 10 }),
    ]);
    expect(groups.map((g) => g.key)).toEqual(['inv-inv1:in', '2', 'inv-inv1:out']);
    expect(groups[0].amount).toBe(1000.5);
    // Newest first in, entered order out.
    expect(groups[0].splits.map((s) => s.id)).toEqual(['4', '3', '1']);
    // Modes by the shop's names; a code the shop has no mode for in capitals.
    const modes = [{ code: 'cash', name: 'Cash' }, { code: 'upi', name: 'UPI' }];
    expect(groupModeText(groups[0], modes)).toBe('Split · CARD + UPI + Cash');
    expect(groupReference(groups[0])).toBe('U-1');
    expect(groupModeText(groups[1], modes)).toBe('UPI');
    expect(groupModeText(groups[1])).toBe('UPI');
    expect(groupReference(groups[2])).toBe('—');
  });
});
