import { describe, expect, it } from 'vitest';
import { isLinkActive, sidebarLinks } from './sidebarLinks';

const labels = (...args: Parameters<typeof sidebarLinks>) => sidebarLinks(...args).map((l) => l.label);

describe('sidebar lists', () => {
  it('gives retail and an owner-PC clothing shop the standard list', () => {
    const standard = ['Dashboard', 'Sale', 'Purchase', 'Inventory', 'Parties', 'Payments', 'POS', 'Reports', 'Tools', 'Settings'];
    expect(labels('retail', 'server', null)).toEqual(standard);
    expect(labels('clothing', 'server', null)).toEqual(standard);
    expect(labels('', null, null)).toEqual(standard);
  });

  it('gives a counter client its own list and floor staff only the Floor link', () => {
    expect(labels('clothing', 'client', { role: 'cashier' })).toEqual(['Dashboard', 'POS', 'Sale', 'Parties', 'Payments', 'Tools', 'Settings']);
    expect(sidebarLinks('restaurant', 'client', { role: 'waiter' })).toEqual([{ label: 'Floor', path: '/app/restaurant' }]);
    expect(labels('restaurant', 'server', null)).toEqual(['Dashboard', 'Floor', 'Menu', 'Raw stock', 'Reports', 'Settings']);
  });

  it('gives distributors and manufacturers their sixteen links', () => {
    expect(labels('distributor', 'server', null)).toHaveLength(16);
    expect(sidebarLinks('distributor', 'server', null)[9]).toEqual({ label: 'Challans', path: '/app/challans' });
    expect(sidebarLinks('manufacturing', 'server', null)[7]).toEqual({ label: 'BOM', path: '/app/bom' });
    expect(labels('manufacturing', 'client', { role: 'cashier' })).toContain('Production');
  });
});

describe('active link', () => {
  it.each([
    ['/app/sales', '/app/sales', '', true],
    ['/app/sales', '/app/sales/inv-1', '', true],
    ['/app/sales', '/app/sales', '?type=estimate', false],
    ['/app/sales', '/app/sales', '?type=challan', false],
    ['/app/challans', '/app/challans', '', true],
    ['/app/challans', '/app/challans/x', '', false],
    ['/app/restaurant', '/app/restaurant/ticket/o1', '', true],
    ['/app/items', '/app/items', '', true],
    ['/app/items', '/app/items/abc', '', true],
    ['/app/items', '/app/itemsx', '', false],
    ['/app/pos', '/app/dashboard', '', false],
  ])('link %s on %s%s is active: %s', (linkPath, path, search, active) => {
    expect(isLinkActive(linkPath, path, search)).toBe(active);
  });

  it('marks no link of the standard list active on the estimates view', () => {
    const active = sidebarLinks('retail', 'server', null).filter((l) => isLinkActive(l.path, '/app/sales', '?type=estimate'));
    expect(active).toEqual([]);
  });
});
