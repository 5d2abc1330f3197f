// The application state shared by every screen (read with useApp).
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import * as company from '../api/company';
import * as settings from '../api/settings';
import * as sync from '../api/sync';
import type { BusinessProfile } from '../api/types';
import { listenEvent } from '../bridge/events';
import { setBridgeLiveSyncEnabled, setBridgeLiveSyncScheduler } from '../bridge/invoke';
import { initialAppData, needsShopLogin, type AppContextValue, type AppData } from './appState';
import { SESSION_KEYS, sessionStore } from './sessionKeys';
import { asInstallRole, lanAddressKey, registerLanAddress, rememberOpenedShop, runStartSequence } from './startSequence';
import { SyncEngine, type SyncFields } from './syncEngine';

const AppContext = createContext<AppContextValue | null>(null);

export function useApp(): AppContextValue {
  const ctx = useContext(AppContext);
  if (!ctx) throw new Error('useApp must be used within AppProvider');
  return ctx;
}

// The page's sync engine, for syncNowAndWaitOnPage.
let pageEngine: SyncEngine | null = null;

export function AppProvider({ children }: { children: ReactNode }) {
  const [data, setData] = useState<AppData>(initialAppData);
  const apply = useCallback((patch: Partial<AppData>) => setData((d) => ({ ...d, ...patch })), []);
  const engineRef = useRef<SyncEngine | null>(null);

  // The sync engine: registered with the bridge while the provider is mounted.
  useEffect(() => {
    const engine = new SyncEngine({
      syncPush: sync.syncPush,
      syncNow: sync.syncNow,
      getSyncStatus: sync.getSyncStatus,
      getSetting: settings.getSetting,
      setSetting: settings.setSetting,
      subscribe: listenEvent,
      setBridgeLiveSync: setBridgeLiveSyncEnabled,
      onChange: (fields: SyncFields) => apply(fields),
    });
    engineRef.current = engine;
    pageEngine = engine;
    setBridgeLiveSyncScheduler(engine.schedule);
    return () => {
      setBridgeLiveSyncScheduler(null);
      setBridgeLiveSyncEnabled(false);
      engine.dispose();
      if (pageEngine === engine) pageEngine = null;
      engineRef.current = null;
    };
  }, [apply]);

  // The start sequence, once per mount.
  useEffect(() => {
    let alive = true;
    void runStartSequence(
      {
        listCompanies: company.listCompanies,
        getInstallRole: company.getInstallRole,
        getShopUserSession: settings.getShopUserSession,
        getAccountSession: company.getAccountSession,
        getServerLanIp: settings.getServerLanIp,
        registerServerLanIp: settings.registerServerLanIp,
        openCompany: (id) => company.openCompany(id),
        closeCompany: company.closeCompany,
        registerCompanyForSync: sync.registerCompanyForSync,
      },
      sessionStore,
      apply,
      () => alive,
    );
    return () => {
      alive = false;
    };
  }, [apply]);

  // Live sync follows the open shop.
  const shopOpen = data.ready && data.companyId !== null;
  useEffect(() => {
    void engineRef.current?.followShop(shopOpen);
  }, [shopOpen, data.companyId]);

  // Network back: sync now when live sync is on.
  useEffect(() => {
    if (!shopOpen) return;
    const onOnline = () => {
      const engine = engineRef.current;
      if (engine?.state.liveSyncEnabled) engine.runSync().catch(() => undefined);
    };
    window.addEventListener('online', onOnline);
    return () => window.removeEventListener('online', onOnline);
  }, [shopOpen]);

  // The LAN address belongs to a signed-in server PC only.
  useEffect(() => {
    if ((data.installRole !== 'server' || !data.account) && data.serverLanIp !== null) apply({ serverLanIp: null });
  }, [data.installRole, data.account, data.serverLanIp, apply]);

  // The start sequence looks the address up for a PC that starts as a
  // signed-in server; a PC that becomes one later (the first run's role
  // choice and sign-in, or signing in again) looks it up here.
  const lanKey = useRef<string | null | undefined>(undefined);
  const lanFor = lanAddressKey(data.installRole, data.account);
  useEffect(() => {
    if (!data.ready) return;
    const before = lanKey.current;
    lanKey.current = lanFor;
    if (before === undefined || lanFor === null || lanFor === before) return;
    void registerLanAddress({ getServerLanIp: settings.getServerLanIp, registerServerLanIp: settings.registerServerLanIp }, apply);
  }, [data.ready, lanFor, apply]);

  const refreshCompanies = useCallback(async () => {
    const list = await company.listCompanies();
    apply({ companies: list });
    return list;
  }, [apply]);

  const refreshAccount = useCallback(async () => {
    const account = await company.getAccountSession();
    apply({ account });
    return account;
  }, [apply]);

  const refreshInstallRole = useCallback(async () => {
    const role = await company.getInstallRole().then(asInstallRole, () => null);
    apply({ installRole: role });
    return role;
  }, [apply]);

  const refreshShopSession = useCallback(async () => {
    const session = await settings.getShopUserSession().catch(() => null);
    apply({ shopSession: session });
    return session;
  }, [apply]);

  const open = useCallback(
    async (companyId: string): Promise<BusinessProfile> => {
      const profile = await company.openCompany(companyId);
      apply({ companyId, profile });
      rememberOpenedShop(sessionStore, companyId, profile);
      sync.registerCompanyForSync().catch(() => undefined);
      return profile;
    },
    [apply],
  );

  const clearCompany = useCallback(async () => {
    await company.closeCompany().catch(() => undefined);
    engineRef.current?.shopClosed();
    apply({ companyId: null, profile: null, syncStatus: null, syncLive: false });
  }, [apply]);

  const signOut = useCallback(async () => {
    await company.signOutAccount();
    await company.closeCompany().catch(() => undefined);
    engineRef.current?.shopClosed();
    apply({ companyId: null, profile: null, syncStatus: null, syncLive: false, shopSession: null, account: null });
    sessionStore.remove(SESSION_KEYS.shopSetup);
    sessionStore.remove(SESSION_KEYS.businessType);
    await Promise.all([refreshAccount().catch(() => null), refreshShopSession()]);
  }, [apply, refreshAccount, refreshShopSession]);

  const value = useMemo<AppContextValue>(() => {
    const engine = () => {
      const e = engineRef.current;
      if (!e) throw new Error('sync is not ready yet');
      return e;
    };
    return {
      ...data,
      needsShopLogin: needsShopLogin(data),
      refreshCompanies,
      refreshAccount,
      refreshInstallRole,
      refreshShopSession,
      refreshSyncStatus: () => engine().refreshSyncStatus(),
      runSync: () => engine().runSync(),
      setLiveSyncEnabled: (on: boolean) => engine().setLiveSyncEnabled(on),
      open,
      setProfile: (profile: BusinessProfile) => apply({ profile }),
      clearCompany,
      signOut,
    };
  }, [data, refreshCompanies, refreshAccount, refreshInstallRole, refreshShopSession, open, clearCompany, signOut, apply]);

  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}

/** Sync now and wait for its outcome (used by the shop-loading screens). */
export function syncNowAndWaitOnPage() {
  const engine = pageEngine;
  if (!engine) return Promise.reject(new Error('sync is not ready yet'));
  return engine.syncNowAndWait();
}
