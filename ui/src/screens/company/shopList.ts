// Rules of the shop list: which shops show, what their line says, and which
// shop may be opened from here.
import type { AccountShop } from '../../api/types';
import { businessTypeLabel } from '../../state/businessType';

export function visibleShops(shops: AccountShop[], chosenType: string, clientOrgId: string | null): AccountShop[] {
  return shops.filter((s) => {
    if ((s.business_type ?? '').trim().toLowerCase() !== chosenType) return false;
    return clientOrgId === null || s.id === clientOrgId;
  });
}

/** The line under a shop's name. */
export function shopSubline(shop: AccountShop, isClient: boolean): string {
  let line = shop.gstin?.trim() || 'No GSTIN';
  if (!isClient) {
    if (shop.from_cloud) line += ' · On your account';
    line += shop.on_this_pc ? ' · On this PC' : ' · Not on this PC yet';
  }
  return line;
}

/** Why this shop may not be opened here, or null. */
export function shopOpenRefusal(shop: AccountShop, chosenType: string, clientOrgId: string | null): string | null {
  if (clientOrgId !== null && shop.id !== clientOrgId) return 'This client login is locked to a different shop.';
  if ((shop.business_type ?? '').trim().toLowerCase() !== chosenType) {
    return `“${shop.name}” is a ${businessTypeLabel(shop.business_type)} shop, not ${chosenType}. Pick the correct shop for ${chosenType}.`;
  }
  return null;
}

export const alreadyHasShopText = (type: string) => `This account already has a ${type} shop on this PC. Select it above.`;
