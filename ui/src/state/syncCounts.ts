import type { SyncCounts } from '../api/types';

const COUNTED: ReadonlyArray<keyof SyncCounts> = [
  'parties', 'items', 'invoices', 'payments', 'business_profile', 'users', 'payment_modes', 'item_units',
  'item_categories', 'godowns', 'printer_profiles', 'invoice_templates', 'settings', 'stock_movements', 'doc_counters',
];

/** Rows of the core tables in one change set; missing fields and a missing object count 0. */
export function totalSyncCount(counts: SyncCounts | null | undefined): number {
  if (!counts) return 0;
  let total = 0;
  for (const key of COUNTED) {
    const n = counts[key];
    if (typeof n === 'number' && Number.isFinite(n)) total += n;
  }
  return total;
}
