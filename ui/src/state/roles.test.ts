import { describe, expect, it } from 'vitest';
import { hasManagerRights, isCounterClient, isFloorStaff, landingRoute, roleLabel } from './roles';

const user = (role: string) => ({ role });

describe('manager rights and floor staff', () => {
  it.each([
    // installRole, shop-user role, manager, floor staff
    ['server', 'waiter', true, false],
    [null, null, true, false],
    ['client', ' Owner ', true, false],
    ['client', 'admin', true, false],
    ['client', 'cashier', false, false],
    ['client', 'WAITER', false, true],
    ['client', 'captain', false, true],
    ['client', null, false, false],
  ] as const)('role %s with user %s: manager %s, floor staff %s', (installRole, role, manager, floor) => {
    const session = role === null ? null : user(role);
    expect(hasManagerRights(session, installRole)).toBe(manager);
    expect(isFloorStaff(session, installRole)).toBe(floor);
  });
});

describe('landing route', () => {
  it.each([
    ['restaurant', 'client', 'waiter', '/app/restaurant'],
    ['Restaurant', 'client', 'captain', '/app/restaurant'],
    ['restaurant', 'client', 'cashier', '/app/dashboard'],
    ['restaurant', 'server', 'waiter', '/app/dashboard'],
    ['clothing', 'client', 'cashier', '/app/pos'],
    ['clothing', 'server', null, '/app/dashboard'],
    ['retail', 'client', 'waiter', '/app/dashboard'],
    ['', null, null, '/app/dashboard'],
  ] as const)('%s on a %s PC with user %s lands on %s', (type, installRole, role, expected) => {
    expect(landingRoute(type, installRole, role === null ? null : user(role))).toBe(expected);
  });

  it('counts only a clothing shop on a client PC as a counter client', () => {
    expect(isCounterClient(' CLOTHING', 'client')).toBe(true);
    expect(isCounterClient('clothing', 'server')).toBe(false);
    expect(isCounterClient('retail', 'client')).toBe(false);
  });
});

describe('roleLabel', () => {
  it.each([
    ['waiter', 'Waiter'],
    ['Captain', 'Waiter'],
    ['owner', 'Owner'],
    ['admin', 'Admin'],
    ['accountant', 'Accountant'],
    [' cashier ', 'Cashier'],
    ['Store keeper', 'Store keeper'],
    ['', '—'],
    [null, '—'],
  ])('%j shows as %j', (role, label) => {
    expect(roleLabel(role)).toBe(label);
  });
});
