import { useEffect } from 'react';
import type { AutoBackupEvent } from '../api/types';
import { listenEvent } from '../bridge/events';
import { isInsideShell } from '../bridge/shell';
import { useToasts } from '../components/Toasts';

/** The text to show for an automatic backup outcome, or null when it went fine. */
export function autoBackupNoticeText(payload: unknown): string | null {
  if (payload === null || typeof payload !== 'object') return null;
  const { status, message } = payload as Partial<AutoBackupEvent>;
  if (status !== 'error' && status !== 'partial') return null;
  return (typeof message === 'string' ? message.trim() : '') || 'Auto backup failed';
}

function Listener() {
  const toasts = useToasts();
  useEffect(
    () =>
      listenEvent('backup://auto', (payload) => {
        const text = autoBackupNoticeText(payload);
        if (text) toasts.showError(text);
      }),
    [toasts.showError],
  );
  return toasts.element;
}

/** Shows failed automatic backups as an error toast (inside the shell only). */
export function BackupNotice() {
  return isInsideShell() ? <Listener /> : null;
}
