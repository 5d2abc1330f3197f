import { describe, expect, it } from 'vitest';
import type { AccountShop } from '../../api/types';
import { alreadyHasShopText, shopOpenRefusal, shopSubline, visibleShops } from './shopList';

const shop = (over: Partial<AccountShop>): AccountShop => ({
  id: 's1', name: 'Corner Store', gstin: null, state_code: '29', on_this_pc: true, from_cloud: true, business_type: 'retail', ...over,
});

describe('shop list', () => {
  const shops = [
    shop({ id: 'r1', business_type: ' Retail ' }),
    shop({ id: 'f1', business_type: 'restaurant' }),
    shop({ id: 'x1', business_type: '' }),
  ];

  it('lists only the chosen business type, and no shop without a type', () => {
    expect(visibleShops(shops, 'retail', null).map((s) => s.id)).toEqual(['r1']);
    expect(visibleShops(shops, 'clothing', null)).toEqual([]);
  });

  it("lists only the shop user's own shop on a client PC", () => {
    expect(visibleShops(shops, 'restaurant', 'f1').map((s) => s.id)).toEqual(['f1']);
    expect(visibleShops(shops, 'retail', 'f1')).toEqual([]);
  });

  it('describes GSTIN, account and PC on owner PCs, GSTIN alone on clients', () => {
    expect(shopSubline(shop({ gstin: '29ABCDE1234F1Z5' }), false)).toBe('29ABCDE1234F1Z5 · On your account · On this PC');
    expect(shopSubline(shop({ from_cloud: false }), false)).toBe('No GSTIN · On this PC');
    expect(shopSubline(shop({ on_this_pc: false }), false)).toBe('No GSTIN · On your account · Not on this PC yet');
    expect(shopSubline(shop({ on_this_pc: false }), true)).toBe('No GSTIN');
  });
});

describe('opening a shop from the list', () => {
  it('refuses a shop of another business type with its label', () => {
    expect(shopOpenRefusal(shop({}), 'restaurant', null)).toBe(
      '“Corner Store” is a Retail shop, not restaurant. Pick the correct shop for restaurant.',
    );
  });

  it('refuses another shop on a client PC locked to its own', () => {
    expect(shopOpenRefusal(shop({ id: 'other' }), 'retail', 's1')).toBe('This client login is locked to a different shop.');
    expect(shopOpenRefusal(shop({}), 'retail', 's1')).toBeNull();
  });

  it('words the second-shop refusal with the type', () => {
    expect(alreadyHasShopText('restaurant')).toBe('This account already has a restaurant shop on this PC. Select it above.');
  });
});
