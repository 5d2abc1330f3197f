// The open shop's sync state, the live-sync switch and "Sync now".
import { useEffect, useState } from 'react';
import { getSyncStatus } from '../../api/sync';
import type { SyncStatus } from '../../api/types';
import { Button } from '../../components/Button';
import { formatDateTime } from '../../format/format';
import { useApp } from '../../state/AppProvider';
import { NumberClashList } from './NumberClashList';
import { usePanelMessages } from './panelParts';
import { pcsBehindLines, syncStateText } from './settingsRules';
import { errorText } from '../../bridge/errors';
import { syncErrorWords } from '../../state/syncWords';

export function SyncTab() {
  const app = useApp();
  const [status, setStatus] = useState<SyncStatus | null>(null);
  const [switching, setSwitching] = useState(false);
  const [running, setRunning] = useState(false);
  const msg = usePanelMessages();
  const { refreshSyncStatus } = app;

  const readStatus = async () => {
    try {
      setStatus(await getSyncStatus());
      await refreshSyncStatus();
    } catch (e) {
      msg.showError(e);
    }
  };

  useEffect(() => {
    void readStatus();
    // read once on opening; later reads follow the application state
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (app.syncStatus) setStatus(app.syncStatus);
  }, [app.syncStatus]);

  useEffect(() => {
    if (app.syncError) msg.showError(app.syncError);
  }, [app.syncError, msg.showError]);

  const busy = running || app.syncBusy;

  const toggle = async () => {
    const on = !app.liveSyncEnabled;
    setSwitching(true);
    try {
      await app.setLiveSyncEnabled(on);
      msg.showMessage(on ? 'Live sync on — changes push after you save' : 'Live sync off — use Sync now when you want');
    } catch (e) {
      msg.showError(e);
    } finally {
      setSwitching(false);
    }
  };

  const syncNow = async () => {
    setRunning(true);
    msg.clear();
    try {
      await app.runSync();
      msg.showMessage('Synced');
      await readStatus();
    } catch (e) {
      msg.showError(syncErrorWords(errorText(e)));
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="settings-panel">
      {msg.element}
      <div className="settings-rows">
        <label className="check">
          <input type="checkbox" role="switch" aria-label="Live sync" checked={app.liveSyncEnabled} disabled={switching || busy}
            onChange={() => void toggle()} />
          <span><strong>Live sync</strong> {app.liveSyncEnabled ? 'On' : 'Off'}</span>
        </label>
        <p>Status: {syncStateText({ liveSyncEnabled: app.liveSyncEnabled, syncLive: app.syncLive, running: busy })}</p>
        <p>Last sync: {status?.last_at ? formatDateTime(status.last_at) : 'Waiting for first sync…'}</p>
        <NumberClashList clashes={status?.number_clashes} />
        {app.liveSyncEnabled ? null : <p className="muted">Live sync is off on this PC. Sales stay local until you tap Sync now.</p>}
        {status?.this_pc ? <p className="muted">This PC: {status.this_pc}</p> : null}
        {status?.pcs_behind?.length ? (
          <div className="alert alert-danger" role="alert" aria-label="PCs on an older release">
            <p><strong>Update Ledgora on every PC of the shop.</strong> A PC on an older release does not sync: its sales,
              payments and edits stay on it, and it gets nothing from the other PCs, until it is updated.</p>
            <ul>{pcsBehindLines(status.pcs_behind, formatDateTime).map((line) => <li key={line}>{line}</li>)}</ul>
          </div>
        ) : null}
        {status?.came_back?.length ? (
          <div className="alert alert-info" role="status" aria-label="Rows that came back">
            <p>Deleted on this PC while it ran an older Ledgora, and back from the shop (that release kept no record of
              deletions, so they never reached the other PCs): delete again what should go.</p>
            <ul>{status.came_back.map((line) => <li key={line}>{line}</li>)}</ul>
          </div>
        ) : null}
        {status?.kept?.length ? (
          <div className="alert alert-info" role="status" aria-label="Deletions that did not hold">
            <p>Deleted on this PC, and back because documents on other PCs still name them:</p>
            <ul>{status.kept.map((row) => <li key={`${row.table}/${row.key}`}>{row.note}</li>)}</ul>
          </div>
        ) : null}
        <div className="form-actions">
          <Button onClick={() => void syncNow()} loading={busy}>Sync now</Button>
        </div>
      </div>
    </div>
  );
}
