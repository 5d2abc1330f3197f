import { describe, expect, it } from 'vitest';
import { dayBars, sampleDataText } from './dashboardRules';

describe('dashboard chart', () => {
  it('scales to the largest single value of sales and purchases', () => {
    const bars = dayBars([
      { date: '2026-12-14', sales: 500, purchases: 1000 },
      { date: '2026-12-15', sales: 250, purchases: 0 },
    ]);
    expect(bars.map((b) => [b.label, b.salesPct, b.purchasesPct])).toEqual([['14', 50, 100], ['15', 25, 0]]);
    expect(bars[1]!.tooltip).toBe('2026-12-15 · sales 250');
  });

  it('keeps every bar at 0 when every day is 0', () => {
    expect(dayBars([{ date: '2026-12-15', sales: 0, purchases: 0 }])[0]).toMatchObject({ salesPct: 0, purchasesPct: 0 });
  });

  it('words the sample offer by shop kind', () => {
    expect(sampleDataText('retail')).toBe('Load a demo customer, two products, and one paid sale to explore Ledgora quickly.');
    expect(sampleDataText('clothing')).toMatch(/^Load demo items with size\/colour variants/);
  });
});
