import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { listenEvent } from '../bridge/events';
import { isInsideShell, shell, updater, type UpdaterDownloadEvent } from '../bridge/shell';
import { Alert } from '../components/Alert';
import { Button } from '../components/Button';
import { Modal } from '../components/Modal';
import {
  DOWNLOAD_PAGE,
  dockButtonView,
  downloadPageUpdate,
  downloadProgressText,
  isSignatureFailure,
  manifestUpdate,
  shouldOpenDialog,
  signedUpdate,
  type KnownUpdate,
} from './updateRules';

const FIRST_CHECK_MS = 2500;
const DISMISSED_KEY = 'ledgora.update-dismissed';

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function readDismissed(): string | null {
  try {
    return window.localStorage.getItem(DISMISSED_KEY);
  } catch {
    return null;
  }
}

function writeDismissed(version: string): void {
  try {
    window.localStorage.setItem(DISMISSED_KEY, version);
  } catch {
    // storage unavailable: the dismissal lasts for this page only
  }
}

async function manifestOffer(): Promise<KnownUpdate | null> {
  try {
    const m = await updater.manifest();
    return m ? manifestUpdate(m.version, m.url) : null;
  } catch {
    return null;
  }
}

function Dock() {
  const [installed, setInstalled] = useState<string | null>(null);
  const [update, setUpdate] = useState<KnownUpdate | null>(null);
  const [checking, setChecking] = useState(false);
  const [updating, setUpdating] = useState(false);
  const [progress, setProgress] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const dismissed = useRef<string | null>(readDismissed());
  const updatingRef = useRef(false);

  const check = useCallback(async (silent: boolean, byButton: boolean) => {
    setChecking(true);
    if (!silent) setError(null);
    try {
      let found: KnownUpdate | null = null;
      try {
        const signed = await updater.check();
        if (signed) found = signedUpdate(signed.version, signed.notes);
      } catch (e) {
        if (!silent) console.warn('[updater] signed check failed', e);
      }
      if (!found) found = await manifestOffer();
      setUpdate(found);
      if (found && shouldOpenDialog(found.version, byButton, dismissed.current)) setOpen(true);
    } finally {
      setChecking(false);
    }
  }, []);

  useEffect(() => {
    let alive = true;
    shell
      .version()
      .then((v) => alive && setInstalled(v.version))
      .catch(() => alive && setInstalled('0.1.0'));
    const timer = setTimeout(() => void check(true, false), FIRST_CHECK_MS);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [check]);

  const dismiss = () => {
    if (updatingRef.current) return;
    if (update) {
      dismissed.current = update.version;
      writeDismissed(update.version);
    }
    setOpen(false);
  };

  const openDownload = async (target: KnownUpdate) => {
    setProgress('Opening download page…');
    try {
      await shell.openUrl(target.downloadUrl ?? DOWNLOAD_PAGE);
      setProgress(null);
      setOpen(false);
    } catch (e) {
      setProgress(null);
      setError(errorText(e));
    }
  };

  const installSigned = async (target: KnownUpdate) => {
    let total = 0;
    const stop = listenEvent('updater://download', (payload) => {
      const p = payload as Partial<UpdaterDownloadEvent> | null;
      if (!p) return;
      if (p.event === 'Started') {
        total = p.contentLength ?? 0;
        setProgress(downloadProgressText(0, total));
      } else if (p.event === 'Progress') {
        setProgress(downloadProgressText(p.downloaded ?? 0, total || (p.contentLength ?? 0)));
      } else if (p.event === 'Finished') {
        setProgress('Installing…');
      }
    });
    setProgress('Checking…');
    try {
      const done = await updater.install();
      if (!done) {
        setUpdate(null);
        setProgress(null);
        setOpen(false);
        return;
      }
      setProgress('Restarting…');
      await shell.restart();
    } catch (e) {
      const text = errorText(e);
      if (isSignatureFailure(text)) {
        const fallback = (await manifestOffer()) ?? downloadPageUpdate(target.version);
        setUpdate(fallback);
        setError(null);
        setProgress(null);
        await openDownload(fallback);
      } else {
        setError(text);
        setProgress(null);
      }
    } finally {
      stop();
    }
  };

  const install = async () => {
    if (!update || updatingRef.current) return;
    updatingRef.current = true;
    setUpdating(true);
    setError(null);
    try {
      if (update.signed) await installSigned(update);
      else await openDownload(update);
    } finally {
      updatingRef.current = false;
      setUpdating(false);
    }
  };

  const view = dockButtonView({ installedVersion: installed, update, checking, updating, progress });
  const dialog = (
    <Modal
      open={open && update !== null}
      title="Update available"
      onClose={dismiss}
      footer={
        <>
          <Button variant="secondary" disabled={updating} onClick={dismiss}>Later</Button>
          <Button disabled={updating} onClick={() => void install()}>
            {update?.signed ? 'Update now' : 'Download update'}
          </Button>
        </>
      }
    >
      {update ? (
        <div className="update-dialog">
          <p>
            New version: <strong>v{update.version}</strong>
            {installed ? (
              <>
                {' '}· installed: <strong>v{installed}</strong>
              </>
            ) : null}
          </p>
          <pre className="update-notes">
            {update.notes || 'Install now to get the latest fixes and features. The app will restart after updating.'}
          </pre>
          {!update.signed ? <p>This opens the download page. Install the new setup, then reopen Ledgora.</p> : null}
          {progress ? <p className="update-progress" role="status">{progress}</p> : null}
          <Alert variant="danger">{error}</Alert>
        </div>
      ) : null}
    </Modal>
  );
  return (
    <>
      <button
        type="button"
        className={view.dot ? 'update-dock has-update' : 'update-dock'}
        title={view.tooltip}
        aria-label={view.tooltip}
        disabled={view.disabled}
        onClick={() => (update ? setOpen(true) : void check(false, true))}
      >
        <span className="update-glyph" aria-hidden="true">{view.glyph}</span>
        <span className="update-label">{view.label}</span>
        {view.dot ? <span className="update-dot" aria-hidden="true" /> : null}
      </button>
      {/* Outside the title bar, whose colours and drag rules are not the dialog's. */}
      {createPortal(dialog, document.body)}
    </>
  );
}

/** The title bar's update button and its dialog (inside the shell only). */
export function UpdateDock() {
  return isInsideShell() ? <Dock /> : null;
}
