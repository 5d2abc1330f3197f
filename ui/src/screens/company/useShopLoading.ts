// Steps shared by the shop-loading screens: open a shop of the list, and
// finish (sync, then go to the landing route).
import { useCallback, useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { adoptAccountShop } from '../../api/company';
import type { AccountShop } from '../../api/types';
import { syncNowAndWaitOnPage, useApp } from '../../state/AppProvider';
import { landingRoute } from '../../state/roles';
import { SESSION_KEYS, sessionStore } from '../../state/sessionKeys';
import { shopOpenRefusal } from './shopList';

export function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

/** runSync, falling back once to syncNowAndWait; a shop opens even when it cannot sync. */
export async function syncAfterOpening(runSync: () => Promise<unknown>): Promise<void> {
  try {
    await runSync();
  } catch {
    await syncNowAndWaitOnPage().catch(() => undefined);
  }
}

export function useShopLoading(chosenType: string, clientOrgId: string | null) {
  const app = useApp();
  const navigate = useNavigate();
  const mounted = useMounted();

  const openShop = useCallback(
    async (shop: AccountShop) => {
      const refusal = shopOpenRefusal(shop, chosenType, clientOrgId);
      if (refusal) throw new Error(refusal);
      if (!shop.on_this_pc) await adoptAccountShop(shop.id);
      await app.refreshCompanies();
      const profile = await app.open(shop.id);
      sessionStore.set(SESSION_KEYS.activeShopId, shop.id);
      return profile;
    },
    [app, chosenType, clientOrgId],
  );

  const finish = useCallback(
    async (businessType?: string, shopId?: string) => {
      sessionStore.remove(SESSION_KEYS.shopSetup);
      sessionStore.remove(SESSION_KEYS.clientManualShopPick);
      if (shopId) sessionStore.set(SESSION_KEYS.activeShopId, shopId);
      await app.refreshCompanies().catch(() => undefined);
      await syncAfterOpening(app.runSync);
      // The start route may already have moved on; never pull the user back.
      if (mounted.current) navigate(landingRoute(businessType || chosenType, app.installRole, app.shopSession));
    },
    [app, chosenType, mounted, navigate],
  );

  return { openShop, finish };
}
