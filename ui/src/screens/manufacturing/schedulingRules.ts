// The schedule's calendar: days in view, where a plan bar sits, the daily overload.
import type { CapacityLoadRow, ScheduleEntry } from '../../api/manufacturing';
import { isoDay } from '../../format/dates';

export const MAX_VIEW_DAYS = 62;

const noonOf = (iso: string) => {
  const [y, m, d] = iso.split('-').map(Number);
  return new Date(y, (m || 1) - 1, d || 1, 12);
};

/** The date n local calendar days after the given one. */
export function addDaysIso(iso: string, n: number): string {
  const d = noonOf(iso);
  d.setDate(d.getDate() + n);
  return isoDay(d);
}

/** Whole days from a to b, measured between their local noons. */
export const daysBetween = (a: string, b: string) => Math.round((noonOf(b).getTime() - noonOf(a).getTime()) / 86_400_000);

/** From, From + 1, … To: at least one day, at most 62. */
export function daysInView(from: string, to: string): string[] {
  const count = Math.min(MAX_VIEW_DAYS, Math.max(1, daysBetween(from, to) + 1));
  return Array.from({ length: count }, (_, i) => addDaysIso(from, i));
}

/** Where a bar sits on a track of the given days, in percent; null when it falls outside. */
export function barPlacement(entry: Pick<ScheduleEntry, 'start_date' | 'end_date'>, from: string, days: number): { left: number; width: number } | null {
  const s = Math.max(0, daysBetween(from, entry.start_date));
  const e = Math.min(days - 1, daysBetween(from, entry.end_date));
  if (e < 0 || s > days - 1) return null;
  return { left: (s / days) * 100, width: (Math.max(1, e - s + 1) / days) * 100 };
}

export const planDates = (e: Pick<ScheduleEntry, 'start_date' | 'end_date'>) =>
  e.start_date === e.end_date ? e.start_date : `${e.start_date} → ${e.end_date}`;

/** Each day's overload minutes over all work centres, rounded. */
export function overloadByDay(rows: CapacityLoadRow[], days: string[]): { date: string; minutes: number }[] {
  return days.map((date) => ({
    date,
    minutes: Math.round(rows.filter((r) => r.date === date).reduce((sum, r) => sum + r.overload_minutes, 0)),
  }));
}

export const suggestedText = (n: number) =>
  n > 0 ? `Suggested ${n} plan ${n === 1 ? 'bar' : 'bars'}` : 'No new suggestions (open MOs already scheduled or none open)';
