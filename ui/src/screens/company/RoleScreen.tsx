import { useState } from 'react';
import { useNavigate } from 'react-router';
import { setInstallRole } from '../../api/sync';
import type { InstallRole } from '../../api/types';
import { errorText } from '../../bridge/errors';
import { Alert } from '../../components/Alert';
import { useApp } from '../../state/AppProvider';
import { ChoiceCard } from '../../components/ChoiceCard';
import { StartPanel } from '../../components/StartPanel';

export function RoleScreen() {
  const app = useApp();
  const navigate = useNavigate();
  const [saving, setSaving] = useState<InstallRole | null>(null);
  const [error, setError] = useState<string | null>(null);

  const choose = async (role: InstallRole) => {
    setSaving(role);
    setError(null);
    try {
      await setInstallRole(role);
      await app.refreshInstallRole();
      navigate('/', { replace: true });
    } catch (e) {
      setError(errorText(e));
      setSaving(null);
    }
  };

  return (
    <StartPanel>
      <h1 className="start-title">How will this PC be used?</h1>
      <p className="start-text">Pick how this PC will be used. You can switch later from Sign in (Server / Client).</p>
      <Alert>{error}</Alert>
      <div className="choice-grid">
        <ChoiceCard
          title="Server"
          description="Main PC that keeps the shop data."
          action={saving === 'server' ? 'Saving…' : 'This PC is the Server'}
          disabled={saving !== null}
          onClick={() => void choose('server')}
        />
        <ChoiceCard
          title="Client"
          description="Counter / other PC that connects to your Server. Use this on every extra device."
          action={saving === 'client' ? 'Saving…' : 'This PC is a Client'}
          disabled={saving !== null}
          onClick={() => void choose('client')}
        />
      </div>
    </StartPanel>
  );
}
