// Where each route sends the user, as pure decisions over the state.
import type { InstallRole, ShopUserSession } from '../api/types';
import { normalizeBusinessType } from '../state/businessType';
import { isCounterClient, isFloorStaff, landingRoute } from '../state/roles';
import { SESSION_KEYS, type KeyValueStore } from '../state/sessionKeys';

export type RouteDecision =
  | { kind: 'boot'; message?: string }
  | { kind: 'redirect'; to: string }
  | { kind: 'show' };

export type RootDecision = RouteDecision | { kind: 'picker' } | { kind: 'client-opener' };

export interface RouteState {
  ready: boolean;
  installRole: InstallRole | null;
  account: { email: string } | null;
  shopSession: ShopUserSession | null;
  needsShopLogin: boolean;
  companyId: string | null;
  profile: { business_type: string } | null;
}

const redirect = (to: string): RouteDecision => ({ kind: 'redirect', to });

export function decideRoot(s: RouteState, store: KeyValueStore): RootDecision {
  if (!s.ready) return { kind: 'boot' };
  if (!s.installRole) return redirect('/setup-role');
  const shopSetup = store.get(SESSION_KEYS.shopSetup) === '1';
  if (s.installRole === 'client') {
    if (s.needsShopLogin) return redirect('/shop-login');
    const orgId = (s.shopSession?.org_id ?? '').trim();
    if (orgId === '') return redirect('/shop-login');
    if (orgId === s.companyId && !shopSetup) {
      const type = s.profile?.business_type || s.shopSession?.business_type;
      return redirect(landingRoute(type, s.installRole, s.shopSession));
    }
    if (store.get(SESSION_KEYS.clientManualShopPick) === '1' || shopSetup) return { kind: 'picker' };
    return { kind: 'client-opener' };
  }
  if (!s.account) return redirect('/sign-in');
  if (store.get(SESSION_KEYS.businessType) === '') return redirect('/business-type');
  if (s.companyId && !shopSetup && s.companyId === store.get(SESSION_KEYS.activeShopId)) {
    return redirect(landingRoute(s.profile?.business_type, s.installRole, s.shopSession));
  }
  return { kind: 'picker' };
}

export function decideSetupRole(s: RouteState): RouteDecision {
  if (!s.ready) return { kind: 'boot' };
  return s.installRole ? redirect('/') : { kind: 'show' };
}

export function decideSignIn(s: RouteState): RouteDecision {
  if (!s.ready) return { kind: 'boot', message: 'Getting your account ready...' };
  return s.installRole ? { kind: 'show' } : redirect('/setup-role');
}

export function decideShopLogin(s: RouteState): RouteDecision {
  if (!s.ready) return { kind: 'boot', message: 'Connecting to your server shop...' };
  if (!s.installRole) return redirect('/setup-role');
  if (s.installRole !== 'client') return redirect('/sign-in');
  return s.needsShopLogin ? { kind: 'show' } : redirect('/');
}

export function decideBusinessType(s: RouteState, store: KeyValueStore): RouteDecision {
  if (!s.ready) return { kind: 'boot', message: 'Getting ready...' };
  if (!s.installRole) return redirect('/setup-role');
  if (s.installRole === 'client') return redirect(s.needsShopLogin ? '/shop-login' : '/');
  if (!s.account) return redirect('/sign-in');
  if (store.get(SESSION_KEYS.businessType) !== '') return redirect('/');
  return { kind: 'show' };
}

/** The /app layout: signed in, logged in and with a shop open, or elsewhere. */
export function decideAppLayout(s: RouteState): RouteDecision {
  if (!s.ready) return { kind: 'boot' };
  if (s.installRole !== 'client' && !s.account) return redirect('/sign-in');
  if (s.needsShopLogin) return redirect('/shop-login');
  if (!s.companyId) return redirect('/');
  return { kind: 'show' };
}

const COUNTER_EXACT = new Set([
  '/app', '/app/', '/app/pos', '/app/sales', '/app/parties', '/app/payments', '/app/dashboard', '/app/settings', '/app/tools',
]);

/**
 * The three guards of the /app children, outermost first; the path to go to,
 * or null when the path may be shown.
 */
export function guardAppPath(
  pathname: string,
  businessType: string | null | undefined,
  installRole: InstallRole | null,
  session: Pick<ShopUserSession, 'role'> | null,
): string | null {
  const type = normalizeBusinessType(businessType);
  if ((type === 'distributor' || type === 'manufacturing') && pathname.startsWith('/app/pos')) {
    return '/app/dashboard';
  }
  if (type === 'restaurant' && isFloorStaff(session, installRole)) {
    const allowed =
      pathname === '/app/restaurant' || pathname.startsWith('/app/restaurant/') || pathname.startsWith('/app/print/');
    if (!allowed) return '/app/restaurant';
  }
  if (isCounterClient(type, installRole)) {
    const allowed = COUNTER_EXACT.has(pathname) || pathname.startsWith('/app/sales/') || pathname.startsWith('/app/print/');
    if (!allowed) return '/app/pos';
  }
  return null;
}
