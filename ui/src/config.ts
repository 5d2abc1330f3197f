// The maker's portal address, a build-time setting (VITE_PORTAL_URL).

export const LOCAL_PORTAL = 'http://localhost:3000';

/** Blanks around and trailing "/" removed; empty gives the portal on this PC. */
export function normalizePortalAddress(configured: string | undefined | null): string {
  const cleaned = (configured ?? '').trim().replace(/\/+$/, '');
  return cleaned === '' ? LOCAL_PORTAL : cleaned;
}

export const portalAddress: string = normalizePortalAddress(import.meta.env.VITE_PORTAL_URL);

/**
 * The portal base a client PC signs a shop user in through: a portal on this
 * PC (localhost / 127.0.0.1) means the server PC's own portal on port 3000;
 * any other portal address is used as it is.
 */
export function portalBaseForClient(serverIp: string, portal: string = portalAddress): string {
  const ip = serverIp.trim();
  const base = portal.replace(/\/+$/, '');
  if (ip === '') return portal;
  if (/^https?:\/\/(localhost|127\.0\.0\.1)(?=[:/?#]|$)/i.test(base)) return `http://${ip}:3000`;
  return base;
}
