// The per-launch token the back end hands the page in the URL fragment
// (#ledgora-token=...). It is kept in session storage so a reload keeps it,
// and the fragment is removed so it never lingers in the address bar. The
// same fragment may carry the launch's portal address (see config.ts).
import { rememberLaunchPortal } from '../config';

const TOKEN_KEY = 'ledgora.bridge-token';
const FRAGMENT_PREFIX = '#ledgora-token=';

let cached: string | null = null;

/** The token found in a fragment such as "#ledgora-token=abc", or null. */
export function tokenFromFragment(hash: string): string | null {
  if (!hash.startsWith(FRAGMENT_PREFIX)) return null;
  const raw = hash.slice(FRAGMENT_PREFIX.length).split('&')[0] ?? '';
  const token = decodeURIComponent(raw).trim();
  return token === '' ? null : token;
}

/** Takes the token from the fragment (once, at start) and keeps it for the window's life. */
export function initBridgeToken(): void {
  const fromHash = tokenFromFragment(window.location.hash);
  if (fromHash) {
    cached = fromHash;
    rememberLaunchPortal(window.location.hash);
    try {
      window.sessionStorage.setItem(TOKEN_KEY, fromHash);
    } catch {
      // storage unavailable: the token lives in memory for this page only
    }
    const { pathname, search } = window.location;
    window.history.replaceState(window.history.state, '', pathname + search);
  }
}

export function bridgeToken(): string {
  if (cached) return cached;
  try {
    cached = window.sessionStorage.getItem(TOKEN_KEY);
  } catch {
    cached = null;
  }
  return cached ?? '';
}

export const TOKEN_HEADER = 'X-Ledgora-Token';
