import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SyncResult, SyncStatus } from '../api/types';
import { SyncEngine, type SyncEngineDeps } from './syncEngine';
import { syncingFlag } from './syncingFlag';
import { syncNowAndWait } from './syncNowAndWait';
import { totalSyncCount } from './syncCounts';

const result = (message: string, over: Partial<SyncResult> = {}): SyncResult => ({
  ok: true, message, organization_id: '', pushed: {}, pulled: {}, cursor: '', ...over,
});

function bus() {
  const handlers = new Map<string, Set<(p: unknown) => void>>();
  return {
    subscribe(event: string, h: (p: unknown) => void) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(h);
      return () => void handlers.get(event)!.delete(h);
    },
    emit(event: string, payload: unknown) {
      for (const h of [...(handlers.get(event) ?? [])]) h(payload);
    },
    count: (event: string) => handlers.get(event)?.size ?? 0,
  };
}

function setup(over: Partial<SyncEngineDeps> = {}, setting: string | null = null) {
  const events = bus();
  const deps: SyncEngineDeps = {
    syncPush: vi.fn(async () => result('sync started')),
    syncNow: vi.fn(async () => result('sync started')),
    getSyncStatus: vi.fn(async (): Promise<SyncStatus> => ({ organization_id: 'org', cursor: 'c1', last_at: '2025-05-01T10:00:00.000Z' })),
    getSetting: vi.fn(async () => setting),
    setSetting: vi.fn(async () => null),
    subscribe: events.subscribe,
    setBridgeLiveSync: vi.fn(),
    onChange: vi.fn(),
    now: () => new Date('2025-06-01T12:00:00.000Z'),
    ...over,
  };
  const engine = new SyncEngine(deps);
  return { engine, deps, events };
}

