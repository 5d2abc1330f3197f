// Backup settings, the backups of the three places and restoring from them.
import { useCallback, useEffect, useState } from 'react';
import * as backup from '../../api/backup';
import type { BackupRecord, BackupSettings, CloudBackup, GdriveBackupFile } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { listenEvent } from '../../bridge/events';
import { isInsideShell, shell } from '../../bridge/shell';
import { Button } from '../../components/Button';
import { DataTable, type Column } from '../../components/DataTable';
import { SelectField, TextField, NumberTextField } from '../../components/Fields';
import { formatBytes, formatDateTime } from '../../format/format';
import { syncNowAndWaitOnPage } from '../../state/AppProvider';
import { isCancelledText } from '../backup/restoreRules';
import { useConfirmStep, usePanelMessages } from './panelParts';
import {
  cloudBackupName, driveConnected, driveConnectedText, DRIVE_PASSWORD_REFUSAL, retentionTyped, scheduleSavedText, SCHEDULES,
} from './settingsRules';

const START: BackupSettings = {
  local_enabled: true, local_path: '', gdrive_enabled: false, gdrive_email: null, cloud_enabled: false,
  retention_days: 30, schedule: 'off', last_auto_at: null,
};

const when = (text: string | null | undefined) => (text ? formatDateTime(text) : '—');

