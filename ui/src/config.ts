// The maker's portal address: a build-time setting (VITE_PORTAL_URL), which a
// launch of the shell may replace for its window (`ledgora --portal-url URL`
// hands it over in the launch fragment, "&ledgora-portal=ENCODED").

export const LOCAL_PORTAL = 'http://localhost:3000';

const PORTAL_KEY = 'ledgora.portal-url';
const FRAGMENT_PARAM = 'ledgora-portal=';

/** Blanks around and trailing "/" removed; empty gives the portal on this PC. */
export function normalizePortalAddress(configured: string | undefined | null): string {
  const cleaned = (configured ?? '').trim().replace(/\/+$/, '');
  return cleaned === '' ? LOCAL_PORTAL : cleaned;
}

const builtInPortal: string = normalizePortalAddress(import.meta.env.VITE_PORTAL_URL);

/** The address cleaned like the build-time one, or null unless it is http(s) with a host. */
function httpAddress(text: string): string | null {
  const cleaned = text.trim().replace(/\/+$/, '');
  try {
    const url = new URL(cleaned);
    if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.hostname === '') return null;
  } catch {
    return null;
  }
  return cleaned;
}

/** The portal address a launch fragment ("#ledgora-token=T&ledgora-portal=ENC") carries, or null. */
export function portalFromFragment(hash: string): string | null {
  for (const part of hash.replace(/^#/, '').split('&')) {
    if (!part.startsWith(FRAGMENT_PARAM)) continue;
    try {
      return httpAddress(decodeURIComponent(part.slice(FRAGMENT_PARAM.length)));
    } catch {
      return null;
    }
  }
  return null;
}

let launchPortal: string | null = null;  // this page load's, also when storage is unavailable

/**
 * Keeps the portal address of a launch fragment for the window's life (a
 * reload keeps it); a launch without one goes back to the build-time address.
 */
export function rememberLaunchPortal(hash: string): void {
  launchPortal = portalFromFragment(hash);
  try {
    if (launchPortal) window.sessionStorage.setItem(PORTAL_KEY, launchPortal);
    else window.sessionStorage.removeItem(PORTAL_KEY);
  } catch {
    // storage unavailable: the address lives in memory for this page only
  }
}

/** The portal the page talks to: the launch's address, else the build-time one. */
export function portalAddress(): string {
  if (launchPortal) return launchPortal;
  let stored: string | null = null;
  try {
    stored = window.sessionStorage.getItem(PORTAL_KEY);
  } catch {
    stored = null;
  }
  return (stored === null ? null : httpAddress(stored)) ?? builtInPortal;
}

/**
 * The portal base a client PC signs a shop user in through: a portal on this
 * PC (localhost / 127.0.0.1) means the server PC's own portal on port 3000;
 * any other portal address is used as it is.
 */
export function portalBaseForClient(serverIp: string, portal: string = portalAddress()): string {
  const ip = serverIp.trim();
  const base = portal.replace(/\/+$/, '');
  if (ip === '') return portal;
  if (/^https?:\/\/(localhost|127\.0\.0\.1)(?=[:/?#]|$)/i.test(base)) return `http://${ip}:3000`;
  return base;
}
