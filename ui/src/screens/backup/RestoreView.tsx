// "How should we load this shop on this PC?": cloud sync, a cloud backup, a
// local backup file or a Google Drive backup.
import { useState } from 'react';
import { useNavigate } from 'react-router';
import * as backup from '../../api/backup';
import type { AccountShop, CloudBackup, GdriveBackupFile } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { shell } from '../../bridge/shell';
import { Button } from '../../components/Button';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { TextField } from '../../components/Fields';
import { formatBytes, formatDateTime } from '../../format/format';
import { useSyncProgress } from '../../frame/SyncProgress';
import { syncNowAndWaitOnPage, useApp } from '../../state/AppProvider';
import { landingRoute } from '../../state/roles';
import { SESSION_KEYS, sessionStore } from '../../state/sessionKeys';
import { totalSyncCount } from '../../state/syncCounts';
import { cloudBackupsFor, cloudRestoreErrorText, isCancelledText, recoveryPasswordError } from './restoreRules';
import { useMounted } from '../company/useShopLoading';
import { syncMessageWords } from '../../state/syncWords';

type Source = 'cloud' | 'local' | 'drive' | null;

interface Props {
  shop: AccountShop;
  finish: (businessType?: string, shopId?: string) => Promise<void>;
  setError: (text: string | null) => void;
  setSuccess: (text: string | null) => void;
  onBack: () => void;
}

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

function BackupButton({ title, created, size, disabled, onClick }: { title: string; created: string; size: number | null; disabled: boolean; onClick: () => void }) {
  const when = created ? formatDateTime(created) : '—';
  return (
    <button type="button" className="shop-button" disabled={disabled} onClick={onClick}>
      <span className="shop-button-name">{title}</span>
      <span className="shop-button-line">{size !== null && Number.isFinite(size) ? `${when} · ${formatBytes(size)}` : when}</span>
    </button>
  );
}

