import { useEffect, useState } from 'react';
import { listenEvent } from '../bridge/events';
import { formatWholeNumber } from '../format/format';

/** Payload of "sync://progress". */
export interface SyncProgressEvent {
  rows: number;
  of: number | null;
}

/** The line shown while a PC joining a shop takes its first pull. */
export function syncProgressText(payload: unknown): string | null {
  if (payload === null || typeof payload !== 'object') return null;
  const { rows, of } = payload as Partial<SyncProgressEvent>;
  if (typeof rows !== 'number' || !Number.isFinite(rows) || rows < 0) return null;
  if (typeof of === 'number' && Number.isFinite(of) && of >= rows) {
    return `Loading the shop: ${formatWholeNumber(rows)} of ${formatWholeNumber(of)} records`;
  }
  return `Loading the shop: ${formatWholeNumber(rows)} records so far`;
}

/** The latest progress line while `active`; null before the first event. */
export function useSyncProgress(active: boolean): string | null {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    if (!active) {
      setText(null);
      return undefined;
    }
    return listenEvent('sync://progress', (payload) => {
      const next = syncProgressText(payload);
      if (next) setText(next);
    });
  }, [active]);
  return text;
}
