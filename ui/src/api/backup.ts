// Backup and Google Drive commands.
import { invokeCommand } from '../bridge/invoke';
import { portalAddress } from '../config';
import type { BackupRecord, BackupSettings, CloudRemoteFile, GdriveBackupFile, OkMessage } from './types';

export const getBackupSettings = () => invokeCommand<BackupSettings>('get_backup_settings');

export const importExistingBackup = (path: string) => invokeCommand<BackupRecord>('import_existing_backup', { path });

export const restoreLocalBackup = (backupId: string) => invokeCommand<BackupRecord>('restore_local_backup', { backupId });

export const listCloudBackups = () => invokeCommand<CloudRemoteFile[]>('list_cloud_backups', { apiBaseUrl: portalAddress() });

export const restoreCloudBackup = (backupId: string) =>
  invokeCommand<BackupRecord>('restore_cloud_backup', { backupId, apiBaseUrl: portalAddress() });

export const connectGdrive = (recoveryPassword: string) => invokeCommand<OkMessage>('connect_gdrive', { recoveryPassword });

export const cancelGdriveConnect = () => invokeCommand<OkMessage>('cancel_gdrive_connect');

export const listGdriveBackups = () => invokeCommand<GdriveBackupFile[]>('list_gdrive_backups');

export const restoreGdriveBackup = (fileId: string, recoveryPassword: string | null) =>
  invokeCommand<BackupRecord>('restore_gdrive_backup', { fileId, recoveryPassword });

export const saveBackupSettings = (settings: BackupSettings) =>
  invokeCommand<BackupSettings>('save_backup_settings', { settings });

export const listBackups = () => invokeCommand<BackupRecord[]>('list_backups');

export const createLocalBackup = () => invokeCommand<BackupRecord>('create_local_backup');

export const runRetentionCleanup = () => invokeCommand<OkMessage>('run_retention_cleanup');

export const disconnectGdrive = () => invokeCommand<OkMessage>('disconnect_gdrive');
