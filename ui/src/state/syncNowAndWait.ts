// "Sync now", then wait for the background sync's outcome event.
import type { SyncResult } from '../api/types';
import { errorText } from '../bridge/errors';

export const SYNC_FINISHED_EVENT = 'sync://push-finished';
export const SYNC_WAIT_MS = 180_000;
export const SYNC_RETRY_MS = 1_500;

export interface SyncNowDeps {
  syncNow(): Promise<SyncResult>;
  subscribe(event: string, handler: (payload: unknown) => void): () => void;
}

function asResult(payload: unknown): Partial<SyncResult> | null {
  return payload !== null && typeof payload === 'object' ? (payload as Partial<SyncResult>) : null;
}

function attempt(deps: SyncNowDeps): Promise<SyncResult> {
  return new Promise<SyncResult>((resolve, reject) => {
    let done = false;
    let first: SyncResult | null = null;
    let event: { payload: unknown } | null = null;

    const finish = (settle: () => void) => {
      if (done) return;
      done = true;
      unsubscribe();
      clearTimeout(timer);
      settle();
    };

    const settleWithEvent = () => {
      if (!first || !event) return;
      const ev = asResult(event.payload);
      if (!ev || ev.ok === false) {
        const message = typeof ev?.message === 'string' ? ev.message.trim() : '';
        finish(() => reject(new Error(message || 'Sync failed')));
        return;
      }
      const base = first;
      finish(() =>
        resolve({
          ok: true,
          message: ev.message || 'Synced',
          organization_id: ev.organization_id || base.organization_id,
          pushed: ev.pushed ?? base.pushed,
          pulled: ev.pulled ?? base.pulled,
          cursor: ev.cursor || base.cursor,
        }),
      );
    };

    const unsubscribe = deps.subscribe(SYNC_FINISHED_EVENT, (payload) => {
      if (event) return;
      event = { payload };
      settleWithEvent();
    });
    const timer = setTimeout(() => finish(() => reject(new Error('Sync timed out — try Sync now again'))), SYNC_WAIT_MS);

    deps.syncNow().then(
      (answer) => {
        if (answer?.message !== 'sync started') {
          finish(() => resolve(answer));
          return;
        }
        first = answer;
        settleWithEvent();
      },
      (e) => finish(() => reject(e instanceof Error ? e : new Error(errorText(e)))),
    );
  });
}

/** One attempt; when another sync held the back end ("sync skipped"), one more after 1.5 s. */
export async function syncNowAndWait(deps: SyncNowDeps): Promise<SyncResult> {
  const result = await attempt(deps);
  if (result.message !== 'sync skipped') return result;
  await new Promise((r) => setTimeout(r, SYNC_RETRY_MS));
  return attempt(deps);
}
