import { useState } from 'react';
import { useNavigate } from 'react-router';
import { errorText } from '../../bridge/errors';
import { Alert } from '../../components/Alert';
import { Button } from '../../components/Button';
import { useApp } from '../../state/AppProvider';
import { BUSINESS_TYPE_CHOICES, type BusinessType } from '../../state/businessType';
import { SESSION_KEYS, sessionStore } from '../../state/sessionKeys';
import { ChoiceCard } from '../../components/ChoiceCard';
import { StartPanel } from '../../components/StartPanel';

export function BusinessTypeScreen() {
  const app = useApp();
  const navigate = useNavigate();
  const [applying, setApplying] = useState<BusinessType | 'sign-out' | null>(null);
  const [error, setError] = useState<string | null>(null);

  const select = async (type: BusinessType) => {
    setApplying(type);
    setError(null);
    try {
      sessionStore.remove(SESSION_KEYS.activeShopId);
      await app.clearCompany();
      sessionStore.set(SESSION_KEYS.businessType, type);
      navigate('/');
    } catch (e) {
      setError(errorText(e));
      setApplying(null);
    }
  };

  const back = () => {
    sessionStore.remove(SESSION_KEYS.businessType);
    sessionStore.remove(SESSION_KEYS.activeShopId);
    navigate(app.installRole === 'client' ? '/shop-login' : '/sign-in');
  };

  const signOut = async () => {
    setApplying('sign-out');
    setError(null);
    sessionStore.remove(SESSION_KEYS.businessType);
    sessionStore.remove(SESSION_KEYS.activeShopId);
    try {
      await app.signOut();
      navigate('/sign-in');
    } catch (e) {
      setError(errorText(e));
      setApplying(null);
    }
  };

  return (
    <StartPanel>
      <h1 className="start-title">What kind of business is this?</h1>
      <p className="start-text">Pick one — we’ll show shops of that type next. Each shop has its own data file on this PC.</p>
      <Alert>{error}</Alert>
      <div className="choice-grid choice-grid-wide">
        {BUSINESS_TYPE_CHOICES.map((c) => (
          <ChoiceCard
            key={c.id}
            title={c.label}
            description={c.line}
            action={applying === c.id ? 'Checking…' : 'Select'}
            disabled={applying !== null}
            onClick={() => void select(c.id)}
          />
        ))}
      </div>
      <div className="start-actions">
        <Button variant="secondary" onClick={back} disabled={applying !== null}>Back</Button>
        <Button variant="danger" onClick={() => void signOut()} loading={applying === 'sign-out'} disabled={applying !== null}>Sign out</Button>
      </div>
    </StartPanel>
  );
}
