// Dates in local time.

const pad = (n: number) => String(n).padStart(2, '0');

export function isoDay(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export function todayIso(now: Date = new Date()): string {
  return isoDay(now);
}

export function firstOfMonthIso(now: Date = new Date()): string {
  return isoDay(new Date(now.getFullYear(), now.getMonth(), 1));
}

/** "YYYY-MM-DD" is that local day; other text goes to the platform's parser; none when empty or unparseable. */
export function parseDateText(text: string | null | undefined): Date | null {
  const t = (text ?? '').trim();
  if (t === '') return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
  if (m) return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  const d = new Date(t);
  return Number.isNaN(d.getTime()) ? null : d;
}

export type DatePreset = 'today' | 'week' | 'month' | 'last_month' | 'custom';

export function dateRangeFor(
  preset: DatePreset,
  custom: { from?: string; to?: string } = {},
  now: Date = new Date(),
): { from: string; to: string } {
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  switch (preset) {
    case 'today':
      return { from: isoDay(today), to: isoDay(today) };
    case 'week': {
      const sinceMonday = (today.getDay() + 6) % 7;
      const monday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - sinceMonday);
      const sunday = new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + 6);
      return { from: isoDay(monday), to: isoDay(sunday < today ? sunday : today) };
    }
    case 'month':
      return { from: firstOfMonthIso(today), to: isoDay(today) };
    case 'last_month':
      return {
        from: isoDay(new Date(today.getFullYear(), today.getMonth() - 1, 1)),
        to: isoDay(new Date(today.getFullYear(), today.getMonth(), 0)),
      };
    case 'custom':
      return { from: custom.from || firstOfMonthIso(today), to: custom.to || isoDay(today) };
  }
}
