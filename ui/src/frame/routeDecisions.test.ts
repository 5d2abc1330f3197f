import { describe, expect, it } from 'vitest';
import type { ShopUserSession } from '../api/types';
import { memoryStore } from '../state/sessionKeys';
import {
  decideAppLayout, decideBusinessType, decideRoot, decideSetupRole, decideShopLogin, decideSignIn, guardAppPath, type RouteState,
} from './routeDecisions';

const session = (over: Partial<ShopUserSession> = {}): ShopUserSession => ({
  user_id: 'u1', name: 'Ravi', role: 'cashier', org_id: 'org-1', org_name: 'Corner Store', business_type: 'retail',
  server_ip: '192.168.1.10', ...over,
});

const owner = (over: Partial<RouteState> = {}): RouteState => ({
  ready: true, installRole: 'server', account: { email: 'o@x.in' }, shopSession: null, needsShopLogin: false,
  companyId: null, profile: null, ...over,
});

const client = (over: Partial<RouteState> = {}): RouteState => ({
  ready: true, installRole: 'client', account: null, shopSession: session(), needsShopLogin: false,
  companyId: null, profile: null, ...over,
});

describe('start routing of "/"', () => {
  it('boots until ready and sends a PC without a role to /setup-role', () => {
    expect(decideRoot(owner({ ready: false }), memoryStore())).toEqual({ kind: 'boot' });
    expect(decideRoot(owner({ installRole: null }), memoryStore())).toEqual({ kind: 'redirect', to: '/setup-role' });
  });

  it('walks an owner PC through sign-in, business type and the shop list', () => {
    expect(decideRoot(owner({ account: null }), memoryStore())).toEqual({ kind: 'redirect', to: '/sign-in' });
    expect(decideRoot(owner(), memoryStore())).toEqual({ kind: 'redirect', to: '/business-type' });
    expect(decideRoot(owner(), memoryStore({ 'ledgora.business-type': 'retail' }))).toEqual({ kind: 'picker' });
  });

  it('lands an owner on the open shop only when it is the remembered shop and no setup runs', () => {
    const open = owner({ companyId: 'a', profile: { business_type: 'retail' } });
    const keys = { 'ledgora.business-type': 'retail', 'ledgora.active-shop-id': 'a' };
    expect(decideRoot(open, memoryStore(keys))).toEqual({ kind: 'redirect', to: '/app/dashboard' });
    expect(decideRoot(open, memoryStore({ ...keys, 'ledgora.shop-setup': '1' }))).toEqual({ kind: 'picker' });
    expect(decideRoot(open, memoryStore({ ...keys, 'ledgora.active-shop-id': 'b' }))).toEqual({ kind: 'picker' });
  });

  it('sends a client without a session or organisation to the shop login', () => {
    expect(decideRoot(client({ shopSession: null, needsShopLogin: true }), memoryStore())).toEqual({ kind: 'redirect', to: '/shop-login' });
    expect(decideRoot(client({ shopSession: session({ org_id: '  ' }) }), memoryStore())).toEqual({ kind: 'redirect', to: '/shop-login' });
  });

  it("lands a client on its role's route when its shop is open, using the session's type without a profile type", () => {
    const waiter = client({ shopSession: session({ role: 'waiter', business_type: 'restaurant' }), companyId: 'org-1', profile: { business_type: '' } });
    expect(decideRoot(waiter, memoryStore())).toEqual({ kind: 'redirect', to: '/app/restaurant' });
    const counter = client({ companyId: 'org-1', profile: { business_type: 'clothing' } });
    expect(decideRoot(counter, memoryStore())).toEqual({ kind: 'redirect', to: '/app/pos' });
  });

  it('shows the client opener, or the shop list after Switch company', () => {
    expect(decideRoot(client(), memoryStore())).toEqual({ kind: 'client-opener' });
    expect(decideRoot(client(), memoryStore({ 'ledgora.client-manual-shop-pick': '1' }))).toEqual({ kind: 'picker' });
    expect(decideRoot(client({ companyId: 'org-1', profile: { business_type: 'retail' } }), memoryStore({ 'ledgora.shop-setup': '1' })))
      .toEqual({ kind: 'picker' });
  });
});

