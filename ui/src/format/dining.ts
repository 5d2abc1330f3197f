// Status words of dining tables.

export type TableStatusKind = 'free' | 'seated' | 'kitchen' | 'ready';

export function tableStatusKind(status: string | null | undefined): TableStatusKind {
  const s = (status ?? '').toLowerCase();
  if (s === 'kot_pending' || s === 'kitchen') return 'kitchen';
  if (s === 'bill_ready' || s === 'ready') return 'ready';
  if (s === 'seated') return 'seated';
  return 'free';
}

const LABELS: Record<TableStatusKind, string> = {
  kitchen: 'KOT pending',
  ready: 'Ready to bill',
  seated: 'Seated',
  free: 'Free',
};

export const tableStatusLabel = (status: string | null | undefined) => LABELS[tableStatusKind(status)];

export interface TableTileInfo {
  occupied: boolean;
  status?: string | null;
  open_checks?: number;
  unsent_items?: number;
}

export function tableActionHint(tile: TableTileInfo): string {
  if (!tile.occupied) return 'Seat guests';
  const parts: string[] = [];
  if ((tile.open_checks ?? 0) > 1) parts.push(`${tile.open_checks} checks`);
  if ((tile.unsent_items ?? 0) > 0) parts.push(`${tile.unsent_items} item(s) not sent`);
  if (parts.length > 0) return parts.join(' · ');
  const kind = tableStatusKind(tile.status ?? 'seated');
  if (kind === 'ready') return 'All KOT sent — take payment';
  if (kind === 'kitchen') return 'Send KOT to kitchen';
  return 'Open check';
}
