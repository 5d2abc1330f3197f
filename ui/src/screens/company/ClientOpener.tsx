// On a client PC: bring the shop user's shop onto this PC, open it, sync and go on.
import { useEffect, useRef, useState } from 'react';
import { Link, Navigate, useNavigate } from 'react-router';
import { adoptAccountShop } from '../../api/company';
import { errorText } from '../../bridge/errors';
import { Alert } from '../../components/Alert';
import { Button } from '../../components/Button';
import { BootScreen } from '../../frame/BootScreen';
import { useApp } from '../../state/AppProvider';
import { landingRoute } from '../../state/roles';
import { StartPanel } from '../../components/StartPanel';
import { syncAfterOpening, useMounted } from './useShopLoading';

export function ClientOpener() {
  const app = useApp();
  const navigate = useNavigate();
  const mounted = useMounted();
  const attempted = useRef(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [signingOut, setSigningOut] = useState(false);
  const orgId = (app.shopSession?.org_id ?? '').trim();
  const orgName = app.shopSession?.org_name?.trim() || 'your shop';
  const alreadyOpen = app.companyId === orgId && app.profile !== null;
  const appRef = useRef(app);
  appRef.current = app;

  // Once per visit; after a failure the next change of these values tries again.
  useEffect(() => {
    if (!app.ready || orgId === '' || alreadyOpen || attempted.current) return;
    attempted.current = true;
    setFailure(null);
    const a = appRef.current;
    void (async () => {
      try {
        if (a.companyId && a.companyId !== orgId) await a.clearCompany();
        await adoptAccountShop(orgId);
        await a.refreshCompanies();
        const profile = await a.open(orgId);
        await syncAfterOpening(a.runSync);
        if (mounted.current) navigate(landingRoute(profile.business_type || a.shopSession?.business_type, a.installRole, a.shopSession));
      } catch (e) {
        attempted.current = false;
        if (mounted.current) setFailure(errorText(e));
      }
    })();
  }, [app.ready, orgId, alreadyOpen, mounted, navigate]);

  if (!app.ready || orgId === '') return <BootScreen message="Preparing your shop..." />;
  if (alreadyOpen && !failure) {
    return <Navigate to={landingRoute(app.profile?.business_type || app.shopSession?.business_type, app.installRole, app.shopSession)} replace />;
  }
  if (!failure) return <BootScreen message={`Opening ${orgName}…`} />;

  const signOut = async () => {
    setSigningOut(true);
    try {
      await app.signOut();
      navigate('/shop-login');
    } catch (e) {
      setFailure(errorText(e));
      setSigningOut(false);
    }
  };

  return (
    <StartPanel narrow>
      <h1 className="start-title">{`Could not open ${orgName}`}</h1>
      <p className="start-text">Check that the Server PC is on and reachable on your network.</p>
      <Alert>{failure}</Alert>
      <div className="start-actions">
        <Button variant="danger" onClick={() => void signOut()} disabled={signingOut}>{signingOut ? 'Signing out…' : 'Sign out'}</Button>
        <Link className="link-button" to="/shop-login">Back to shop login</Link>
      </div>
    </StartPanel>
  );
}
