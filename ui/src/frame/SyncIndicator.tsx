import { useSyncExternalStore } from 'react';
import { useApp } from '../state/AppProvider';
import { syncingFlag } from '../state/syncingFlag';
import { useSyncProgress } from './SyncProgress';

export interface IndicatorInput {
  busy: boolean;
  liveSyncEnabled: boolean;
  syncLive: boolean;
  syncError: string | null;
  serverLine: string | null;
}

/** Text, short word, look and labels of the sync indicator. */
export function indicatorView(s: IndicatorInput) {
  let text: string;
  let word: string;
  if (s.busy) {
    text = 'Syncing to cloud…';
    word = 'Syncing';
  } else if (!s.liveSyncEnabled) {
    text = 'Live sync off — use Sync now in Settings';
    word = 'Live sync off';
  } else if (s.syncLive) {
    text = 'Live cloud sync';
    word = 'Live cloud sync';
  } else {
    text = (s.syncError ?? '').trim() || 'Not syncing — check your internet';
    word = 'Cloud sync offline';
  }
  const dot = !s.liveSyncEnabled ? 'off' : s.syncLive ? 'live' : 'down';
  return {
    text,
    dot,
    tooltip: s.serverLine ? `${text} · ${s.serverLine}` : text,
    ariaLabel: s.serverLine ? `${word}, ${s.serverLine}` : word,
  };
}

export function useSyncingFlag(): boolean {
  return useSyncExternalStore(syncingFlag.subscribe, syncingFlag.get, () => false);
}

export function SyncIndicator() {
  const app = useApp();
  const flag = useSyncingFlag();
  const busy = flag || app.syncBusy;
  const progress = useSyncProgress(busy && !!app.companyId);
  if (!app.companyId) return null;
  const serverLine = app.installRole === 'server' ? `Server IP ${app.serverLanIp ?? '…'}` : null;
  const view = indicatorView({ busy, liveSyncEnabled: app.liveSyncEnabled, syncLive: app.syncLive, syncError: app.syncError, serverLine });
  const tooltip = progress ? `${view.tooltip} · ${progress}` : view.tooltip;
  return (
    <div className="sync-indicator" title={tooltip} aria-label={progress ?? view.ariaLabel} role="status">
      {busy ? (
        <>
          <span className="spinner" aria-hidden="true" />
          <span className="sync-word">Syncing</span>
        </>
      ) : (
        <span className={`sync-dot sync-dot-${view.dot}`} aria-hidden="true" />
      )}
      {serverLine ? <span className="sync-server">{serverLine}</span> : null}
    </div>
  );
}
