import { useEffect, useState, type FormEvent } from 'react';
import { Link, useNavigate } from 'react-router';
import { getRememberedServerIp, shopUserLogin } from '../../api/settings';
import { errorText } from '../../bridge/errors';
import { Alert } from '../../components/Alert';
import { Button } from '../../components/Button';
import { TextField } from '../../components/Fields';
import { portalBaseForClient } from '../../config';
import { useApp } from '../../state/AppProvider';
import { businessTypeOrRetail } from '../../state/businessType';
import { SESSION_KEYS, sessionStore } from '../../state/sessionKeys';
import { StartPanel } from '../../components/StartPanel';

export function ShopLoginScreen() {
  const app = useApp();
  const navigate = useNavigate();
  const [name, setName] = useState('');
  const [pin, setPin] = useState('');
  const [serverIp, setServerIp] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    getRememberedServerIp().then(
      (ip) => {
        if (alive && ip) setServerIp((current) => current || ip);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError(null);
    try {
      const session = await shopUserLogin({
        apiBaseUrl: portalBaseForClient(serverIp),
        name: name.trim(),
        pin,
        serverIp: serverIp.trim(),
      });
      if ((session.business_type ?? '').trim() !== '') {
        sessionStore.set(SESSION_KEYS.businessType, businessTypeOrRetail(session.business_type));
      }
      sessionStore.set(SESSION_KEYS.activeShopId, (session.org_id ?? '').trim());
      await app.refreshAccount().catch(() => null);
      await app.refreshShopSession();
      navigate('/', { replace: true });
    } catch (err) {
      setError(errorText(err));
      setBusy(false);
    }
  };

  return (
    <StartPanel narrow>
      <h1 className="start-title">Shop login</h1>
      <p className="start-text">Enter your username, PIN, and the Server PC’s LAN IP.</p>
      <Alert>{error}</Alert>
      <form className="start-form" onSubmit={(e) => void submit(e)}>
        <TextField label="Username" name="username" autoComplete="username" required autoFocus value={name} onChange={(e) => setName(e.target.value)} />
        <TextField label="PIN" name="pin" type="password" inputMode="numeric" autoComplete="current-password" required value={pin} onChange={(e) => setPin(e.target.value)} />
        <TextField label="Server IP" name="serverIp" placeholder="192.168.1.10" required value={serverIp} onChange={(e) => setServerIp(e.target.value)} />
        <div className="start-actions">
          <Button type="submit" disabled={busy}>{busy ? 'Signing in…' : 'Unlock'}</Button>
          <Link className="link-button" to="/sign-in">Back</Link>
        </div>
      </form>
    </StartPanel>
  );
}
