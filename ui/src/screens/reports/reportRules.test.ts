import { describe, expect, it } from 'vitest';
import { dateRangeFor } from '../../format/dates';
import type { Invoice } from '../../api/types';
import { csvCell, csvFor, csvText, editRange, reportTabs, tabFor, timeLeftText, type ReportResults } from './reportRules';

const empty: ReportResults = { sales: [], estimates: [], revoked: [], stock: [], tax: null, statement: null };

describe('report tabs', () => {
  it.each([
    ['restaurant', 'Sales,Tax,Raw stock,Restore invoices'],
    ['distributor', 'Sales,Tax,Stock,Godown stock,Ageing,Outstanding,Near expiry,Party statement,Estimates,Restore invoices'],
    ['manufacturing', 'Sales,Tax,Stock,Godown stock,Party statement,Estimates,Restore invoices'],
    ['retail', 'Sales,Tax,Stock,Party statement,Estimates,Restore invoices'],
    ['clothing', 'Sales,Tax,Stock,Party statement,Estimates,Restore invoices'],
    ['', 'Sales,Tax,Stock,Party statement,Estimates,Restore invoices'],
  ])('%s', (kind, labels) => {
    expect(reportTabs(kind).map((t) => t.label).join(',')).toBe(labels);
  });

  it('a restaurant on the party statement or estimates lands on sales', () => {
    expect(tabFor('restaurant', 'party')).toBe('sales');
    expect(tabFor('restaurant', 'estimates')).toBe('sales');
    expect(tabFor('restaurant', 'stock')).toBe('stock');
    expect(tabFor('retail', 'party')).toBe('party');
  });
});

describe('date ranges', () => {
  it.each([
    ['week on Sunday 2025-06-15', 'week', new Date(2025, 5, 15, 18), { from: '2025-06-09', to: '2025-06-15' }],
    ['last month on 2025-01-10', 'last_month', new Date(2025, 0, 10), { from: '2024-12-01', to: '2024-12-31' }],
    ['today', 'today', new Date(2025, 2, 4, 23, 59), { from: '2025-03-04', to: '2025-03-04' }],
  ] as const)('%s', (_name, preset, now, want) => {
    expect(dateRangeFor(preset, {}, now)).toEqual(want);
  });

  it('an edit past the other end moves that end and makes the range custom', () => {
    const r = { preset: 'month' as const, from: '2025-06-01', to: '2025-06-20' };
    expect(editRange(r, 'to', '2025-05-30')).toEqual({ preset: 'custom', from: '2025-05-30', to: '2025-05-30' });
    expect(editRange(r, 'from', '2025-06-25')).toEqual({ preset: 'custom', from: '2025-06-25', to: '2025-06-25' });
    expect(editRange(r, 'from', '2025-06-05')).toEqual({ preset: 'custom', from: '2025-06-05', to: '2025-06-20' });
  });
});

describe('time left of a revoked invoice', () => {
  const now = Date.parse('2025-06-15T12:00:00Z');
  it.each([
    ['30 minutes ago', '2025-06-15T11:30:00Z', '23h 30m left'],
    ['exactly 24 hours ago', '2025-06-14T12:00:00Z', 'Expired'],
    ['59 minutes left', '2025-06-14T12:59:00Z', '59m left'],
    ['empty', '', '—'],
    ['unreadable', 'not a date', '—'],
  ])('%s', (_name, at, want) => {
    expect(timeLeftText(at, now)).toBe(want);
  });
});

describe('CSV', () => {
  it.each([
    ['A,B', '"A,B"'],
    ['Say "hi"', '"Say ""hi"""'],
    ['Plain', 'Plain'],
    ['two\nlines', '"two\nlines"'],
    ['=SUM(A1)', "'=SUM(A1)"],
    ['+91 98', "'+91 98"],
    ['@cmd', "'@cmd"],
    ['-x', "'-x"],
    ['=1,2', `"'=1,2"`],
    ['-5', '-5'],
    ['+1.5', '+1.5'],
    [-5, '-5'],
    [1250.5, '1250.5'],
    [0.1 + 0.2, '0.30000000000000004'],
    [null, ''],
  ] as const)('%j', (value, want) => {
    expect(csvCell(value)).toBe(want);
  });

  it('starts with a byte-order mark and joins rows by CR LF without a last line break', () => {
    expect(csvText([['a', 'b'], [1, 2]])).toBe('\uFEFFa,b\r\n1,2');
  });

  it('exports only tabs with something to show', () => {
    for (const tab of ['sales', 'estimates', 'restore', 'stock', 'tax', 'party', 'ageing', 'outstanding', 'godown', 'expiry'] as const) {
      expect(csvFor(tab, empty, '2025-06-15')).toBeNull();
    }
  });

  it('writes the sales file with its header and the party between quotes', () => {
    const sale = {
      id: 's1', invoice_date: '2025-06-15', invoice_number: 'INV-1', party_name: 'A,B', taxable_amount: 100, total_tax: 18,
      grand_total: 118, status: 'paid',
    } as Invoice;
    const walkIn = { ...sale, id: 's2', invoice_number: 'INV-2', party_name: null };
    const file = csvFor('sales', { ...empty, sales: [sale, walkIn] }, '2025-06-15')!;
    expect(file.name).toBe('sales-report-2025-06-15.csv');
    expect(csvText(file.rows)).toBe(
      '\uFEFFDate,Invoice,Party,Taxable,Tax,Total,Status\r\n2025-06-15,INV-1,"A,B",100,18,118,paid\r\n2025-06-15,INV-2,,100,18,118,paid',
    );
  });

  it('writes the stock value and the party statement sections', () => {
    const stock = csvFor('stock', { ...empty, stock: [{ id: 'i', name: 'Rice', sku: null, stock_qty: 2.5, purchase_price: 40 } as never] }, 'd')!;
    expect(stock.rows[1]).toEqual(['Rice', '', 2.5, 40, 100]);
    const statement = csvFor('party', {
      ...empty,
      statement: {
        party: { name: 'Acme', balance: 10 } as never,
        invoices: [{ id: 'i', invoice_date: '2025-01-02', invoice_number: 'INV-9', doc_type: 'sale', grand_total: 50 } as never],
        payments: [{ id: 'p', payment_date: '2025-01-03', payment_type: 'received', mode: 'cash', amount: 40 } as never],
      },
    }, 'd')!;
    expect(statement.rows.slice(1)).toEqual([
      ['Invoice', '2025-01-02', 'INV-9 (sale)', '', 50],
      ['Payment', '2025-01-03', 'received', 'cash', 40],
    ]);
  });
});
