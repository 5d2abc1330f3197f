// The shell's own actions (/api/shell/...): dialogs, opener, version, window
// control, restart and the updater. Inside the GTK window the shell sets
// window.__LEDGORA_SHELL__ before any page script runs.
import { postEnvelope } from './http';

declare global {
  interface Window {
    __LEDGORA_SHELL__?: { host: string };
  }
}

export function isInsideShell(): boolean {
  return typeof window !== 'undefined' && window.__LEDGORA_SHELL__ != null;
}

function shellAction<T>(action: string, body: Record<string, unknown> = {}): Promise<T> {
  return postEnvelope(`/api/shell/${action}`, body) as Promise<T>;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface AppVersion {
  name: string;
  version: string;
}

/** A signed update the portal offers. */
export interface SignedUpdateInfo {
  version: string;
  currentVersion: string;
  notes: string;
  date: string;
}

/** The maker's manifest: a newer version and its (already checked) download address. */
export interface ManifestInfo {
  version: string;
  url: string;
}

/** Payload of "updater://download" while a package comes in. */
export interface UpdaterDownloadEvent {
  event: 'Started' | 'Progress' | 'Finished';
  downloaded: number;
  contentLength: number;
}

export const updater = {
  check: () => shellAction<SignedUpdateInfo | null>('updater_check'),
  /** Checks again, then downloads, verifies and installs; null when nothing is offered any more. */
  install: () => shellAction<{ version: string } | null>('updater_install'),
  manifest: () => shellAction<ManifestInfo | null>('updater_manifest'),
};

export const shell = {
  version: () => shellAction<AppVersion>('version'),
  openUrl: (url: string) => shellAction<null>('open_url', { url }),
  openFile: (opts: { title?: string; directory?: boolean; filters?: FileFilter[] }) =>
    shellAction<string | null>('dialog_open', { ...opts, multiple: false }),
  openFiles: (opts: { title?: string; directory?: boolean; filters?: FileFilter[] }) =>
    shellAction<string[] | null>('dialog_open', { ...opts, multiple: true }),
  saveFile: (opts: { title?: string; defaultPath?: string; filters?: FileFilter[] }) =>
    shellAction<string | null>('dialog_save', opts),
  /** Opens with its default application the file the save dialog answered last (no other path is opened). */
  openPath: (path: string) => shellAction<null>('open_path', { path }),
  message: (opts: { title?: string; message: string; kind?: 'info' | 'warning' | 'error' }) =>
    shellAction<null>('message', opts),
  confirm: (opts: { title?: string; message: string }) => shellAction<boolean>('confirm', opts),
  /** The window's print dialog for a page: printed is true only once its print job has finished. */
  printPage: (html: string) => shellAction<{ printed: boolean }>('print_page', { html }),
  restart: () => shellAction<null>('restart'),
  exit: (code?: number) => shellAction<null>('exit', code === undefined ? {} : { code }),
};

export type WindowAction = 'minimize' | 'toggle_maximize' | 'maximize' | 'unmaximize' | 'close' | 'start_dragging';

export const appWindow = {
  act: (action: WindowAction) => shellAction<null>('window', { action }),
  isMaximized: () => shellAction<boolean>('window', { action: 'is_maximized' }),
};