export function RestoreView({ shop, finish, setError, setSuccess, onBack }: Props) {
  const app = useApp();
  const mounted = useMounted();
  const navigate = useNavigate();
  const [source, setSource] = useState<Source>(null);
  const [busy, setBusy] = useState(false);
  const [cloudList, setCloudList] = useState<CloudBackup[]>([]);
  const [cloudLooked, setCloudLooked] = useState(false);
  const [syncBrought, setSyncBrought] = useState(false);
  const [driveFiles, setDriveFiles] = useState<GdriveBackupFile[]>([]);
  const [driveConnected, setDriveConnected] = useState(false);
  const [driveConnecting, setDriveConnecting] = useState(false);
  const [drivePassword, setDrivePassword] = useState('');
  const [confirm, setConfirm] = useState<{ message: string; run: () => Promise<void> } | null>(null);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(errorText(e));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const loadFromCloud = () =>
    run(async () => {
      setSource('cloud');
      try {
        // A shop too big for one run says "more pending": the next run goes on from there.
        let r = await syncNowAndWaitOnPage();
        let moved = r.ok ? totalSyncCount(r.pulled) + totalSyncCount(r.pushed) : 0;
        for (let run = 1; run < 5 && r.ok && r.message?.includes('(more pending'); run++) {
          r = await syncNowAndWaitOnPage();
          if (r.ok) moved += totalSyncCount(r.pulled) + totalSyncCount(r.pushed);
        }
        if (r.ok && moved > 0) {
          setSyncBrought(true);
          setSuccess(syncMessageWords(r.message?.trim() ?? '') || 'Cloud sync complete — this shop’s data is on this PC.');
          await app.refreshSyncStatus();
        }
      } catch {
        // a failing sync is no answer here; the backups may still help
      }
      const list = await backup.listCloudBackups().catch(() => [] as CloudBackup[]);
      setCloudList(cloudBackupsFor(list, shop.id));
      setCloudLooked(true);
    });

  const continueWithSync = () =>
    run(async () => {
      sessionStore.remove(SESSION_KEYS.shopSetup);
      sessionStore.remove(SESSION_KEYS.clientManualShopPick);
      await app.refreshCompanies().catch(() => undefined);
      await app.refreshSyncStatus().catch(() => null);
      navigate(landingRoute(shop.business_type, app.installRole, app.shopSession));
    });

  const restoreCloud = (b: CloudBackup) =>
    setConfirm({
      message: 'Replace this shop’s data with the cloud backup?',
      run: async () => {
        try {
          await backup.restoreCloudBackup(b.id);
        } catch (e) {
          throw new Error(cloudRestoreErrorText(errorText(e)));
        }
        setSuccess('Cloud backup restored.');
        await wait(800);
        await finish(shop.business_type, shop.id);
      },
    });

  const restoreLocal = () =>
    run(async () => {
      setSource('local');
      const path = await shell.openFile({
        title: 'Choose a Ledgora backup',
        filters: [{ name: 'Ledgora backup', extensions: ['ledgorabak'] }],
      });
      if (!path) {
        setSource(null);
        return;
      }
      const record = await backup.importExistingBackup(path);
      await backup.restoreLocalBackup(record.id);
      await finish(shop.business_type, shop.id);
    });

  const openDrive = () =>
    run(async () => {
      setSource('drive');
      try {
        const s = await backup.getBackupSettings();
        const connected = Boolean(s.gdrive_enabled) && (s.gdrive_email ?? '').trim() !== '';
        setDriveConnected(connected);
        setDriveFiles(connected ? await backup.listGdriveBackups() : []);
      } catch (e) {
        setDriveConnected(false);
        setDriveFiles([]);
        throw e;
      }
    });

  const connectDrive = async () => {
    const refusal = recoveryPasswordError(drivePassword);
    if (refusal) {
      setError(refusal);
      return;
    }
    setError(null);
    setDriveConnecting(true);
    try {
      await backup.connectGdrive(drivePassword.trim());
      setDrivePassword('');
      setDriveConnected(true);
      setDriveFiles(await backup.listGdriveBackups());
    } catch (e) {
      const text = errorText(e);
      if (!isCancelledText(text)) setError(text);
    } finally {
      if (mounted.current) setDriveConnecting(false);
    }
  };

  const cancelDrive = () => {
    backup.cancelGdriveConnect().catch(() => undefined);
    setDriveConnecting(false);
  };

  const restoreDrive = (f: GdriveBackupFile) =>
    setConfirm({
      message: 'Replace this shop’s data with the Google Drive backup?',
      run: async () => {
        await backup.restoreGdriveBackup(f.id, drivePassword.trim() || null);
        setSuccess('Drive backup restored.');
        await wait(800);
        await finish(shop.business_type, shop.id);
      },
    });

  const sourceClass = (s: Source) => (source === s ? 'is-selected' : undefined);
  const progress = useSyncProgress(busy && source === 'cloud');

  return (
    <section className="restore-view" aria-labelledby="restore-heading">
      <h2 id="restore-heading" className="start-subtitle">{shop.name}</h2>
      <div className="restore-sources">
        {syncBrought ? (
          <Button onClick={() => void continueWithSync()} disabled={busy}>Continue with cloud sync</Button>
        ) : (
          <Button variant="secondary" className={sourceClass('cloud')} onClick={() => void loadFromCloud()} disabled={busy} aria-pressed={source === 'cloud'}>Load from cloud</Button>
        )}
        <Button variant="secondary" className={sourceClass('local')} onClick={() => void restoreLocal()} disabled={busy} aria-pressed={source === 'local'}>Restore from local file</Button>
        <Button variant="secondary" className={sourceClass('drive')} onClick={() => void openDrive()} disabled={busy} aria-pressed={source === 'drive'}>Restore from Google Drive</Button>
      </div>
      {progress ? <p className="start-text" role="status">{progress}</p> : null}

      {source === 'cloud' && cloudLooked ? (
        cloudList.length > 0 ? (
          <ul className="shop-buttons">
            {cloudList.map((b) => (
              <li key={b.id}>
                <BackupButton title={b.filename || 'Cloud backup'} created={b.created_at} size={b.size_bytes ?? null} disabled={busy} onClick={() => restoreCloud(b)} />
              </li>
            ))}
          </ul>
        ) : !syncBrought ? (
          <div className="restore-empty">
            <p className="start-text">No encrypted cloud backup for this account yet.</p>
            <Button onClick={() => void run(() => finish())} disabled={busy}>Continue without a backup file</Button>
          </div>
        ) : null
      ) : null}

      {source === 'drive' ? (
        driveConnected ? (
          driveFiles.length === 0 ? (
            <p className="start-text">No Drive backups for this shop yet.</p>
          ) : (
            <>
              <TextField label="Recovery password (if this is a new PC)" name="driveRecoveryPassword" type="password" placeholder="Leave blank if already saved on this PC" value={drivePassword} onChange={(e) => setDrivePassword(e.target.value)} />
              <ul className="shop-buttons">
                {driveFiles.map((f) => (
                  <li key={f.id}>
                    <BackupButton title={f.name} created={f.created_at} size={f.size_bytes ?? null} disabled={busy} onClick={() => restoreDrive(f)} />
                  </li>
                ))}
              </ul>
            </>
          )
        ) : (
          <div className="restore-drive">
            <TextField label="Drive recovery password" name="driveRecoveryPassword" type="password" placeholder="Min 8 characters" value={drivePassword} onChange={(e) => setDrivePassword(e.target.value)} />
            <div className="start-actions">
              <Button onClick={() => void connectDrive()} loading={driveConnecting} disabled={busy}>Connect Google Drive</Button>
              {driveConnecting ? <Button variant="secondary" onClick={cancelDrive}>Cancel</Button> : null}
            </div>
          </div>
        )
      ) : null}

      <div className="start-actions">
        <button type="button" className="link-button" onClick={onBack} disabled={busy}>Back to shops</button>
      </div>

      <ConfirmDialog
        open={confirm !== null}
        title="Restore backup"
        message={confirm?.message ?? ''}
        confirmLabel="Replace"
        onCancel={() => setConfirm(null)}
        onConfirm={() => {
          const c = confirm;
          setConfirm(null);
          if (c) void run(c.run);
        }}
      />
    </section>
  );
}
