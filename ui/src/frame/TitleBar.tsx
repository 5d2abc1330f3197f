import type { MouseEvent } from 'react';
import { appWindow, isInsideShell } from '../bridge/shell';
import { useApp } from '../state/AppProvider';
import { SyncIndicator, useSyncingFlag } from './SyncIndicator';
import { UpdateDock } from './UpdateDock';
import { WindowButtons } from './WindowButtons';

function fromButton(e: MouseEvent): boolean {
  return (e.target as HTMLElement).closest('button, a, input, select, [data-no-drag]') !== null;
}

/** The page's own title bar: drag area, title, sync indicator and (inside the shell) the update dock and window buttons. */
export function TitleBar() {
  const app = useApp();
  const flag = useSyncingFlag();
  const inShell = isInsideShell();
  const syncing = app.companyId !== null && (flag || app.syncBusy);

  const onMouseDown = (e: MouseEvent) => {
    if (!inShell || e.button !== 0 || e.detail > 1 || fromButton(e)) return;
    appWindow.act('start_dragging').catch(() => undefined);
  };
  const onDoubleClick = (e: MouseEvent) => {
    if (!inShell || fromButton(e)) return;
    appWindow.act('toggle_maximize').catch(() => undefined);
  };

  return (
    <header className={syncing ? 'titlebar is-syncing' : 'titlebar'}>
      <div className="titlebar-drag" data-drag-region onMouseDown={onMouseDown} onDoubleClick={onDoubleClick}>
        <img src="/logo.svg" alt="" width={16} height={16} />
        <span className="titlebar-title">Ledgora</span>
        <SyncIndicator />
      </div>
      <UpdateDock />
      {inShell ? <WindowButtons /> : null}
      {syncing ? <div className="titlebar-strip" aria-hidden="true" /> : null}
    </header>
  );
}
