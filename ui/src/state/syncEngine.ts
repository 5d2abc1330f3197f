// Live sync and the manual "Sync now" of the open shop. The engine owns the
// sync part of the application state and tells the provider when it changes.
//
// Live push: after each successful write command the bridge calls schedule();
// a burst of writes gives one sync_push, 4 s after the last of them, and no
// later than 8 s after the first, so that steady billing still reaches the
// other PCs within seconds. A write made while a push (or Sync now) is under
// way gets a push of its own once that one ends. A push in flight is cleared
// by its outcome (direct answer or "sync://push-finished"), by a failure, or
// by the 120 s guard when the event never comes.
import type { SyncResult, SyncStatus } from '../api/types';
import { errorText } from '../bridge/errors';
import { syncingFlag } from './syncingFlag';
import { SYNC_FINISHED_EVENT, syncNowAndWait } from './syncNowAndWait';
import { syncErrorWords } from './syncWords';

export const LIVE_PUSH_DELAY_MS = 4_000;
export const LIVE_PUSH_MAX_WAIT_MS = 8_000;
export const PUSH_GUARD_MS = 120_000;
export const LIVE_SYNC_SETTING = 'sync.live_enabled';

export interface SyncFields {
  syncStatus: SyncStatus | null;
  syncLive: boolean;
  liveSyncEnabled: boolean;
  syncError: string | null;
  syncBusy: boolean;
}

export interface SyncEngineDeps {
  syncPush(): Promise<SyncResult>;
  syncNow(): Promise<SyncResult>;
  getSyncStatus(): Promise<SyncStatus>;
  getSetting(key: string): Promise<string | null>;
  setSetting(key: string, value: string): Promise<unknown>;
  subscribe(event: string, handler: (payload: unknown) => void): () => void;
  /** Mirrors the live flag into the command bridge. */
  setBridgeLiveSync(enabled: boolean): void;
  onChange(fields: SyncFields): void;
  now?: () => Date;
}

const QUIET_ANSWERS = new Set(['sync skipped', 'live sync off']);

export class SyncEngine {
  private fields: SyncFields = { syncStatus: null, syncLive: false, liveSyncEnabled: false, syncError: null, syncBusy: false };
  private pushInFlight = false;
  private manualRunning = false;
  private pushTimer: ReturnType<typeof setTimeout> | null = null;
  /** When the first write not yet pushed was made. */
  private firstUnpushedAt: number | null = null;
  /** A write came while a push or Sync now was under way. */
  private pushWanted = false;
  private guardTimer: ReturnType<typeof setTimeout> | null = null;
  private generation = 0;
  private readonly unsubscribe: () => void;

  constructor(private readonly deps: SyncEngineDeps) {
    this.unsubscribe = deps.subscribe(SYNC_FINISHED_EVENT, (payload) => this.onPushFinished(payload));
  }

  get state(): SyncFields {
    return this.fields;
  }

  dispose(): void {
    this.unsubscribe();
    this.forgetPendingPush();
    this.cancelGuard();
    this.generation++;
  }

  /** Called by the bridge after a successful live-sync write. */
  readonly schedule = (): void => {
    if (!this.fields.liveSyncEnabled) return;
    const now = Date.now();
    if (this.firstUnpushedAt === null) this.firstUnpushedAt = now;
    const untilDeadline = this.firstUnpushedAt + LIVE_PUSH_MAX_WAIT_MS - now;
    this.armPush(Math.max(0, Math.min(LIVE_PUSH_DELAY_MS, untilDeadline)));
  };

  private armPush(delay: number): void {
    this.cancelPushTimer();
    this.pushTimer = setTimeout(() => {
      this.pushTimer = null;
      void this.firePush();
    }, delay);
  }

  private async firePush(): Promise<void> {
    if (!this.fields.liveSyncEnabled) return;
    if (this.manualRunning || this.pushInFlight) {
      this.pushWanted = true;
      return;
    }
    this.firstUnpushedAt = null;
    this.pushInFlight = true;
    syncingFlag.set(true);
    try {
      const answer = await this.deps.syncPush();
      if (QUIET_ANSWERS.has(answer?.message)) {
        this.endPush();
      } else if (answer?.message === 'sync started') {
        this.cancelGuard();
        this.guardTimer = setTimeout(() => {
          this.guardTimer = null;
          this.pushInFlight = false;
          syncingFlag.set(false);
        }, PUSH_GUARD_MS);
      } else {
        this.applyOutcome(answer);
        this.endPush();
      }
    } catch (e) {
      this.endPush();
      this.set({ syncLive: false, syncError: syncErrorWords(errorText(e)) });
    }
  }

  private onPushFinished(payload: unknown): void {
    this.endPush();
    const result = payload !== null && typeof payload === 'object' ? (payload as Partial<SyncResult>) : null;
    if (!result || result.ok === false) {
      const patch: Partial<SyncFields> = { syncLive: false };
      if (result && typeof result.message === 'string' && result.message !== '') patch.syncError = syncErrorWords(result.message);
      this.set(patch);
      return;
    }
    if (QUIET_ANSWERS.has(result.message ?? '')) return;
    this.applyOutcome(result);
  }