describe('the other start routes', () => {
  it('/setup-role shows the role screen only without a role', () => {
    expect(decideSetupRole(owner({ installRole: null }))).toEqual({ kind: 'show' });
    expect(decideSetupRole(owner())).toEqual({ kind: 'redirect', to: '/' });
  });

  it('/sign-in boots with its own message and needs a role', () => {
    expect(decideSignIn(owner({ ready: false }))).toEqual({ kind: 'boot', message: 'Getting your account ready...' });
    expect(decideSignIn(owner({ installRole: null }))).toEqual({ kind: 'redirect', to: '/setup-role' });
    expect(decideSignIn(client())).toEqual({ kind: 'show' });
  });

  it('/shop-login sends a server PC to /sign-in and a logged-in client to /', () => {
    expect(decideShopLogin(owner({ ready: false }))).toEqual({ kind: 'boot', message: 'Connecting to your server shop...' });
    expect(decideShopLogin(owner())).toEqual({ kind: 'redirect', to: '/sign-in' });
    expect(decideShopLogin(client({ shopSession: null, needsShopLogin: true }))).toEqual({ kind: 'show' });
    expect(decideShopLogin(client())).toEqual({ kind: 'redirect', to: '/' });
  });

  it('/business-type sends a signed-out server PC to /sign-in and a chosen type to /', () => {
    expect(decideBusinessType(owner({ ready: false }), memoryStore())).toEqual({ kind: 'boot', message: 'Getting ready...' });
    expect(decideBusinessType(owner({ account: null }), memoryStore())).toEqual({ kind: 'redirect', to: '/sign-in' });
    expect(decideBusinessType(owner(), memoryStore({ 'ledgora.business-type': 'retail' }))).toEqual({ kind: 'redirect', to: '/' });
    expect(decideBusinessType(owner(), memoryStore())).toEqual({ kind: 'show' });
    expect(decideBusinessType(client({ shopSession: null, needsShopLogin: true }), memoryStore())).toEqual({ kind: 'redirect', to: '/shop-login' });
    expect(decideBusinessType(client(), memoryStore())).toEqual({ kind: 'redirect', to: '/' });
  });

  it('the /app layout needs an account on an owner PC, a shop login on a client and an open shop', () => {
    expect(decideAppLayout(owner({ ready: false }))).toEqual({ kind: 'boot' });
    expect(decideAppLayout(owner({ account: null, companyId: 'a' }))).toEqual({ kind: 'redirect', to: '/sign-in' });
    expect(decideAppLayout(client({ shopSession: null, needsShopLogin: true, companyId: 'a' }))).toEqual({ kind: 'redirect', to: '/shop-login' });
    expect(decideAppLayout(owner())).toEqual({ kind: 'redirect', to: '/' });
    expect(decideAppLayout(client({ companyId: 'org-1' }))).toEqual({ kind: 'show' });
  });
});

describe('guards of the /app children', () => {
  it.each([
    // path, business type, PC role, shop-user role, expected redirect
    ['/app/items', 'clothing', 'client', 'cashier', '/app/pos'],
    ['/app/items', 'clothing', 'server', null, null],
    ['/app/sales/inv-1', 'clothing', 'client', 'cashier', null],
    ['/app/print/inv-1', 'clothing', 'client', 'cashier', null],
    ['/app/', 'clothing', 'client', 'cashier', null],
    ['/app/reports', 'clothing', 'client', 'cashier', '/app/pos'],
    ['/app/print/inv-9', 'restaurant', 'client', 'waiter', null],
    ['/app/restaurant/t4', 'restaurant', 'client', 'captain', null],
    ['/app/dashboard', 'restaurant', 'client', 'waiter', '/app/restaurant'],
    ['/app/dashboard', 'restaurant', 'client', 'cashier', null],
    ['/app/pos', 'manufacturing', 'server', null, '/app/dashboard'],
    ['/app/pos', 'distributor', 'client', 'cashier', '/app/dashboard'],
    ['/app/pos', 'retail', 'server', null, null],
  ] as const)('%s in a %s shop on a %s PC (%s) goes to %s', (path, type, pcRole, userRole, expected) => {
    expect(guardAppPath(path, type, pcRole, userRole ? { role: userRole } : null)).toBe(expected);
  });
});
