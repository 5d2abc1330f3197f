// The update dock's rules: version order, what an offered update says, the
// download progress text and the dock button's look. No I/O here.

/** Where the installer can always be fetched by hand (the shell uses the same page). */
export const DOWNLOAD_PAGE = 'https://portal.ledgora.in/download';

export interface KnownUpdate {
  version: string;
  notes: string;
  /** Signed: installed through the shell's updater; else the download address is opened. */
  signed: boolean;
  downloadUrl: string | null;
}

function versionParts(version: string): number[] {
  let v = version.trim();
  if (v.startsWith('v') || v.startsWith('V')) v = v.slice(1);
  const dash = v.indexOf('-');
  if (dash >= 0) v = v.slice(0, dash);
  return v.split('.').map((part) => {
    const t = part.trim();
    return /^\d+$/.test(t) ? Number(t) : 0;
  });
}

/** Negative, zero or positive as a is older than, the same as or newer than b. */
export function compareVersions(a: string, b: string): number {
  const x = versionParts(a);
  const y = versionParts(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

export function isNewerVersion(candidate: string, installed: string): boolean {
  return compareVersions(candidate, installed) > 0;
}

export function signedUpdate(version: string, notes: string | null | undefined): KnownUpdate {
  const trimmed = (notes ?? '').trim();
  return { version, notes: trimmed || `Version ${version} is ready to install.`, signed: true, downloadUrl: null };
}

export function manifestUpdate(version: string, url: string | null | undefined): KnownUpdate {
  return {
    version,
    notes: `Version ${version} is ready.\nDownload the new installer from the Ledgora website.`,
    signed: false,
    downloadUrl: url || DOWNLOAD_PAGE,
  };
}

/** What the dock offers when a signed package was refused and the manifest gives nothing. */
export function downloadPageUpdate(version: string): KnownUpdate {
  return {
    version,
    notes: `Version ${version} is ready.\nOpen the download page to install this update.`,
    signed: false,
    downloadUrl: DOWNLOAD_PAGE,
  };
}

/** An install failure that means the package's signature was not accepted. */
export function isSignatureFailure(text: string): boolean {
  const t = text.toLowerCase();
  return ['signature', 'different key', 'public key', 'minisign'].some((word) => t.includes(word));
}

/** "Downloading {n}%" (rounded, at most 100), or "Downloading…" without a size. */
export function downloadProgressText(downloaded: number, total: number): string {
  if (!(total > 0)) return 'Downloading…';
  return `Downloading ${Math.min(100, Math.round((downloaded / total) * 100))}%`;
}

/** The dialog opens for a check from the button, or for a version not dismissed before. */
export function shouldOpenDialog(version: string, byButton: boolean, dismissed: string | null): boolean {
  return byButton || version !== dismissed;
}

export interface DockState {
  installedVersion: string | null;
  update: KnownUpdate | null;
  checking: boolean;
  updating: boolean;
  progress: string | null;
}

export interface DockButtonView {
  tooltip: string;
  glyph: string;
  label: string;
  dot: boolean;
  disabled: boolean;
}

export function dockButtonView(s: DockState): DockButtonView {
  const installed = s.installedVersion ?? '…';
  return {
    tooltip: s.update ? `Update ${s.update.version} available` : 'Check for updates',
    glyph: s.checking || s.updating ? '⟳' : s.update ? '↑' : '↻',
    label: s.updating ? s.progress || 'Updating…' : s.update ? `v${s.update.version}` : `v${installed}`,
    dot: s.update !== null,
    disabled: s.checking || s.updating,
  };
}
