import { useState } from 'react';
import { useNavigate } from 'react-router';
import { clearShopUserSession } from '../../api/settings';
import { setInstallRole } from '../../api/sync';
import { errorText } from '../../bridge/errors';
import { Alert } from '../../components/Alert';
import { useApp } from '../../state/AppProvider';
import { AccountSignInForm } from './AccountSignInForm';
import { ChoiceCard } from '../../components/ChoiceCard';
import { StartPanel } from '../../components/StartPanel';

export const SERVER_PC_CLIENT_REFUSAL = 'This PC is set up as Server. Choose Server sign-in instead.';

export function SignInScreen() {
  const app = useApp();
  const navigate = useNavigate();
  const [working, setWorking] = useState<'server' | 'client' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [showForm, setShowForm] = useState(false);

  const chooseServer = async () => {
    setError(null);
    setWorking('server');
    try {
      await app.signOut();
      if (app.installRole !== 'server') {
        await setInstallRole('server');
        await app.refreshInstallRole();
        await clearShopUserSession();
        await app.refreshShopSession();
      }
      setShowForm(true);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setWorking(null);
    }
  };

  const chooseClient = async () => {
    if (app.installRole === 'server') {
      setError(SERVER_PC_CLIENT_REFUSAL);
      return;
    }
    setError(null);
    setWorking('client');
    try {
      if (app.installRole !== 'client') {
        await setInstallRole('client');
        await app.refreshInstallRole();
      }
      await clearShopUserSession();
      await app.refreshShopSession();
      navigate('/shop-login');
    } catch (e) {
      setError(errorText(e));
      setWorking(null);
    }
  };

  return (
    <StartPanel>
      <h1 className="start-title">Sign in</h1>
      {app.installRole ? (
        <p className="start-text">
          This PC is installed as <strong>{app.installRole}</strong>
          {app.installRole === 'client' ? '. Choose Server sign-in to switch this PC to Server.' : '.'}
        </p>
      ) : null}
      {showForm ? (
        <AccountSignInForm onBack={() => setShowForm(false)} />
      ) : (
        <>
          <Alert>{error}</Alert>
          <div className="choice-grid">
            <ChoiceCard
              title="Server"
              description="Owner account email and password, on the shop's main PC."
              action={working === 'server' ? 'Working…' : 'Server / admin sign-in'}
              disabled={working !== null}
              onClick={() => void chooseServer()}
            />
            <ChoiceCard
              title="Client"
              description="Username, PIN, and Server IP — no account email required."
              action="Shop user sign-in"
              disabled={working !== null}
              onClick={() => void chooseClient()}
            />
          </div>
        </>
      )}
    </StartPanel>
  );
}
