import { useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { signInAccount } from '../../api/company';
import { errorText } from '../../bridge/errors';
import { Alert } from '../../components/Alert';
import { Button } from '../../components/Button';
import { TextField } from '../../components/Fields';
import { useApp } from '../../state/AppProvider';

/** The owner's account sign-in, shown after the Server card. */
export function AccountSignInForm({ onBack }: { onBack: () => void }) {
  const app = useApp();
  const navigate = useNavigate();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await signInAccount(email.trim(), password);
      setPassword('');
      await app.refreshAccount();
      await app.refreshCompanies();
      navigate('/');
    } catch (err) {
      setError(errorText(err));
      setBusy(false);
    }
  };

  return (
    <form className="start-form" onSubmit={(e) => void submit(e)} aria-labelledby="account-sign-in-heading">
      <h2 id="account-sign-in-heading" className="start-subtitle">Owner account</h2>
      <p className="start-text">Sign in with the email and password of your Ledgora account.</p>
      <Alert>{error}</Alert>
      <TextField label="Email" name="email" type="email" autoComplete="username" required autoFocus value={email} onChange={(e) => setEmail(e.target.value)} />
      <TextField label="Password" name="password" type="password" autoComplete="current-password" required value={password} onChange={(e) => setPassword(e.target.value)} />
      <div className="start-actions">
        <Button type="submit" loading={busy}>Sign in</Button>
        <button type="button" className="link-button" onClick={onBack} disabled={busy}>Back</button>
      </div>
    </form>
  );
}
