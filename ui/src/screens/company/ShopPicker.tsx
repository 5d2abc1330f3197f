// The shop picker: the account's shops of the chosen business type, opening
// one, bringing one onto this PC, and creating one.
import { useEffect, useState } from 'react';
import { Navigate, useNavigate } from 'react-router';
import { createCompany, listAccountShops } from '../../api/company';
import type { AccountShop } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { Alert } from '../../components/Alert';
import { Button } from '../../components/Button';
import { BootScreen } from '../../frame/BootScreen';
import { useApp } from '../../state/AppProvider';
import { businessTypeLabel, businessTypeOrRetail, normalizeBusinessType } from '../../state/businessType';
import { SESSION_KEYS, sessionStore } from '../../state/sessionKeys';
import { CreateShopForm, type NewShopInput } from './CreateShopForm';
import { RestoreView } from '../backup/RestoreView';
import { alreadyHasShopText, shopSubline, visibleShops } from './shopList';
import { StartPanel } from '../../components/StartPanel';
import { useShopLoading } from './useShopLoading';

/** The chosen business type; a client PC takes its shop user's type when none is chosen. */
function useChosenType(isClient: boolean, sessionType: string | undefined): string {
  const [type] = useState(() => {
    const chosen = normalizeBusinessType(sessionStore.get(SESSION_KEYS.businessType));
    if (chosen || !isClient) return chosen;
    const fromSession = businessTypeOrRetail(sessionType);
    sessionStore.set(SESSION_KEYS.businessType, fromSession);
    return fromSession;
  });
  return type;
}

export function ShopPicker() {
  const app = useApp();
  const navigate = useNavigate();
  const isClient = app.installRole === 'client';
  const orgId = isClient ? (app.shopSession?.org_id ?? '').trim() : '';
  const type = useChosenType(isClient, app.shopSession?.business_type);
  const clientOrgId = isClient ? orgId : null;
  const { openShop, finish } = useShopLoading(type, clientOrgId);

  const [shops, setShops] = useState<AccountShop[]>([]);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [restoring, setRestoring] = useState<AccountShop | null>(null);

  useEffect(() => {
    if (!app.ready || !type) return;
    let alive = true;
    setLoading(true);
    listAccountShops().then(
      (list) => alive && setShops(list.shops ?? []),
      (e) => alive && setError(errorText(e)),
    ).finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, [app.ready, type]);

  if (!app.ready) return <BootScreen message="Preparing your shop list..." />;
  if (!isClient && !app.account) return <Navigate to="/sign-in" replace />;
  if (isClient && orgId === '') return <Navigate to="/shop-login" replace />;
  if (!type) return <Navigate to={isClient ? '/' : '/business-type'} replace />;

  const listed = visibleShops(shops, type, clientOrgId);
  const hasShopOnThisPc = listed.some((s) => s.on_this_pc);

  const start = () => {
    setBusy(true);
    setError(null);
    setSuccess(null);
  };

  const choose = async (shop: AccountShop) => {
    start();
    try {
      if (shop.on_this_pc) {
        sessionStore.remove(SESSION_KEYS.shopSetup);
        const profile = await openShop(shop);
        await finish(profile.business_type || shop.business_type, shop.id);
      } else {
        sessionStore.set(SESSION_KEYS.shopSetup, '1');
        await openShop(shop);
        setRestoring(shop);
        setBusy(false);
      }
    } catch (e) {
      sessionStore.remove(SESSION_KEYS.shopSetup);
      setError(errorText(e));
      setBusy(false);
    }
  };

  const create = async (input: NewShopInput) => {
    if (hasShopOnThisPc) {
      setError(alreadyHasShopText(type));
      setCreating(false);
      return;
    }
    start();
    sessionStore.set(SESSION_KEYS.shopSetup, '1');
    try {
      const company = await createCompany({
        name: input.name.trim(),
        gstin: input.gstin.trim() || null,
        stateCode: input.stateCode || null,
        businessType: type,
      });
      await app.refreshCompanies();
      const profile = await app.open(company.id);
      await finish(profile.business_type || type, company.id);
    } catch (e) {
      sessionStore.remove(SESSION_KEYS.shopSetup);
      setError(errorText(e));
      setBusy(false);
    }
  };

  const signOut = async () => {
    start();
    sessionStore.remove(SESSION_KEYS.clientManualShopPick);
    if (!isClient) sessionStore.remove(SESSION_KEYS.businessType);
    try {
      await app.signOut();
      navigate(isClient ? '/shop-login' : '/sign-in');
    } catch (e) {
      setError(errorText(e));
      setBusy(false);
    }
  };

  const changeType = () => {
    sessionStore.remove(SESSION_KEYS.businessType);
    navigate('/business-type');
  };

  const line = restoring
    ? 'How should we load this shop on this PC?'
    : isClient
      ? 'Open your shop on this PC.'
      : `Pick your ${type} shop, or create one.`;

  return (
    <StartPanel logoSize={56}>
      <h1 className="start-title">Ledgora</h1>
      <p className="start-text">{line}</p>
      <Alert>{error}</Alert>
      <Alert variant="success">{success}</Alert>
      {restoring ? (
        <RestoreView
          shop={restoring}
          finish={finish}
          setError={setError}
          setSuccess={setSuccess}
          onBack={() => {
            sessionStore.remove(SESSION_KEYS.shopSetup);
            setRestoring(null);
            setSuccess(null);
          }}
        />
      ) : creating ? (
        <CreateShopForm type={type} busy={busy} onCreate={(input) => void create(input)} onCancel={() => setCreating(false)} />
      ) : (
        <section className="shop-list" aria-labelledby="shop-list-heading">
          <div className="shop-list-head">
            <h2 id="shop-list-heading" className="start-subtitle">{isClient ? 'Your shop' : `Your ${type} shops`}</h2>
            {!isClient ? (
              <button type="button" className="link-button" onClick={changeType} disabled={busy}>Change business type</button>
            ) : null}
          </div>
          {loading ? (
            <p className="start-text" role="status">{isClient ? 'Loading your shop…' : 'Looking up shops on your account…'}</p>
          ) : listed.length === 0 ? (
            <p className="start-text">
              {isClient
                ? 'Your shop is not available. Check that the Server PC is online, then try again or sign out.'
                : `No ${type} shops yet. Create one to get started.`}
            </p>
          ) : (
            <ul className="shop-buttons">
              {listed.map((shop) => (
                <li key={shop.id}>
                  <button type="button" className="shop-button" disabled={busy} onClick={() => void choose(shop)}>
                    <span className="shop-button-name">
                      {shop.name}
                      <span className="badge">{businessTypeLabel(shop.business_type)}</span>
                    </span>
                    <span className="shop-button-line">{shopSubline(shop, isClient)}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div className="start-actions">
            {!isClient && !loading && !hasShopOnThisPc ? (
              <Button onClick={() => setCreating(true)} disabled={busy}>{`Create ${type} company`}</Button>
            ) : null}
            <Button variant="secondary" onClick={() => void signOut()} disabled={busy}>Sign out</Button>
          </div>
        </section>
      )}
    </StartPanel>
  );
}
