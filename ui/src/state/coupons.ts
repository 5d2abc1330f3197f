// Point-of-sale coupons, kept as a JSON list in the shop setting "pos.coupons".
import { getSetting, setSetting } from '../api/settings';

export interface PosCoupon {
  id: string;
  label: string;
  kind: 'pct' | 'amount' | 'bxgy';
  value: number;
  buy_qty?: number;
  get_qty?: number;
}

export const COUPONS_SETTING = 'pos.coupons';

export const defaultCoupons: readonly PosCoupon[] = [
  { id: 'c5', label: '5% OFF', kind: 'pct', value: 5 },
  { id: 'c10', label: '10% OFF', kind: 'pct', value: 10 },
  { id: 'c50', label: '₹50 OFF', kind: 'amount', value: 50 },
  { id: 'c100', label: '₹100 OFF', kind: 'amount', value: 100 },
  { id: 'b1g1', label: 'B1G1', kind: 'bxgy', value: 0, buy_qty: 1, get_qty: 1 },
  { id: 'b2g1', label: 'B2G1', kind: 'bxgy', value: 0, buy_qty: 2, get_qty: 1 },
];

const copyDefaults = () => defaultCoupons.map((c) => ({ ...c }));

const asFinite = (v: unknown) => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : Number.NaN);

function wholeAtLeastOne(v: unknown): number {
  const n = asFinite(v);
  return Number.isFinite(n) ? Math.max(1, Math.floor(n)) : 1;
}

function keep(entry: unknown): PosCoupon | null {
  if (entry === null || typeof entry !== 'object') return null;
  const e = entry as Record<string, unknown>;
  if (typeof e.id !== 'string' || typeof e.label !== 'string') return null;
  if (e.kind === 'pct' || e.kind === 'amount') {
    return typeof e.value === 'number' && Number.isFinite(e.value) && e.value > 0
      ? { id: e.id, label: e.label, kind: e.kind, value: e.value }
      : null;
  }
  if (e.kind === 'bxgy') {
    const buy = asFinite(e.buy_qty);
    const get = asFinite(e.get_qty);
    if (!(Number.isFinite(buy) && buy >= 1 && Number.isFinite(get) && get >= 1)) return null;
    return { id: e.id, label: e.label, kind: 'bxgy', value: 0, buy_qty: wholeAtLeastOne(buy), get_qty: wholeAtLeastOne(get) };
  }
  return null;
}

/** The stored text as coupons: the defaults for anything unusable; the two buy-x-get-y defaults added when none is kept. */
export function parseCoupons(text: string | null | undefined): PosCoupon[] {
  if (text == null || text.trim() === '') return copyDefaults();
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return copyDefaults();
  }
  if (!Array.isArray(parsed) || parsed.length === 0) return copyDefaults();
  const kept = parsed.map(keep).filter((c): c is PosCoupon => c !== null);
  if (kept.length === 0) return copyDefaults();
  if (!kept.some((c) => c.kind === 'bxgy')) {
    kept.push(...copyDefaults().filter((c) => c.kind === 'bxgy'));
  }
  return kept;
}

export async function loadCoupons(): Promise<PosCoupon[]> {
  return parseCoupons(await getSetting(COUPONS_SETTING));
}

export function saveCoupons(list: PosCoupon[]): Promise<null> {
  return setSetting(COUPONS_SETTING, JSON.stringify(list));
}
