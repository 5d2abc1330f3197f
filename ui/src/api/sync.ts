// Sync service commands.
import { invokeCommand } from '../bridge/invoke';
import { portalAddress } from '../config';
import type { InstallRole, OkMessage, SyncResult, SyncStatus } from './types';

export const setInstallRole = (role: InstallRole) => invokeCommand<string>('set_install_role', { role });

export const registerCompanyForSync = () =>
  invokeCommand<OkMessage>('register_company_for_sync', { apiBaseUrl: portalAddress() });

export const syncNow = () => invokeCommand<SyncResult>('sync_now', { apiBaseUrl: portalAddress() });

export const syncPush = () => invokeCommand<SyncResult>('sync_push', { apiBaseUrl: portalAddress() });

export const getSyncStatus = () => invokeCommand<SyncStatus>('get_sync_status');
