import { describe, expect, it, vi } from 'vitest';
import type { BusinessProfile, Company, ShopUserSession } from '../api/types';
import { initialAppData, type AppData } from './appState';
import { memoryStore } from './sessionKeys';
import { runStartSequence, type StartApi } from './startSequence';

const company = (id: string): Company => ({
  id, name: `Shop ${id}`, gstin: null, state_code: null, created_at: '2025-01-01T00:00:00Z', last_opened: null, account_email: 'o@x.in',
});

const profile = (business_type: string): BusinessProfile => ({
  name: 'Corner Store', legal_name: null, gstin: null, pan: null, state_code: null, address: null, city: null,
  pincode: null, phone: null, email: null, logo_path: null, invoice_prefix: 'INV', financial_year_start: null, business_type,
});

const clientSession = (org_id: string): ShopUserSession => ({
  user_id: 'u1', name: 'Ravi', role: 'cashier', org_id, org_name: 'Corner Store', business_type: 'retail', server_ip: '192.168.1.10',
});

function fakeApi(over: Partial<StartApi> = {}): StartApi {
  return {
    listCompanies: vi.fn(async () => []),
    getInstallRole: vi.fn(async () => 'server' as const),
    getShopUserSession: vi.fn(async () => null),
    getAccountSession: vi.fn(async () => ({ email: 'o@x.in' })),
    getServerLanIp: vi.fn(async () => null),
    registerServerLanIp: vi.fn(async () => ''),
    openCompany: vi.fn(async () => profile(' Restaurant ')),
    closeCompany: vi.fn(async () => null),
    registerCompanyForSync: vi.fn(async () => ({ ok: true, message: '' })),
    ...over,
  };
}

async function start(api: StartApi, store = memoryStore()) {
  let state: AppData = { ...initialAppData };
  await runStartSequence(api, store, (patch) => (state = { ...state, ...patch }), () => true);
  return { state, store };
}

describe('start sequence: which shop opens', () => {
  it('opens the only shop on the PC even with no remembered shop id, and remembers it', async () => {
    const api = fakeApi({ listCompanies: vi.fn(async () => [company('a')]) });
    const { state, store } = await start(api, memoryStore({ 'ledgora.shop-setup': '1' }));
    expect(api.openCompany).toHaveBeenCalledWith('a');
    expect(state).toMatchObject({ ready: true, companyId: 'a', installRole: 'server', account: { email: 'o@x.in' } });
    expect(store.dump()).toEqual({ 'ledgora.active-shop-id': 'a', 'ledgora.business-type': 'restaurant' });
    expect(api.registerCompanyForSync).toHaveBeenCalledTimes(1);
  });

  it('opens nothing with two shops and no remembered id', async () => {
    const api = fakeApi({ listCompanies: vi.fn(async () => [company('a'), company('b')]) });
    const { state } = await start(api);
    expect(api.openCompany).not.toHaveBeenCalled();
    expect(state).toMatchObject({ ready: true, companyId: null, profile: null });
  });

  it('opens the remembered shop of two, but nothing when the remembered id is gone', async () => {
    const two = vi.fn(async () => [company('a'), company('b')]);
    const remembered = await start(fakeApi({ listCompanies: two }), memoryStore({ 'ledgora.active-shop-id': 'b' }));
    expect(remembered.state.companyId).toBe('b');
    const api = fakeApi({ listCompanies: two });
    const gone = await start(api, memoryStore({ 'ledgora.active-shop-id': 'zzz' }));
    expect(api.openCompany).not.toHaveBeenCalled();
    expect(gone.state.companyId).toBeNull();
  });

  it('opens nothing on an owner PC without a signed-in account', async () => {
    const api = fakeApi({ listCompanies: vi.fn(async () => [company('a')]), getAccountSession: vi.fn(async () => null) });
    const { state } = await start(api);
    expect(api.openCompany).not.toHaveBeenCalled();
    expect(state.ready).toBe(true);
  });

  it("opens the client's organisation when it is on the PC, and nothing when it is not", async () => {
    const base = {
      getInstallRole: vi.fn(async () => 'client' as const),
      getAccountSession: vi.fn(async () => null),
      listCompanies: vi.fn(async () => [company('org-1')]),
    };
    const on = fakeApi({ ...base, getShopUserSession: vi.fn(async () => clientSession(' org-1 ')) });
    expect((await start(on)).state).toMatchObject({ companyId: 'org-1', shopSession: { name: 'Ravi' } });
    const off = fakeApi({ ...base, getShopUserSession: vi.fn(async () => clientSession('org-9')) });
    const result = await start(off);
    expect(off.openCompany).not.toHaveBeenCalled();
    expect(result.state.companyId).toBeNull();
  });

  it('closes the company again when the automatic open fails', async () => {
    const api = fakeApi({
      listCompanies: vi.fn(async () => [company('a')]),
      openCompany: vi.fn(async () => { throw new Error('not found: no such shop'); }),
    });
    const { state, store } = await start(api);
    expect(api.closeCompany).toHaveBeenCalledTimes(1);
    expect(state).toMatchObject({ ready: true, companyId: null, profile: null });
    expect(store.dump()).toEqual({});
  });
});

describe('start sequence: failures and the LAN address', () => {
  it('ends early but still becomes ready when the company list fails', async () => {
    const api = fakeApi({ listCompanies: vi.fn(async () => { throw new Error('database error: locked'); }) });
    const { state } = await start(api);
    expect(api.getAccountSession).not.toHaveBeenCalled();
    expect(state.ready).toBe(true);
    expect(state.installRole).toBe('server');
  });

  it('takes an unexpected role as no role, and a failing role read as none', async () => {
    const odd = await start(fakeApi({ getInstallRole: vi.fn(async () => 'Server' as never) }));
    expect(odd.state.installRole).toBeNull();
    const failing = fakeApi({ getInstallRole: vi.fn(async () => { throw new Error('io error'); }) });
    const result = await start(failing);
    expect(result.state.installRole).toBeNull();
    expect(result.state.ready).toBe(true);
  });

  it('registers the LAN address of a server PC only when one was detected', async () => {
    const api = fakeApi({ getServerLanIp: vi.fn(async () => '192.168.1.5'), registerServerLanIp: vi.fn(async () => '192.168.1.5') });
    let state: AppData = { ...initialAppData };
    await runStartSequence(api, memoryStore(), (p) => (state = { ...state, ...p }), () => true);
    await vi.waitFor(() => expect(state.serverLanIp).toBe('192.168.1.5'));
    expect(api.registerServerLanIp).toHaveBeenCalledTimes(1);
    const none = fakeApi();
    await start(none);
    expect(none.registerServerLanIp).not.toHaveBeenCalled();
  });

  it('writes nothing after the page was torn down', async () => {
    const api = fakeApi({ listCompanies: vi.fn(async () => [company('a')]) });
    const patches: Partial<AppData>[] = [];
    let alive = true;
    (api.getAccountSession as ReturnType<typeof vi.fn>).mockImplementation(async () => {
      alive = false;
      return { email: 'o@x.in' };
    });
    await runStartSequence(api, memoryStore(), (p) => patches.push(p), () => alive);
    expect(patches.some((p) => 'account' in p || 'ready' in p)).toBe(false);
    expect(api.openCompany).not.toHaveBeenCalled();
  });
});
