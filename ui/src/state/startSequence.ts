// The start sequence of the application state: what this PC is, who is signed
// in, and which shop to open. It writes to the state only through `apply`, and
// stops writing once `alive()` turns false (the page was torn down).
import type { AccountSession, BusinessProfile, Company, InstallRole, ShopUserSession } from '../api/types';
import type { AppData } from './appState';
import { businessTypeOrRetail } from './businessType';
import { SESSION_KEYS, type KeyValueStore } from './sessionKeys';

export interface StartApi {
  listCompanies(): Promise<Company[]>;
  getInstallRole(): Promise<InstallRole | null>;
  getShopUserSession(): Promise<ShopUserSession | null>;
  getAccountSession(): Promise<AccountSession | null>;
  getServerLanIp(): Promise<string | null>;
  registerServerLanIp(): Promise<string>;
  openCompany(companyId: string): Promise<BusinessProfile>;
  closeCompany(): Promise<unknown>;
  registerCompanyForSync(): Promise<unknown>;
}

export function asInstallRole(value: unknown): InstallRole | null {
  return value === 'server' || value === 'client' ? value : null;
}

/** Session keys of a freshly opened shop: its id and its business type. */
export function rememberOpenedShop(store: KeyValueStore, companyId: string, profile: BusinessProfile): void {
  store.set(SESSION_KEYS.activeShopId, companyId.trim());
  store.set(SESSION_KEYS.businessType, businessTypeOrRetail(profile.business_type));
}

/** Which shop the start sequence opens by itself, or null. */
export function chooseShopToOpen(input: {
  installRole: InstallRole | null;
  session: ShopUserSession | null;
  account: AccountSession | null;
  companies: Company[];
  rememberedShopId: string;
}): string | null {
  const ids = input.companies.map((c) => c.id);
  if (input.installRole === 'client') {
    const orgId = (input.session?.org_id ?? '').trim();
    if (orgId === '') return null;
    return ids.includes(orgId) ? orgId : null;
  }
  if (!input.account) return null;
  const remembered = input.rememberedShopId.trim();
  if (remembered !== '' && ids.includes(remembered)) return remembered;
  return ids.length === 1 ? ids[0]! : null;
}

export async function runStartSequence(
  api: StartApi,
  store: KeyValueStore,
  apply: (patch: Partial<AppData>) => void,
  alive: () => boolean,
): Promise<void> {
  const put = (patch: Partial<AppData>) => {
    if (alive()) apply(patch);
  };
  const readSession = () => api.getShopUserSession().catch(() => null);
  try {
    await Promise.all([
      api.listCompanies().then((list) => put({ companies: list })),
      api.getInstallRole().then(asInstallRole, () => null).then((r) => put({ installRole: r })),
      readSession().then((s) => put({ shopSession: s })),
    ]);
    if (!alive()) return;

    const account = await api.getAccountSession();
    put({ account });

    const installRole = asInstallRole(await api.getInstallRole());
    put({ installRole });

    if (installRole === 'server') {
      void registerLanAddress(api, put);
    } else {
      put({ shopSession: await readSession() });
    }

    const list = await api.listCompanies();
    put({ companies: list });

    let clientSession: ShopUserSession | null = null;
    if (installRole === 'client') {
      clientSession = await readSession();
      put({ shopSession: clientSession });
    }
    if (!alive()) return;

    const shopId = chooseShopToOpen({
      installRole,
      session: clientSession,
      account,
      companies: list,
      rememberedShopId: store.get(SESSION_KEYS.activeShopId),
    });
    let opened = false;
    if (shopId) {
      try {
        const profile = await api.openCompany(shopId);
        if (!alive()) return;
        put({ companyId: shopId, profile });
        rememberOpenedShop(store, shopId, profile);
        store.remove(SESSION_KEYS.shopSetup);
        opened = true;
        api.registerCompanyForSync().catch(() => undefined);
      } catch {
        await api.closeCompany().catch(() => undefined);
      }
    }
    if (!opened) put({ companyId: null, profile: null });
  } catch {
    // The sequence ends early with the state as far as it got.
  } finally {
    put({ ready: true });
  }
}

/** The account of a signed-in server PC, for which the LAN address is looked up; null on any other PC. */
export function lanAddressKey(installRole: InstallRole | null, account: AccountSession | null): string | null {
  return installRole === 'server' && account ? account.email : null;
}

/** Looks up this PC's LAN address and registers it with the portal; failures leave the address as it was. */
export async function registerLanAddress(
  api: Pick<StartApi, 'getServerLanIp' | 'registerServerLanIp'>,
  put: (patch: Partial<AppData>) => void,
): Promise<void> {
  try {
    const detected = await api.getServerLanIp();
    put({ serverLanIp: detected });
    if (detected && detected.trim() !== '') {
      put({ serverLanIp: await api.registerServerLanIp() });
    }
  } catch {
    // never shown; the address stays as it was
  }
}
