import { describe, expect, it } from 'vitest';
import { isValidEmail } from './checks';
import { dateRangeFor, parseDateText } from './dates';
import { tableActionHint, tableStatusLabel } from './dining';
import { formatAmount, formatBytes, formatDate, formatQty, formatRupees, formatWholeNumber, unitShort } from './format';

describe('amounts and quantities', () => {
  it.each([
    [125000, '₹1,25,000.00', '1,25,000.00'],
    [1234567.5, '₹12,34,567.50', '12,34,567.50'],
    [12.5, '₹12.50', '12.50'],
    [999.999, '₹1,000.00', '1,000.00'],
    [0.005, '₹0.01', '0.01'],
    [-1180, '-₹1,180.00', '-1,180.00'],
    [undefined, '₹0.00', '0.00'],
    [Number.NaN, '₹0.00', '0.00'],
    [Number.POSITIVE_INFINITY, '₹0.00', '0.00'],
  ])('money %s is %s, in a table %s', (amount, rupees, plain) => {
    expect(formatRupees(amount)).toBe(rupees);
    expect(formatAmount(amount)).toBe(plain);
  });

  it('groups a count the Indian way without decimals', () => {
    expect(formatWholeNumber(1234567.5)).toBe('12,34,568');
  });

  it.each([
    [2, '2'],
    [2.5, '2.50'],
    [1.236, '1.24'],
    [Number.NaN, '0'],
  ])('formatQty(%d) is %s', (qty, text) => {
    expect(formatQty(qty)).toBe(text);
  });

  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024, '5.0 MB'],
    [3 * 1024 ** 4, '3072.0 GB'],
  ])('formatBytes(%d) is %s', (size, text) => {
    expect(formatBytes(size)).toBe(text);
  });

  it('takes the unit short name or PCS', () => {
    const units = [{ id: 'u1', short: 'KG' }];
    expect(unitShort({ unit_id: 'u1' }, units)).toBe('KG');
    expect(unitShort({ unit_id: null }, units)).toBe('PCS');
  });
});

describe('dates', () => {
  it('reads YYYY-MM-DD as that local day and shows empty and unparseable text plainly', () => {
    const d = parseDateText(' 2025-06-05 ')!;
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()]).toEqual([2025, 5, 5, 0]);
    expect(formatDate('2025-06-05')).toBe('05 Jun 2025');
    expect(formatDate('')).toBe('—');
    expect(formatDate('next week')).toBe('next week');
  });

  it('runs the week from Monday: on a Sunday to that Sunday, on a Wednesday to today', () => {
    expect(dateRangeFor('week', {}, new Date(2025, 5, 8))).toEqual({ from: '2025-06-02', to: '2025-06-08' });
    expect(dateRangeFor('week', {}, new Date(2025, 5, 4, 15))).toEqual({ from: '2025-06-02', to: '2025-06-04' });
  });

  it('gives last month across a year boundary, and defaults a custom range', () => {
    expect(dateRangeFor('last_month', {}, new Date(2025, 0, 15))).toEqual({ from: '2024-12-01', to: '2024-12-31' });
    expect(dateRangeFor('custom', { to: '2025-03-09' }, new Date(2025, 2, 20))).toEqual({ from: '2025-03-01', to: '2025-03-09' });
    expect(dateRangeFor('month', {}, new Date(2025, 2, 20))).toEqual({ from: '2025-03-01', to: '2025-03-20' });
  });
});

describe('email check', () => {
  it.each([
    [' owner@shop.in ', true],
    ['owner@shop', false],
    ['owner shop@x.in', false],
    ['a@b@c.in', false],
    ['', false],
    [`${'a'.repeat(250)}@b.in`, false],
  ])('%j valid: %s', (email, valid) => {
    expect(isValidEmail(email)).toBe(valid);
  });
});

describe('dining table words', () => {
  it('labels statuses and hints the next action', () => {
    expect(tableStatusLabel('KOT_PENDING')).toBe('KOT pending');
    expect(tableStatusLabel('')).toBe('Free');
    expect(tableActionHint({ occupied: false })).toBe('Seat guests');
    expect(tableActionHint({ occupied: true, open_checks: 2, unsent_items: 3 })).toBe('2 checks · 3 item(s) not sent');
    expect(tableActionHint({ occupied: true, status: 'bill_ready' })).toBe('All KOT sent — take payment');
    expect(tableActionHint({ occupied: true, status: 'kitchen' })).toBe('Send KOT to kitchen');
    expect(tableActionHint({ occupied: true })).toBe('Open check');
  });
});
