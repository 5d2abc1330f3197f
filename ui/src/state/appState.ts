// The shape of the application state that every screen reads with useApp.
import type { AccountSession, BusinessProfile, Company, InstallRole, ShopUserSession, SyncResult, SyncStatus } from '../api/types';

export interface AppData {
  ready: boolean;
  companies: Company[];
  companyId: string | null;
  profile: BusinessProfile | null;
  installRole: InstallRole | null;
  shopSession: ShopUserSession | null;
  account: AccountSession | null;
  syncStatus: SyncStatus | null;
  syncLive: boolean;
  liveSyncEnabled: boolean;
  syncError: string | null;
  serverLanIp: string | null;
  syncBusy: boolean;
}

export interface AppActions {
  refreshCompanies(): Promise<Company[]>;
  refreshAccount(): Promise<AccountSession | null>;
  refreshInstallRole(): Promise<InstallRole | null>;
  refreshShopSession(): Promise<ShopUserSession | null>;
  refreshSyncStatus(): Promise<SyncStatus | null>;
  runSync(): Promise<SyncResult | null>;
  setLiveSyncEnabled(on: boolean): Promise<void>;
  open(companyId: string): Promise<BusinessProfile>;
  setProfile(profile: BusinessProfile): void;
  clearCompany(): Promise<void>;
  signOut(): Promise<void>;
}

export type AppContextValue = AppData & AppActions & { needsShopLogin: boolean };

export const initialAppData: AppData = {
  ready: false,
  companies: [],
  companyId: null,
  profile: null,
  installRole: null,
  shopSession: null,
  account: null,
  syncStatus: null,
  syncLive: false,
  liveSyncEnabled: false,
  syncError: null,
  serverLanIp: null,
  syncBusy: false,
};

export function needsShopLogin(data: Pick<AppData, 'installRole' | 'shopSession'>): boolean {
  return data.installRole === 'client' && data.shopSession === null;
}
