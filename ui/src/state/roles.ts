// Role rules of this PC and its shop user.
import type { InstallRole, ShopUserSession } from '../api/types';
import { normalizeBusinessType } from './businessType';

type Session = Pick<ShopUserSession, 'role'> | null | undefined;
type Role = InstallRole | null | undefined;

function userRole(session: Session): string {
  return (session?.role ?? '').trim().toLowerCase();
}

export function hasManagerRights(session: Session, installRole: Role): boolean {
  if (installRole !== 'client') return true;
  const role = userRole(session);
  return role === 'owner' || role === 'admin';
}

export function isFloorStaff(session: Session, installRole: Role): boolean {
  if (installRole !== 'client') return false;
  const role = userRole(session);
  return role === 'waiter' || role === 'captain';
}

export function isCounterClient(businessType: string | null | undefined, installRole: Role): boolean {
  return installRole === 'client' && normalizeBusinessType(businessType) === 'clothing';
}

export function landingRoute(businessType: string | null | undefined, installRole: Role, session: Session): string {
  if (normalizeBusinessType(businessType) === 'restaurant' && isFloorStaff(session, installRole)) {
    return '/app/restaurant';
  }
  if (isCounterClient(businessType, installRole)) return '/app/pos';
  return '/app/dashboard';
}

const ROLE_LABELS: Record<string, string> = {
  waiter: 'Waiter',
  captain: 'Waiter',
  owner: 'Owner',
  admin: 'Admin',
  accountant: 'Accountant',
  cashier: 'Cashier',
};

export function roleLabel(role: string | null | undefined): string {
  const text = role ?? '';
  const key = text.trim().toLowerCase();
  if (key === '') return '—';
  return ROLE_LABELS[key] ?? text;
}