export function BackupTab() {
  const [settings, setSettings] = useState<BackupSettings>(START);
  // The settings are sent back whole: nothing is saved until they have been read.
  const [loaded, setLoaded] = useState(false);
  const [records, setRecords] = useState<BackupRecord[]>([]);
  const [driveFiles, setDriveFiles] = useState<GdriveBackupFile[]>([]);
  const [cloudList, setCloudList] = useState<CloudBackup[]>([]);
  const [connectPassword, setConnectPassword] = useState('');
  const [restorePassword, setRestorePassword] = useState('');
  const [retentionText, setRetentionText] = useState('30');
  const [busy, setBusy] = useState(false);
  const [connecting, setConnecting] = useState(false);
  const msg = usePanelMessages();
  const confirm = useConfirmStep();

  const load = useCallback(async () => {
    try {
      const [s, list] = await Promise.all([backup.getBackupSettings(), backup.listBackups()]);
      setSettings(s);
      setRetentionText(String(s.retention_days));
      setRecords(list);
      setLoaded(true);
    } catch (e) {
      msg.showError(e);
    }
  }, [msg.showError]);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    if (!isInsideShell()) return;
    return listenEvent('backup://auto', () => void load());
  }, [load]);

  /** Runs one action with the busy flag; its failure is shown. */
  const act = async (work: () => Promise<void>) => {
    setBusy(true);
    msg.clear();
    try {
      await work();
    } catch (e) {
      msg.showError(e);
    } finally {
      setBusy(false);
    }
  };

  const save = () =>
    loaded && act(async () => {
      const saved = await backup.saveBackupSettings({ ...settings, retention_days: retentionTyped(retentionText) });
      setSettings(saved);
      setRetentionText(String(saved.retention_days));
      msg.showMessage('Backup settings saved');
    });

  const chooseSchedule = (schedule: string) =>
    loaded && act(async () => {
      const saved = await backup.saveBackupSettings({ ...settings, schedule });
      setSettings(saved);
      msg.showMessage(scheduleSavedText(saved.schedule));
    });

  const localBackup = () =>
    act(async () => {
      const r = await backup.createLocalBackup();
      msg.showMessage(`Backup created: ${r.path_or_file_id}`);
      await load();
    });

  const cleanup = () =>
    act(async () => {
      const r = await backup.runRetentionCleanup();
      msg.showMessage(r.message);
      await load();
    });

  const connect = async () => {
    const password = connectPassword.trim();
    if (password.length < 8) {
      msg.showError(DRIVE_PASSWORD_REFUSAL);
      return;
    }
    msg.showMessage('Opening Google sign-in — finish login in the browser, then return here. Cancel anytime.');
    setConnecting(true);
    try {
      const r = await backup.connectGdrive(password);
      setConnectPassword('');
      await load();
      msg.showMessage(driveConnectedText(r.message, settings.schedule));
    } catch (e) {
      const text = errorText(e);
      if (isCancelledText(text)) msg.clear();
      else msg.showError(text);
    } finally {
      setConnecting(false);
    }
  };

  const cancelConnect = () => {
    backup.cancelGdriveConnect().catch(() => undefined);
    setConnecting(false);
    msg.clear();
  };

  const listDrive = () =>
    act(async () => {
      const files = await backup.listGdriveBackups();
      setDriveFiles(files);
      msg.showMessage(files.length > 0 ? `Found ${files.length} Drive backup(s)` : 'No Drive backups for this company yet');
    });

  const disconnect = () =>
    confirm.ask('Disconnect Google Drive', 'Disconnect Google Drive? Tokens on this PC will be removed.', 'Disconnect', () =>
      void act(async () => {
        const r = await backup.disconnectGdrive();
        msg.showMessage(r.message);
        setDriveFiles([]);
        await load();
      }));

  const restoreDrive = (f: GdriveBackupFile) =>
    confirm.ask('Restore backup', 'Restore this Google Drive backup? Current shop data will be replaced. A local safety copy is saved first.', 'Restore', () =>
      void act(async () => {
        await backup.restoreGdriveBackup(f.id, restorePassword.trim() || null);
        msg.showMessage('Drive backup restored — reload the app recommended');
        setRestorePassword('');
        await load();
      }));

  const listCloud = () =>
    act(async () => {
      const list = await backup.listCloudBackups();
      setCloudList(list);
      msg.showMessage(list.length > 0 ? `Found ${list.length} cloud backup(s)` : 'No cloud backup for this shop yet');
    });

  const restoreCloud = (b: CloudBackup) =>
    confirm.ask('Restore backup',
      'Restore this cloud backup? Current shop data will be replaced. A local safety copy is saved first. Live sync will then upload the restored shop.', 'Restore', () =>
        void act(async () => {
          await backup.restoreCloudBackup(b.id);
          const synced = await syncNowAndWaitOnPage().then((r) => r.ok, () => false);
          msg.showMessage(synced ? 'Cloud backup restored and live sync updated' : 'Cloud backup restored — press Sync now so live cloud matches this shop');
          await load();
        }));

  const restoreLocal = (r: BackupRecord) =>
    confirm.ask('Restore backup', 'Restore this backup? Current data will be replaced.', 'Restore', () =>
      void act(async () => {
        await backup.restoreLocalBackup(r.id);
        msg.showMessage('Backup restored — reload recommended');
        await load();
      }));

  const addExisting = () =>
    act(async () => {
      const path = await shell.openFile({ title: 'Add existing backup', filters: [{ name: 'Ledgora backup', extensions: ['ledgorabak'] }] });
      if (!path) return;
      const r = await backup.importExistingBackup(path);
      msg.showMessage(`Backup added: ${r.path_or_file_id}`);
      await load();
    });

  const connected = driveConnected(settings);
  const restoreButton = (onClick: () => void) => (
    <Button variant="secondary" size="sm" disabled={busy} onClick={onClick}>Restore</Button>
  );

  const driveColumns: Column<GdriveBackupFile>[] = [
    { key: 'created_at', header: 'Created', render: (f) => when(f.created_at) },
    { key: 'name', header: 'File' },
    { key: 'size_bytes', header: 'Size', render: (f) => formatBytes(f.size_bytes) },
    { key: 'restore', header: '', width: '90px', render: (f) => restoreButton(() => restoreDrive(f)) },
  ];
  const cloudColumns: Column<CloudBackup>[] = [
    { key: 'created_at', header: 'Created', render: (b) => when(b.created_at) },
    { key: 'filename', header: 'File', render: cloudBackupName },
    { key: 'size_bytes', header: 'Size', render: (b) => formatBytes(b.size_bytes) },
    { key: 'restore', header: '', width: '90px', render: (b) => restoreButton(() => restoreCloud(b)) },
  ];
  const recordColumns: Column<BackupRecord>[] = [
    { key: 'created_at', header: 'Created', render: (r) => when(r.created_at) },
    { key: 'destination', header: 'Dest' },
    { key: 'size_bytes', header: 'Size', render: (r) => formatBytes(r.size_bytes) },
    { key: 'status', header: 'Status' },
    { key: 'restore', header: '', width: '90px', render: (r) => restoreButton(() => restoreLocal(r)) },
  ];

  return (
    <div className="settings-panel backup-panel">
      {msg.element}
      <section className="settings-section">
        <h3>Local backup</h3>
        <div className="form-grid">
          <TextField label="Local backup path" name="backup-path" value={settings.local_path} disabled={!loaded}
            onChange={(e) => setSettings({ ...settings, local_path: e.target.value })} />
          <NumberTextField kind="whole" label="Retention (days / Drive keep count)" name="backup-retention" min={1} value={retentionText} disabled={!loaded}
            onTextChange={(t) => setRetentionText(t)} />
          <label className="check form-wide">
            <input type="checkbox" checked={settings.local_enabled} disabled={!loaded} onChange={(e) => setSettings({ ...settings, local_enabled: e.target.checked })} />
            Enable local backups
          </label>
        </div>
        <div className="form-actions">
          <Button onClick={() => void save()} loading={busy} disabled={!loaded}>Save settings</Button>
          <Button variant="secondary" onClick={() => void localBackup()} loading={busy}>Local backup</Button>
          <Button variant="secondary" onClick={() => void cleanup()} loading={busy}>Cleanup</Button>
          <Button variant="secondary" onClick={() => void addExisting()} loading={busy}>Add existing backup</Button>
        </div>
      </section>

      <section className="settings-section">
        <h3>Google Drive</h3>
        <SelectField label="Auto backup" name="backup-schedule" value={settings.schedule} disabled={busy || !loaded}
          onChange={(e) => void chooseSchedule(e.target.value)}>
          {SCHEDULES.map((s) => <option key={s.value} value={s.value}>{s.label}</option>)}
          {SCHEDULES.some((s) => s.value === settings.schedule) ? null : <option value={settings.schedule}>{settings.schedule}</option>}
        </SelectField>
        {settings.last_auto_at ? <p className="muted">Last automatic backup: {formatDateTime(settings.last_auto_at)}</p> : null}
        {connected ? (
          <>
            <p>Connected as {settings.gdrive_email}</p>
            <div className="form-actions">
              <Button variant="secondary" onClick={() => void listDrive()} loading={busy}>List Drive backups</Button>
              <Button variant="danger" onClick={disconnect} disabled={busy}>Disconnect Google Drive</Button>
            </div>
            <TextField label="Recovery password (only if restoring on a new PC)" name="backup-restore-password" type="password"
              placeholder="Leave blank if this PC already has the password saved" value={restorePassword}
              onChange={(e) => setRestorePassword(e.target.value)} />
            <DataTable columns={driveColumns} rows={driveFiles} rowKey={(f) => f.id} emptyText="No remote backups" />
          </>
        ) : (
          <>
            <TextField label="Recovery password" name="backup-connect-password" type="password"
              placeholder="Min 8 characters — needed to restore on another PC" hint="Remember this password. Drive backups are encrypted with it."
              value={connectPassword} onChange={(e) => setConnectPassword(e.target.value)} />
            <div className="form-actions">
              <Button onClick={() => void connect()} loading={connecting}>Connect Google Drive</Button>
              {connecting ? <Button variant="secondary" onClick={cancelConnect}>Cancel</Button> : null}
            </div>
          </>
        )}
      </section>

      <section className="settings-section">
        <h3>Cloud backup</h3>
        <div className="form-actions">
          <Button variant="secondary" onClick={() => void listCloud()} loading={busy}>List cloud backups</Button>
        </div>
        <DataTable columns={cloudColumns} rows={cloudList} rowKey={(b) => b.id} emptyText="No cloud backups" />
      </section>

      <section className="settings-section">
        <h3>Current backups (one per place)</h3>
        <DataTable columns={recordColumns} rows={records} rowKey={(r) => r.id} emptyText="No backups yet" />
      </section>
      {confirm.element}
    </div>
  );
}