  private applyOutcome(result: Partial<SyncResult>): void {
    const prev = this.fields.syncStatus;
    const now = (this.deps.now ?? (() => new Date()))();
    this.set({
      syncStatus: {
        organization_id: result.organization_id || prev?.organization_id || null,
        cursor: result.cursor || prev?.cursor || null,
        last_at: now.toISOString(),
      },
      syncLive: true,
      syncError: null,
    });
  }

  private endPush(): void {
    this.pushInFlight = false;
    syncingFlag.set(false);
    this.cancelGuard();
    this.pushLeftOver();
  }

  /** The writes made while a push or Sync now was under way go out now. */
  private pushLeftOver(): void {
    if (!this.pushWanted || this.manualRunning || this.pushInFlight) return;
    this.pushWanted = false;
    if (this.fields.liveSyncEnabled) this.armPush(0);
  }

  /** The manual "Sync now". Resolves with the outcome, or null when a sync was already running. */
  async runSync(): Promise<SyncResult | null> {
    if (this.manualRunning || this.pushInFlight) return null;
    this.manualRunning = true;
    this.set({ syncBusy: true });
    syncingFlag.set(true);
    try {
      const result = await this.syncNowAndWait();
      if (result.message === 'sync skipped') return result;
      const status = await this.deps.getSyncStatus();
      this.set({ syncStatus: status, syncLive: true, syncError: null });
      return result;
    } catch (e) {
      this.set({ syncLive: false, syncError: syncErrorWords(errorText(e)) });
      throw e;
    } finally {
      this.manualRunning = false;
      this.set({ syncBusy: false });
      syncingFlag.set(false);
      this.pushLeftOver();
    }
  }

  syncNowAndWait(): Promise<SyncResult> {
    return syncNowAndWait({ syncNow: this.deps.syncNow, subscribe: this.deps.subscribe });
  }

  async refreshSyncStatus(): Promise<SyncStatus | null> {
    const status = await this.deps.getSyncStatus().catch(() => null);
    this.set({ syncStatus: status });
    return status;
  }

  async setLiveSyncEnabled(on: boolean): Promise<void> {
    const previous = { liveSyncEnabled: this.fields.liveSyncEnabled, syncLive: this.fields.syncLive };
    this.setLive(on);
    if (!on) {
      this.forgetPendingPush();
      this.set({ syncLive: false });
    }
    try {
      await this.deps.setSetting(LIVE_SYNC_SETTING, on ? '1' : '0');
    } catch (e) {
      this.setLive(previous.liveSyncEnabled);
      this.set({ syncLive: previous.syncLive });
      throw e;
    }
    if (on) {
      try {
        const status = await this.deps.getSyncStatus();
        this.set({ syncStatus: status, syncLive: Boolean(status?.last_at) });
      } catch {
        this.set({ syncLive: false });
      }
    }
  }

  /** Follows the open shop: reads its live-sync setting and sync status, or turns live sync off. */
  async followShop(shopOpen: boolean): Promise<void> {
    const generation = ++this.generation;
    if (!shopOpen) {
      this.shopClosed();
      return;
    }
    try {
      const value = await this.deps.getSetting(LIVE_SYNC_SETTING);
      if (generation !== this.generation) return;
      const on = value !== '0';
      this.setLive(on);
      const status = await this.deps.getSyncStatus();
      if (generation !== this.generation) return;
      this.set({ syncStatus: status, syncLive: on && Boolean(status?.last_at) });
    } catch {
      if (generation !== this.generation) return;
      this.setLive(false);
      this.set({ syncLive: false });
    }
  }

  /** No shop open: live sync off on this page, no status, not live. */
  shopClosed(): void {
    this.generation++;
    this.forgetPendingPush();
    this.setLive(false);
    this.set({ syncStatus: null, syncLive: false });
  }

  private setLive(on: boolean): void {
    this.deps.setBridgeLiveSync(on);
    this.set({ liveSyncEnabled: on });
  }

  private cancelPushTimer(): void {
    if (this.pushTimer) clearTimeout(this.pushTimer);
    this.pushTimer = null;
  }

  private forgetPendingPush(): void {
    this.cancelPushTimer();
    this.firstUnpushedAt = null;
    this.pushWanted = false;
  }

  private cancelGuard(): void {
    if (this.guardTimer) clearTimeout(this.guardTimer);
    this.guardTimer = null;
  }

  private set(patch: Partial<SyncFields>): void {
    let changed = false;
    for (const key of Object.keys(patch) as (keyof SyncFields)[]) {
      if (this.fields[key] !== patch[key]) changed = true;
    }
    if (!changed) return;
    this.fields = { ...this.fields, ...patch };
    this.deps.onChange(this.fields);
  }
}
