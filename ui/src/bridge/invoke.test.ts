import { afterEach, describe, expect, it, vi } from 'vitest';
import { errorText } from './errors';
import { invokeCommand, setBridgeLiveSyncEnabled, setBridgeLiveSyncScheduler } from './invoke';

function answer(body: unknown, status = 200) {
  return vi.fn(async () => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } }));
}

afterEach(() => {
  vi.unstubAllGlobals();
  setBridgeLiveSyncEnabled(false);
  setBridgeLiveSyncScheduler(null);
});

describe('invokeCommand', () => {
  it('posts the arguments to /api/invoke/{name} with the token header and resolves with ok', async () => {
    const fetchMock = answer({ ok: { id: 'c1' } });
    vi.stubGlobal('fetch', fetchMock);
    await expect(invokeCommand('open_company', { companyId: 'c1' })).resolves.toEqual({ id: 'c1' });
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/api/invoke/open_company');
    expect(init.method).toBe('POST');
    expect(init.body).toBe('{"companyId":"c1"}');
    expect(Object.keys(init.headers as Record<string, string>)).toContain('X-Ledgora-Token');
  });

  it('sends an empty object when no arguments are given, and resolves a null ok', async () => {
    const fetchMock = answer({ ok: null });
    vi.stubGlobal('fetch', fetchMock);
    await expect(invokeCommand('close_company')).resolves.toBeNull();
    expect((fetchMock.mock.calls[0] as unknown as [string, RequestInit])[1].body).toBe('{}');
  });

  it("rejects with the back end's error text unchanged", async () => {
    vi.stubGlobal('fetch', answer({ err: 'not found: no company is currently open' }));
    await expect(invokeCommand('get_business_profile')).rejects.toThrow(/^not found: no company is currently open$/);
  });

  it('rejects a refused token and an unreachable back end with a readable text', async () => {
    vi.stubGlobal('fetch', answer('', 401));
    await expect(invokeCommand('list_companies')).rejects.toThrow(/refused/);
    vi.stubGlobal('fetch', vi.fn(async () => { throw new TypeError('Failed to fetch'); }));
    await expect(invokeCommand('list_companies')).rejects.toThrow("cannot reach Ledgora's back end: Failed to fetch");
  });

  it('schedules a live push after a successful save_party but not after save_scheme or a failed save_party', async () => {
    const scheduler = vi.fn();
    setBridgeLiveSyncScheduler(scheduler);
    setBridgeLiveSyncEnabled(true);
    vi.stubGlobal('fetch', answer({ ok: {} }));
    await invokeCommand('save_scheme', {});
    expect(scheduler).not.toHaveBeenCalled();
    await invokeCommand('save_party', {});
    expect(scheduler).toHaveBeenCalledTimes(1);
    vi.stubGlobal('fetch', answer({ err: 'invalid input: party name is required' }));
    await expect(invokeCommand('save_party', {})).rejects.toThrow();
    expect(scheduler).toHaveBeenCalledTimes(1);
  });

  it('schedules nothing while live sync is off on this page', async () => {
    const scheduler = vi.fn();
    setBridgeLiveSyncScheduler(scheduler);
    vi.stubGlobal('fetch', answer({ ok: {} }));
    await invokeCommand('save_party', {});
    expect(scheduler).not.toHaveBeenCalled();
  });
});

describe('errorText', () => {
  it.each([
    ['invalid input: x', 'invalid input: x'],
    [{ message: 'from an object' }, 'from an object'],
    [new Error('boom'), 'boom'],
    [42, '42'],
    [null, 'null'],
  ])('%j gives %j', (reason, text) => {
    expect(errorText(reason)).toBe(text);
  });
});
