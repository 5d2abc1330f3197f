// The sidebar's link lists by business type and role, and which link is active.
import type { InstallRole, ShopUserSession } from '../api/types';
import { normalizeBusinessType } from '../state/businessType';
import { isCounterClient, isFloorStaff } from '../state/roles';

export interface SidebarLink {
  label: string;
  path: string;
}

const link = (label: string, slug: string): SidebarLink => ({ label, path: `/app/${slug}` });

const LIST_S = [
  link('Dashboard', 'dashboard'), link('Sale', 'sales'), link('Purchase', 'purchases'), link('Inventory', 'items'),
  link('Parties', 'parties'), link('Payments', 'payments'), link('POS', 'pos'), link('Reports', 'reports'),
  link('Tools', 'tools'), link('Settings', 'settings'),
];
const LIST_R = [
  link('Dashboard', 'dashboard'), link('Floor', 'restaurant'), link('Menu', 'items'), link('Raw stock', 'raw-stock'),
  link('Reports', 'reports'), link('Settings', 'settings'),
];
const LIST_C = [
  link('Dashboard', 'dashboard'), link('POS', 'pos'), link('Sale', 'sales'), link('Parties', 'parties'),
  link('Payments', 'payments'), link('Tools', 'tools'), link('Settings', 'settings'),
];
const LIST_M = [
  link('Dashboard', 'dashboard'), link('Sale', 'sales'), link('Purchase', 'purchases'), link('Inventory', 'items'),
  link('Godowns', 'godowns'), link('Transfers', 'transfers'), link('PO / GRN', 'purchase-orders'), link('BOM', 'bom'),
  link('Production', 'production'), link('Scheduling', 'scheduling'), link('Job work', 'job-work'),
  link('Parties', 'parties'), link('Payments', 'payments'), link('Reports', 'reports'), link('Tools', 'tools'),
  link('Settings', 'settings'),
];
const LIST_D = [
  link('Dashboard', 'dashboard'), link('Sale', 'sales'), link('Purchase', 'purchases'), link('Inventory', 'items'),
  link('Godowns', 'godowns'), link('Batches', 'batches'), link('Transfers', 'transfers'),
  link('PO / GRN', 'purchase-orders'), link('Van dispatch', 'dispatch'), link('Challans', 'challans'),
  link('Schemes', 'schemes'), link('Parties', 'parties'), link('Payments', 'payments'), link('Reports', 'reports'),
  link('Tools', 'tools'), link('Settings', 'settings'),
];

export function sidebarLinks(
  businessType: string | null | undefined,
  installRole: InstallRole | null,
  session: Pick<ShopUserSession, 'role'> | null,
): SidebarLink[] {
  const type = normalizeBusinessType(businessType);
  if (type === 'restaurant') {
    return isFloorStaff(session, installRole) ? LIST_R.filter((l) => l.label === 'Floor') : LIST_R;
  }
  if (type === 'distributor') return LIST_D;
  if (type === 'manufacturing') return LIST_M;
  if (isCounterClient(type, installRole)) return LIST_C;
  return LIST_S;
}

export function isLinkActive(linkPath: string, pathname: string, search: string): boolean {
  if (linkPath === '/app/challans') return pathname === '/app/challans';
  if (linkPath === '/app/sales') {
    const type = new URLSearchParams(search).get('type');
    return pathname.startsWith('/app/sales') && pathname !== '/app/challans' && type !== 'challan' && type !== 'estimate';
  }
  if (linkPath === '/app/restaurant') return pathname.startsWith('/app/restaurant');
  return pathname === linkPath || pathname.startsWith(`${linkPath}/`);
}
