import { describe, expect, it } from 'vitest';
import type { CapacityLoadRow } from '../../api/manufacturing';
import { addDaysIso, barPlacement, daysInView, overloadByDay, planDates, suggestedText } from './schedulingRules';

describe('days in view', () => {
  it.each([
    ['one day when From = To', '2026-03-10', '2026-03-10', 1],
    ['one day when To is before From', '2026-03-10', '2026-03-01', 1],
    ['both ends counted', '2026-03-10', '2026-03-23', 14],
    ['at most 62 of a 90-day range', '2026-01-01', '2026-03-31', 62],
    ['across the end of a leap February', '2028-02-27', '2028-03-01', 4],
  ])('%s', (_name, from, to, count) => {
    expect(daysInView(from, to)).toHaveLength(count);
  });

  it('walks the local calendar across month and year ends', () => {
    expect(daysInView('2026-12-30', '2027-01-02')).toEqual(['2026-12-30', '2026-12-31', '2027-01-01', '2027-01-02']);
    expect(addDaysIso('2026-03-28', 13)).toBe('2026-04-10');
  });
});

describe('plan bars on the chart', () => {
  const from = '2026-03-10';
  it.each([
    ['inside the view', '2026-03-12', '2026-03-13', { left: 20, width: 20 }],
    ['starting before From: drawn from the first column', '2026-03-01', '2026-03-11', { left: 0, width: 20 }],
    ['ending after the view: cut at the last column', '2026-03-18', '2026-04-30', { left: 80, width: 20 }],
    ['a one-day bar on the last day', '2026-03-19', '2026-03-19', { left: 90, width: 10 }],
    ['entirely before the view', '2026-02-01', '2026-03-09', null],
    ['entirely after the view', '2026-03-20', '2026-03-25', null],
  ])('%s', (_name, start_date, end_date, placement) => {
    expect(barPlacement({ start_date, end_date }, from, 10)).toEqual(placement);
  });

  it('writes a one-day bar by its date alone', () => {
    expect(planDates({ start_date: '2026-03-10', end_date: '2026-03-10' })).toBe('2026-03-10');
    expect(planDates({ start_date: '2026-03-10', end_date: '2026-03-12' })).toBe('2026-03-10 → 2026-03-12');
  });
});

describe('capacity', () => {
  const row = (date: string, overload_minutes: number): CapacityLoadRow => ({
    date, work_center_id: 'w', work_center_name: 'Cutting', available_minutes: 480, planned_minutes: 480 + overload_minutes, overload_minutes,
  });
  it('adds the overloads of one day over all work centres', () => {
    const days = ['2026-03-10', '2026-03-11'];
    expect(overloadByDay([row('2026-03-10', 30), row('2026-03-10', 45.4), row('2026-03-12', 99)], days)).toEqual([
      { date: '2026-03-10', minutes: 75 },
      { date: '2026-03-11', minutes: 0 },
    ]);
  });
  it('counts suggested bars', () => {
    expect(suggestedText(1)).toBe('Suggested 1 plan bar');
    expect(suggestedText(3)).toBe('Suggested 3 plan bars');
    expect(suggestedText(0)).toBe('No new suggestions (open MOs already scheduled or none open)');
  });
});