beforeEach(() => {
  vi.useFakeTimers();
  syncingFlag.set(false);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('live push scheduling', () => {
  it('turns three saves within 3 seconds into one push, 4 seconds after the third', async () => {
    const { engine, deps } = setup();
    await engine.followShop(true);
    engine.schedule();
    await vi.advanceTimersByTimeAsync(1500);
    engine.schedule();
    await vi.advanceTimersByTimeAsync(1500);
    engine.schedule(); // t = 3000
    await vi.advanceTimersByTimeAsync(3999);
    expect(deps.syncPush).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(deps.syncPush).toHaveBeenCalledTimes(1);
    expect(syncingFlag.get()).toBe(true);
  });

  it('starts no second push while the first is in flight, and pushes what was saved meanwhile once it ends', async () => {
    const { engine, deps, events } = setup();
    await engine.followShop(true);
    engine.schedule();
    await vi.advanceTimersByTimeAsync(4000);
    engine.schedule();
    await vi.advanceTimersByTimeAsync(4000);
    expect(deps.syncPush).toHaveBeenCalledTimes(1);
    events.emit('sync://push-finished', result('Synced', { cursor: 'c2' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.syncPush).toHaveBeenCalledTimes(2);
    events.emit('sync://push-finished', result('Synced', { cursor: 'c3' }));
    expect(syncingFlag.get()).toBe(false);
    // Nothing saved since: no third push.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(deps.syncPush).toHaveBeenCalledTimes(2);
  });

  it('pushes steady billing at least every 8 seconds, a sale every 3 seconds', async () => {
    const { engine, deps, events } = setup();
    await engine.followShop(true);
    const pushedAt: number[] = [];
    (deps.syncPush as ReturnType<typeof vi.fn>).mockImplementation(async () => {
      pushedAt.push(Date.now());
      setTimeout(() => events.emit('sync://push-finished', result('Pushed 1 entities')), 500);
      return result('sync started');
    });
    const start = Date.now();
    for (let sale = 0; sale < 10; sale++) {
      engine.schedule();
      await vi.advanceTimersByTimeAsync(3000);
    }
    // Sales at 0, 3, ... 27 s: each push 8 s after the first sale it waited for (0, 9 and 18 s).
    expect(pushedAt.map((t) => t - start)).toEqual([8000, 17000, 26000]);
  });

  it('schedules nothing when the shop has sync.live_enabled = "0"', async () => {
    const { engine, deps } = setup({}, '0');
    await engine.followShop(true);
    expect(engine.state.liveSyncEnabled).toBe(false);
    expect(deps.setBridgeLiveSync).toHaveBeenLastCalledWith(false);
    engine.schedule();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(deps.syncPush).not.toHaveBeenCalled();
  });

  it('clears the in-flight mark after the 120-second guard when no event comes', async () => {
    const { engine, deps } = setup();
    await engine.followShop(true);
    engine.schedule();
    await vi.advanceTimersByTimeAsync(4000);
    await vi.advanceTimersByTimeAsync(119_999);
    expect(syncingFlag.get()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(syncingFlag.get()).toBe(false);
    engine.schedule();
    await vi.advanceTimersByTimeAsync(4000);
    expect(deps.syncPush).toHaveBeenCalledTimes(2);
  });

  it('records a failed push as not live with its text', async () => {
    const { engine } = setup({ syncPush: vi.fn(async () => { throw new Error('not found: no company is currently open'); }) });
    await engine.followShop(true);
    engine.schedule();
    await vi.advanceTimersByTimeAsync(4000);
    expect(engine.state).toMatchObject({ syncLive: false, syncError: 'not found: no company is currently open' });
    expect(syncingFlag.get()).toBe(false);
  });

  it('takes a direct outcome answer as the result of the push', async () => {
    const { engine } = setup({ syncPush: vi.fn(async () => result('pushed 3 rows', { organization_id: 'org-2', cursor: '' })) });
    await engine.followShop(true);
    engine.schedule();
    await vi.advanceTimersByTimeAsync(4000);
    expect(engine.state.syncStatus).toEqual({ organization_id: 'org-2', cursor: 'c1', last_at: '2025-06-01T12:00:00.000Z' });
    expect(syncingFlag.get()).toBe(false);
  });
});

describe('outcome event', () => {
  it('leaves the status alone for "sync skipped"', async () => {
    const { engine, events } = setup();
    await engine.followShop(true);
    const before = engine.state.syncStatus;
    events.emit('sync://push-finished', result('sync skipped'));
    expect(engine.state.syncStatus).toBe(before);
  });

  it('keeps the previous cursor and stamps last_at with now when the outcome has no cursor', async () => {
    const { engine, events } = setup();
    await engine.followShop(true);
    events.emit('sync://push-finished', result('Synced', { organization_id: '' }));
    expect(engine.state).toMatchObject({
      syncStatus: { organization_id: 'org', cursor: 'c1', last_at: '2025-06-01T12:00:00.000Z' },
      syncLive: true,
      syncError: null,
    });
  });

  it('marks a failed outcome as not live with its message', async () => {
    const { engine, events } = setup();
    await engine.followShop(true);
    events.emit('sync://push-finished', { ok: false, message: 'network error: portal down' });
    expect(engine.state).toMatchObject({ syncLive: false, syncError: 'network error: portal down' });
  });
});

describe('manual sync', () => {
  it('tries once more 1.5 seconds after a "sync skipped" outcome', async () => {
    const { engine, deps, events } = setup();
    await engine.followShop(true);
    const run = engine.runSync();
    await vi.advanceTimersByTimeAsync(0);
    expect(engine.state.syncBusy).toBe(true);
    events.emit('sync://push-finished', result('sync skipped'));
    await vi.advanceTimersByTimeAsync(1499);
    expect(deps.syncNow).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(deps.syncNow).toHaveBeenCalledTimes(2);
    events.emit('sync://push-finished', result('Synced'));
    await expect(run).resolves.toMatchObject({ ok: true, message: 'Synced' });
    expect(engine.state).toMatchObject({ syncBusy: false, syncLive: true, syncError: null });
    expect(syncingFlag.get()).toBe(false);
  });

  it('fails with the time-out text when no event comes within 180 seconds', async () => {
    const { engine, events } = setup();
    await engine.followShop(true);
    const run = engine.runSync();
    const caught = run.catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(180_000);
    expect(await caught).toBe('Sync timed out — try Sync now again');
    expect(engine.state).toMatchObject({ syncLive: false, syncError: 'Sync timed out — try Sync now again', syncBusy: false });
    expect(events.count('sync://push-finished')).toBe(1); // only the engine's own listener is left
  });

  it('does nothing while a push is in flight', async () => {
    const { engine, deps } = setup();
    await engine.followShop(true);
    engine.schedule();
    await vi.advanceTimersByTimeAsync(4000);
    await expect(engine.runSync()).resolves.toBeNull();
    expect(deps.syncNow).not.toHaveBeenCalled();
  });
});

describe('syncNowAndWait', () => {
  it('answers at once when sync_now does not start a background sync', async () => {
    const events = bus();
    const out = await syncNowAndWait({ syncNow: async () => result('nothing to sync'), subscribe: events.subscribe });
    expect(out.message).toBe('nothing to sync');
    expect(events.count('sync://push-finished')).toBe(0);
  });

  it('fails with "Sync failed" for a failed event without a message, and takes an early event', async () => {
    const events = bus();
    const failing = syncNowAndWait({
      syncNow: async () => {
        events.emit('sync://push-finished', { ok: false, message: '  ' });
        return result('sync started');
      },
      subscribe: events.subscribe,
    });
    await expect(failing).rejects.toThrow('Sync failed');
  });

  it('fills a sparse event from the first answer', async () => {
    const events = bus();
    const pending = syncNowAndWait({
      syncNow: async () => result('sync started', { organization_id: 'org-1', pushed: { parties: 2 } }),
      subscribe: events.subscribe,
    });
    await vi.advanceTimersByTimeAsync(0);
    events.emit('sync://push-finished', { ok: true, message: '', pulled: { items: 4 }, cursor: 'c9' });
    await expect(pending).resolves.toEqual({
      ok: true, message: 'Synced', organization_id: 'org-1', pushed: { parties: 2 }, pulled: { items: 4 }, cursor: 'c9',
    });
  });
});

describe('turning live sync on and off', () => {
  it('puts the previous value back when the setting cannot be written', async () => {
    const { engine, deps } = setup({ setSetting: vi.fn(async () => { throw new Error('database error: disk full'); }) });
    await engine.followShop(true);
    expect(engine.state).toMatchObject({ liveSyncEnabled: true, syncLive: true });
    await expect(engine.setLiveSyncEnabled(false)).rejects.toThrow('database error: disk full');
    expect(engine.state).toMatchObject({ liveSyncEnabled: true, syncLive: true });
    expect(deps.setBridgeLiveSync).toHaveBeenLastCalledWith(true);
  });

  it('cancels a pending push when turned off', async () => {
    const { engine, deps } = setup();
    await engine.followShop(true);
    engine.schedule();
    await engine.setLiveSyncEnabled(false);
    await vi.advanceTimersByTimeAsync(5000);
    expect(deps.syncPush).not.toHaveBeenCalled();
    expect(deps.setSetting).toHaveBeenCalledWith('sync.live_enabled', '0');
  });

  it('turns live sync off and forgets the status when the shop closes or the read fails', async () => {
    const { engine } = setup({ getSyncStatus: vi.fn(async () => { throw new Error('x'); }) });
    await engine.followShop(true);
    expect(engine.state).toMatchObject({ liveSyncEnabled: false, syncLive: false });
    const open = setup();
    await open.engine.followShop(true);
    await open.engine.followShop(false);
    expect(open.engine.state).toMatchObject({ liveSyncEnabled: false, syncLive: false, syncStatus: null });
  });
});

describe('totalSyncCount', () => {
  it('adds the core-table counts and ignores the others', () => {
    expect(totalSyncCount({ parties: 2, items: 3, doc_counters: 1, item_batches: 50, bom_lines: 7 })).toBe(6);
    expect(totalSyncCount({})).toBe(0);
    expect(totalSyncCount(undefined)).toBe(0);
  });
});
